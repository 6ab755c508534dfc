{
  "name": "Hidden/Vantrel/PJShadow/Caster",
  "tags": {
    "RenderType": "Opaque"
  },
  "properties": {
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_MainTex": "white",
    "_Cutoff": 0.5
  },
  "passes": [
    {
      "name": "CASTER_OPAQUE",
      "tags": {
        "RenderType": "Opaque"
      },
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * (torvo_ObjectToWorld * vec4(a_position, 1.0));\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform float _Cutoff;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  // Covered: the whole shadow.\n  o_color = vec4(1.0);\n}\n",
      "zwrite": false,
      "ztest": "always",
      "cull": "off"
    },
    {
      "name": "CASTER_CUTOUT",
      "tags": {
        "RenderType": "TransparentCutout"
      },
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * (torvo_ObjectToWorld * vec4(a_position, 1.0));\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform float _Cutoff;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  if (texture(_MainTex, v_uv).a * _Color.a < _Cutoff) discard;\n  o_color = vec4(1.0);\n}\n",
      "zwrite": false,
      "ztest": "always",
      "cull": "off"
    },
    {
      "name": "CASTER_TRANSPARENT",
      "tags": {
        "RenderType": "Transparent"
      },
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_uv0;\n  gl_Position = torvo_MatrixVP * (torvo_ObjectToWorld * vec4(a_position, 1.0));\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform float _Cutoff;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() {\n  // A see-through caster casts as much shadow as it covers.\n  o_color = vec4(texture(_MainTex, v_uv).a * _Color.a);\n}\n",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "additive"
    }
  ]
}
