{
  "name": "Hidden/Vantrel/Role/Transparent Skin",
  "tags": {
    "RenderType": "Transparent"
  },
  "keywords": [
    "USE_HIGHLIGHT",
    "USE_TINTCOLOR",
    "SHADER_QUALITY_LOW"
  ],
  "properties": {
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_MainTex": "white",
    "_RimColor": [
      1,
      0.85,
      0.55,
      1
    ],
    "_HighLightStrength": 0,
    "_TintColor0": [
      1,
      1,
      1,
      1
    ],
    "_TintColor1": [
      1,
      1,
      1,
      1
    ],
    "_TintColor2": [
      1,
      1,
      1,
      1
    ],
    "_TintMask": "white"
  },
  "queue": 3000,
  "passes": [
    {
      "name": "FORWARD",
      "vertex": "out vec3 v_normal;\nout vec3 v_world;\nout vec2 v_uv;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * world;\n}\n",
      "fragment": "#define ROLE_SKIN 1\nuniform sampler2D _MainTex;\nuniform sampler2D _AlphaTex;\nuniform sampler2D _TintMask;\nuniform vec4 _Color;\nuniform vec4 _RimColor;\nuniform float _HighLightStrength;\nuniform float _Cutoff;\nuniform vec4 _TintColor0;\nuniform vec4 _TintColor1;\nuniform vec4 _TintColor2;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_CameraPos;\nin vec3 v_normal;\nin vec3 v_world;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  vec4 base = texture(_MainTex, v_uv) * _Color;\n#ifdef ROLE_CUTOUT\n  // The alpha texture carries the cut-out shape (hair, cloth edges).\n  if (base.a * texture(_AlphaTex, v_uv).r < _Cutoff) discard;\n#endif\n#ifdef USE_TINTCOLOR\n  // The mask's red, green and blue mark three regions; red wins over green over blue.\n  vec3 mask = texture(_TintMask, v_uv).rgb;\n  float w0 = mask.r, w1 = mask.g * (1.0 - mask.r), w2 = mask.b * (1.0 - mask.r) * (1.0 - mask.g);\n  base.rgb *= mix(vec3(1.0), _TintColor0.rgb, w0) * mix(vec3(1.0), _TintColor1.rgb, w1) *\n              mix(vec3(1.0), _TintColor2.rgb, w2);\n#endif\n  vec3 n = normalize(v_normal);\n  vec3 l = normalize(torvo_MainLightDir.xyz);\n  vec3 v = normalize(torvo_CameraPos.xyz - v_world);\n  float ndl = max(dot(n, l), 0.0);\n#ifdef ROLE_SKIN\n  // Light wraps round skin a little, so the shaded side is not dead flat.\n  ndl = ndl * 0.8 + 0.2;\n#endif\n  vec3 c = base.rgb * (torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * ndl);\n#if !defined(SHADER_QUALITY_LOW)\n  // Medium and high (and no keyword, which is high) add the light's sheen.\n  vec3 h = normalize(l + v);\n  c += 0.2 * torvo_MainLightColor.rgb * pow(max(dot(n, h), 0.0), 24.0);\n#endif\n#ifdef USE_HIGHLIGHT\n  // The flash: a rim of the highlight colour round the silhouette and a lift of the whole body.\n  float rim = 1.0 - max(dot(n, v), 0.0);\n  c += _RimColor.rgb * _HighLightStrength * (0.25 + rim * rim);\n#endif\n  o_color = vec4(c, base.a);\n}\n",
      "zwrite": true,
      "ztest": "lequal",
      "cull": "back",
      "blend": "alpha"
    }
  ]
}
