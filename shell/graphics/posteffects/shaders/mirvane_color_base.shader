{
  "name": "Hidden/Vantrel/Image Effects/Mirvane Color Base",
  "properties": {
    "_MainTex": "black",
    "_RgbTex": "white"
  },
  "passes": [
    {
      "name": "LOOKUP",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _RgbTex;\n// The table is a strip of N slices of N x N (width N * N, height N).\nvoid main() {\n  vec4 src = texture(_MainTex, v_uv);\n  float n = float(textureSize(_RgbTex, 0).y);\n  vec3 c = clamp(src.rgb, 0.0, 1.0);\n  float b = c.b * (n - 1.0);\n  float s0 = floor(b);\n  float s1 = min(s0 + 1.0, n - 1.0);\n  vec2 inner = vec2(c.r * (n - 1.0) + 0.5, c.g * (n - 1.0) + 0.5);\n  vec2 size = vec2(n * n, n);\n  vec3 lo = texture(_RgbTex, vec2(s0 * n + inner.x, inner.y) / size).rgb;\n  vec3 hi = texture(_RgbTex, vec2(s1 * n + inner.x, inner.y) / size).rgb;\n  o_color = vec4(mix(lo, hi, b - s0), src.a);\n}\n"
    }
  ]
}
