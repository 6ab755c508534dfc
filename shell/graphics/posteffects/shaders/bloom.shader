{
  "name": "Hidden/Vantrel/Image Effects/Bloom",
  "properties": {
    "_MainTex": "black",
    "_BaseTex": "black",
    "_Threshold": [
      1,
      0.5,
      1,
      0.5
    ],
    "_SampleScale": 1.0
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
    }
  ]
}
