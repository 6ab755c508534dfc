{
  "name": "Hidden/Vantrel/Transparent/Diffuse",
  "tags": {
    "RenderType": "Transparent"
  },
  "keywords": [
    "SHADER_QUALITY_LOW"
  ],
  "properties": {
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_MainTex": "white"
  },
  "queue": 3000,
  "passes": [
    {
      "name": "FORWARD",
      "vertex": "out vec3 v_normal;\nout vec3 v_world;\nout vec2 v_uv;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * world;\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _Illum;\nuniform vec4 _Color;\nuniform float _Cutoff;\nuniform float _Emission;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nin vec3 v_normal;\nin vec3 v_world;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  vec4 base = texture(_MainTex, v_uv) * _Color;\n#ifdef SCENERY_CUTOUT\n  if (base.a < _Cutoff) discard;\n#endif\n  vec3 n = normalize(v_normal);\n  vec3 l = normalize(torvo_MainLightDir.xyz);\n  vec3 c = base.rgb * (torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * max(dot(n, l), 0.0));\n#if !defined(SHADER_QUALITY_LOW)\n  // Medium and high (and no keyword, which is high): light from the sky fills what faces up.\n  c += base.rgb * torvo_AmbientColor.rgb * 0.3 * (n.y * 0.5 + 0.5);\n#endif\n#ifdef SCENERY_ILLUMIN\n  // The illumination map's alpha says where the surface glows by itself.\n  c += base.rgb * texture(_Illum, v_uv).a * _Emission;\n#endif\n  o_color = vec4(c, base.a);\n}\n",
      "zwrite": false,
      "ztest": "lequal",
      "cull": "back",
      "blend": "alpha"
    }
  ]
}
