{
  "name": "Hidden/Vantrel/Image Effects/ColorSaturation",
  "properties": {
    "_MainTex": "black",
    "_Saturation": 1.0
  },
  "passes": [
    {
      "name": "SATURATION",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform float _Saturation;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  float luma = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));\n  o_color = vec4(max(mix(vec3(luma), c.rgb, _Saturation), vec3(0.0)), c.a);\n}\n"
    }
  ]
}
