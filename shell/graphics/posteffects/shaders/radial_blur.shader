{
  "name": "Hidden/Vantrel/Image Effects/Radial Blur",
  "properties": {
    "_MainTex": "black",
    "_BlurSpread": 0.5,
    "_BlurRange": 5.0
  },
  "passes": [
    {
      "name": "RADIAL_BLUR",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform float _BlurSpread;\nuniform float _BlurRange;\n// Eight taps toward the centre, farther apart the farther the pixel is out.\nvoid main() {\n  vec2 toward = vec2(0.5) - v_uv;\n  float amount = _BlurSpread * clamp(length(toward) * _BlurRange, 0.0, 1.0) * 0.25;\n  vec4 sum = vec4(0.0);\n  for (int i = 0; i < 8; ++i) sum += texture(_MainTex, v_uv + toward * amount * (float(i) / 7.0));\n  o_color = sum * 0.125;\n}\n"
    }
  ]
}
