{
  "name": "Hidden/Vantrel/Image Effects/UIPostProcess",
  "keywords": [
    "BLOOM_ON",
    "TONEMAP_ON",
    "GRAY_ON"
  ],
  "properties": {
    "_MainTex": "black",
    "_BaseTex": "black",
    "_BloomTex": "black",
    "_Threshold": [
      1,
      0.5,
      1,
      0.5
    ],
    "_SampleScale": 1.0,
    "_BloomParam": [
      0,
      4,
      0,
      0
    ],
    "_Cutoff": 0.0
  },
  "passes": [
    {
      "name": "PREFILTER",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _BaseTex;\nuniform vec4 _Threshold;\nuniform float _SampleScale;\nin vec2 v_uv;\nout vec4 o_color;\n\n// Four bilinear taps one texel out: a 4 x 4 box of the finer level.\nvec3 DownsampleBox(sampler2D tex, vec2 uv) {\n  vec2 d = 1.0 / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + d * vec2(-1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(-1.0, 1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, 1.0)).rgb;\n  return s * 0.25;\n}\n\n// Four bilinear taps half a (scaled) texel out over the coarser level: a tent's worth of\n// smoothing for less than half its taps.\nvec3 UpsampleBox(sampler2D tex, vec2 uv, float scale) {\n  vec2 d = 0.5 * scale / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + vec2(-d.x, -d.y)).rgb + texture(tex, uv + vec2(d.x, -d.y)).rgb +\n           texture(tex, uv + vec2(-d.x, d.y)).rgb + texture(tex, uv + vec2(d.x, d.y)).rgb;\n  return s * 0.25;\n}\n\n// The soft-knee threshold: (t, t - knee, 2 knee, 0.25 / knee). Values past the half-float range\n// (and NaN) are cut so that one bad pixel cannot flood the pyramid.\nvec3 Prefilter(vec3 c) {\n  c = min(max(c, vec3(0.0)), vec3(65000.0));\n  float br = max(c.r, max(c.g, c.b));\n  float rq = clamp(br - _Threshold.y, 0.0, _Threshold.z);\n  rq = _Threshold.w * rq * rq;\n  return c * max(rq, br - _Threshold.x) / max(br, 1e-5);\n}\n\nvoid main() { o_color = vec4(Prefilter(DownsampleBox(_MainTex, v_uv)), 1.0); }\n"
    },
    {
      "name": "DOWNSAMPLE",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _BaseTex;\nuniform vec4 _Threshold;\nuniform float _SampleScale;\nin vec2 v_uv;\nout vec4 o_color;\n\n// Four bilinear taps one texel out: a 4 x 4 box of the finer level.\nvec3 DownsampleBox(sampler2D tex, vec2 uv) {\n  vec2 d = 1.0 / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + d * vec2(-1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(-1.0, 1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, 1.0)).rgb;\n  return s * 0.25;\n}\n\n// Four bilinear taps half a (scaled) texel out over the coarser level: a tent's worth of\n// smoothing for less than half its taps.\nvec3 UpsampleBox(sampler2D tex, vec2 uv, float scale) {\n  vec2 d = 0.5 * scale / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + vec2(-d.x, -d.y)).rgb + texture(tex, uv + vec2(d.x, -d.y)).rgb +\n           texture(tex, uv + vec2(-d.x, d.y)).rgb + texture(tex, uv + vec2(d.x, d.y)).rgb;\n  return s * 0.25;\n}\n\n// The soft-knee threshold: (t, t - knee, 2 knee, 0.25 / knee). Values past the half-float range\n// (and NaN) are cut so that one bad pixel cannot flood the pyramid.\nvec3 Prefilter(vec3 c) {\n  c = min(max(c, vec3(0.0)), vec3(65000.0));\n  float br = max(c.r, max(c.g, c.b));\n  float rq = clamp(br - _Threshold.y, 0.0, _Threshold.z);\n  rq = _Threshold.w * rq * rq;\n  return c * max(rq, br - _Threshold.x) / max(br, 1e-5);\n}\n\nvoid main() { o_color = vec4(DownsampleBox(_MainTex, v_uv), 1.0); }\n"
    },
    {
      "name": "UPSAMPLE",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _BaseTex;\nuniform vec4 _Threshold;\nuniform float _SampleScale;\nin vec2 v_uv;\nout vec4 o_color;\n\n// Four bilinear taps one texel out: a 4 x 4 box of the finer level.\nvec3 DownsampleBox(sampler2D tex, vec2 uv) {\n  vec2 d = 1.0 / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + d * vec2(-1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, -1.0)).rgb;\n  s += texture(tex, uv + d * vec2(-1.0, 1.0)).rgb;\n  s += texture(tex, uv + d * vec2(1.0, 1.0)).rgb;\n  return s * 0.25;\n}\n\n// Four bilinear taps half a (scaled) texel out over the coarser level: a tent's worth of\n// smoothing for less than half its taps.\nvec3 UpsampleBox(sampler2D tex, vec2 uv, float scale) {\n  vec2 d = 0.5 * scale / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + vec2(-d.x, -d.y)).rgb + texture(tex, uv + vec2(d.x, -d.y)).rgb +\n           texture(tex, uv + vec2(-d.x, d.y)).rgb + texture(tex, uv + vec2(d.x, d.y)).rgb;\n  return s * 0.25;\n}\n\n// The soft-knee threshold: (t, t - knee, 2 knee, 0.25 / knee). Values past the half-float range\n// (and NaN) are cut so that one bad pixel cannot flood the pyramid.\nvec3 Prefilter(vec3 c) {\n  c = min(max(c, vec3(0.0)), vec3(65000.0));\n  float br = max(c.r, max(c.g, c.b));\n  float rq = clamp(br - _Threshold.y, 0.0, _Threshold.z);\n  rq = _Threshold.w * rq * rq;\n  return c * max(rq, br - _Threshold.x) / max(br, 1e-5);\n}\n\nvoid main() {\n  vec3 base = texture(_BaseTex, v_uv).rgb;\n  o_color = vec4(base + UpsampleBox(_MainTex, v_uv, _SampleScale), 1.0);\n}\n"
    },
    {
      "name": "COMPOSITE",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "premultiplied",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D _BloomTex;\nuniform vec4 _BloomParam;\nuniform float _SampleScale;\nuniform float _Cutoff;\nin vec2 v_uv;\nout vec4 o_color;\n\n#ifdef BLOOM_ON\nvec3 UpsampleBox(sampler2D tex, vec2 uv, float scale) {\n  vec2 d = 0.5 * scale / vec2(textureSize(tex, 0));\n  vec3 s = texture(tex, uv + vec2(-d.x, -d.y)).rgb + texture(tex, uv + vec2(d.x, -d.y)).rgb +\n           texture(tex, uv + vec2(-d.x, d.y)).rgb + texture(tex, uv + vec2(d.x, d.y)).rgb;\n  return s * 0.25;\n}\n#endif\n\n// The UI texture holds colour over a cleared transparent black: it is laid over the screen\n// premultiplied, so glow may light up where the UI itself is clear.\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  if (c.a < _Cutoff) discard;\n#ifdef BLOOM_ON\n  vec3 glow = UpsampleBox(_BloomTex, v_uv, _SampleScale) * _BloomParam.x;\n  c.rgb += glow;\n  // The blend factor says how much the glow covers what lies under the UI.\n  c.a = max(c.a, clamp(dot(glow, vec3(0.2126, 0.7152, 0.0722)) * _BloomParam.y, 0.0, 1.0));\n#endif\n#ifdef TONEMAP_ON\n  // A filmic curve: highlights roll off instead of clipping.\n  vec3 x = max(c.rgb, vec3(0.0));\n  c.rgb = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);\n#endif\n#ifdef GRAY_ON\n  c.rgb = vec3(dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)));\n#endif\n  o_color = c;\n}\n"
    }
  ]
}
