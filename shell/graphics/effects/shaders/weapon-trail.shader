{
  "name": "Vantrel/Effects/WeaponTrail",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "properties": {"_MainTex": "white", "_Color": [1, 1, 1, 1], "_Brightness": 1},
  "passes": [
    {
      "name": "TRAIL", "blend": "additive", "zwrite": false, "cull": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform float _Brightness;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  // U runs from the blade (0) to the oldest sample (1): the ribbon dies away along it.\n  float fade = 1.0 - v_uv.x;\n  vec4 c = texture(_MainTex, v_uv) * _Color;\n  float a = c.a * fade;\n  o_color = vec4(c.rgb * _Brightness * a, a);\n}\n"
    }
  ]
}
