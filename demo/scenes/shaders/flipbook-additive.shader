{
  "name": "Demo/Effects/FlipbookAdditive",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "properties": {"_MainTex": "white", "_MainTex_ST": [1, 1, 0, 0], "_Color": [1, 1, 1, 1]},
  "passes": [
    {
      "name": "FORWARD", "blend": "additive", "zwrite": false, "cull": "off",
      "vertex": "uniform vec4 _MainTex_ST;\nout vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0 * _MainTex_ST.xy + _MainTex_ST.zw;\n  gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  // The sheet's colour is already times its coverage, so adding it leaves the edges unseen.\n  vec4 c = texture(_MainTex, v_uv) * _Color;\n  o_color = vec4(c.rgb, c.a);\n}\n"
    }
  ]
}
