{
  "name": "Hidden/Vantrel/Image Effects/Vignetting",
  "properties": {
    "_MainTex": "black",
    "_Intensity": 5.0
  },
  "passes": [
    {
      "name": "VIGNETTING",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform float _Intensity;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  vec2 d = v_uv - vec2(0.5);\n  o_color = vec4(c.rgb * clamp(1.0 - dot(d, d) * _Intensity * 0.2, 0.0, 1.0), c.a);\n}\n"
    }
  ]
}
