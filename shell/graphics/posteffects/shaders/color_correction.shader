{
  "name": "Hidden/Vantrel/Image Effects/Color Correction",
  "properties": {
    "_MainTex": "black",
    "_RgbTex": "white"
  },
  "passes": [
    {
      "name": "CURVES",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _RgbTex;\n// Rows 0, 1 and 2 of the 256 x 4 table are the red, green and blue curves.\nfloat Curve(float x, float row) { return texture(_RgbTex, vec2(clamp(x, 0.0, 1.0) * (255.0 / 256.0) + 0.5 / 256.0, (row + 0.5) / 4.0)).r; }\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  o_color = vec4(Curve(c.r, 0.0), Curve(c.g, 1.0), Curve(c.b, 2.0), c.a);\n}\n"
    }
  ]
}
