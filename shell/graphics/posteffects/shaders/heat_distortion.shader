{
  "name": "Vantrel/Effect/Heat Distortion",
  "queue": 3000,
  "tags": {
    "RenderType": "Transparent"
  },
  "properties": {
    "_HeatParams": [
      0.015,
      40,
      2,
      0
    ],
    "_SceneTex": "grey"
  },
  "passes": [
    {
      "name": "HAZE",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * (torvo_ObjectToWorld * vec4(a_position, 1.0));\n}\n",
      "fragment": "uniform sampler2D _SceneTex;\n// x: strength (a fraction of the screen), y: waves across the screen, z: speed (radians a second).\nuniform vec4 _HeatParams;\nuniform vec4 torvo_ScreenParams;\nuniform vec4 torvo_Time;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  vec2 screen = gl_FragCoord.xy / torvo_ScreenParams.xy;\n  float t = torvo_Time.x * _HeatParams.z;\n  vec2 wobble = vec2(sin(screen.y * _HeatParams.y + t), cos(screen.x * _HeatParams.y * 0.7 + t * 1.3));\n  // The bend fades out towards the edges of the surface, so the haze shows no border.\n  vec2 edge = min(v_uv, 1.0 - v_uv);\n  float fade = clamp(min(edge.x, edge.y) * 6.0, 0.0, 1.0);\n  o_color = vec4(texture(_SceneTex, screen + wobble * _HeatParams.x * fade).rgb, 1.0);\n}\n",
      "zwrite": false,
      "ztest": "lequal",
      "cull": "off"
    }
  ]
}
