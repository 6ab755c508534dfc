{
  "name": "Hidden/Vantrel/Render Depth",
  "tags": {
    "RenderType": "Opaque"
  },
  "passes": [
    {
      "name": "DEPTH",
      "vertex": "void main() {\n  gl_Position = torvo_MatrixVP * (torvo_ObjectToWorld * vec4(a_position, 1.0));\n}\n",
      "fragment": "out vec4 o_color;\nvoid main() {\n  // Depth is what the pass is for; the colour (for targets that have one) repeats it.\n  o_color = vec4(vec3(gl_FragCoord.z), 1.0);\n}\n",
      "zwrite": true,
      "ztest": "lequal",
      "cull": "back"
    }
  ]
}
