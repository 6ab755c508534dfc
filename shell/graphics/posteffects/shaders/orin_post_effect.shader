{
  "name": "Hidden/Vantrel/Image Effects/OrinPostEffect",
  "keywords": [
    "SS_SCREEN",
    "SS_ADD",
    "BLOOM_ON",
    "RB_ON",
    "LUT_ON",
    "VIGN_ON",
    "SAT_ON"
  ],
  "properties": {
    "_MainTex": "black",
    "_ColorBuffer": "black",
    "_BloomTex": "black",
    "_LutTex": "white",
    "_Skybox": "black",
    "_SunColor": [
      1,
      1,
      1,
      1
    ],
    "_BloomParam": [
      0,
      1,
      0,
      0
    ],
    "_RadialBlurParam": [
      0,
      0,
      0,
      0
    ],
    "_VignettingIntensity": 0.5,
    "_Saturation": 1.0,
    "_BlurRadius4": [
      0.0033,
      0.0033,
      0,
      0
    ],
    "_SunPosition": [
      0.5,
      0.5,
      1,
      0.75
    ]
  },
  "passes": [
    {
      "name": "COMPOSITE",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _ColorBuffer;\nuniform sampler2D _BloomTex;\nuniform sampler2D _LutTex;\nuniform vec4 _SunColor;\nuniform vec4 _BloomParam;\nuniform vec4 _RadialBlurParam;\nuniform float _VignettingIntensity;\nuniform float _Saturation;\nin vec2 v_uv;\nout vec4 o_color;\n\n#ifdef BLOOM_ON\n// Four bilinear taps half a (scaled) texel out: the coarse level read at full resolution costs a\n// tap per pixel each, so the composite keeps to four.\nvec3 UpsampleBox(sampler2D tex, vec2 uv, float scale) {\n  vec2 d = 0.5 * scale / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + vec2(-d.x, -d.y)).rgb + texture(tex, uv + vec2(d.x, -d.y)).rgb +\n           texture(tex, uv + vec2(-d.x, d.y)).rgb + texture(tex, uv + vec2(d.x, d.y)).rgb;\n  return s * 0.25;\n}\n#endif\n\n#ifdef LUT_ON\n// The table is a strip of N slices of N x N (width N * N, height N): red across a slice, green\n// up, blue from slice to slice; two slices are read and blended.\nvec3 Lookup(vec3 c) {\n  float n = float(textureSize(_LutTex, 0).y);\n  c = clamp(c, 0.0, 1.0);\n  float b = c.b * (n - 1.0);\n  float s0 = floor(b);\n  float s1 = min(s0 + 1.0, n - 1.0);\n  vec2 inner = vec2(c.r * (n - 1.0) + 0.5, c.g * (n - 1.0) + 0.5);\n  vec2 size = vec2(n * n, n);\n  vec3 a = texture(_LutTex, vec2(s0 * n + inner.x, inner.y) / size).rgb;\n  vec3 z = texture(_LutTex, vec2(s1 * n + inner.x, inner.y) / size).rgb;\n  return mix(a, z, b - s0);\n}\n#endif\n\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n#ifdef RB_ON\n  // Samples toward the centre, more of them the farther the pixel is out.\n  vec2 toward = vec2(0.5) - v_uv;\n  float amount = _RadialBlurParam.x * clamp(length(toward) * _RadialBlurParam.y, 0.0, 1.0) * 0.25;\n  vec4 sum = c;\n  for (int i = 1; i < 6; ++i) sum += texture(_MainTex, v_uv + toward * amount * (float(i) / 5.0));\n  c = sum / 6.0;\n#endif\n#if defined(SS_SCREEN) || defined(SS_ADD)\n  vec3 shafts = max(texture(_ColorBuffer, v_uv).rgb * _SunColor.rgb, vec3(0.0));\n#ifdef SS_SCREEN\n  c.rgb += shafts * (vec3(1.0) - clamp(c.rgb, 0.0, 1.0));\n#else\n  c.rgb += shafts;\n#endif\n#endif\n#ifdef BLOOM_ON\n  c.rgb += UpsampleBox(_BloomTex, v_uv, _BloomParam.y) * _BloomParam.x;\n#endif\n#ifdef LUT_ON\n  c.rgb = Lookup(c.rgb);\n#endif\n#ifdef SAT_ON\n  float luma = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));\n  c.rgb = max(mix(vec3(luma), c.rgb, _Saturation), vec3(0.0));\n#endif\n#ifdef VIGN_ON\n  vec2 d = v_uv - vec2(0.5);\n  c.rgb *= clamp(1.0 - dot(d, d) * _VignettingIntensity * 2.0, 0.0, 1.0);\n#endif\n  o_color = c;\n}\n"
    },
    {
      "name": "SHAFT_BLUR",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _BlurRadius4;\nuniform vec4 _SunPosition;\nin vec2 v_uv;\nout vec4 o_color;\n// One step of the radial blur toward the sun: six taps along the line to it.\nvoid main() {\n  vec2 step = (_SunPosition.xy - v_uv) * _BlurRadius4.xy;\n  vec2 uv = v_uv;\n  vec4 sum = vec4(0.0);\n  for (int i = 0; i < 6; ++i) {\n    sum += texture(_MainTex, uv);\n    uv += step;\n  }\n  o_color = sum / 6.0;\n}\n"
    },
    {
      "name": "SHAFT_MASK",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _Skybox;\nuniform vec4 _SunPosition;\nin vec2 v_uv;\nout vec4 o_color;\n// Where the frame still shows the sky, near the sun: what the shafts are made of.\nvoid main() {\n  vec3 frame = texture(_MainTex, v_uv).rgb;\n  vec3 sky = texture(_Skybox, v_uv).rgb;\n  float diff = dot(abs(clamp(frame, 0.0, 1.0) - sky), vec3(1.0));\n  float open = 1.0 - clamp((diff - 0.02) * 10.0, 0.0, 1.0);\n  float dist = length(_SunPosition.xy - v_uv);\n  float falloff = clamp(1.0 - dist / max(_SunPosition.w, 1e-4), 0.0, 1.0);\n  o_color = vec4(vec3(open * falloff), 1.0);\n}\n"
    }
  ]
}
