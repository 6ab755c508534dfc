{
  "name": "Vantrel/PJShadow/Projector",
  "tags": {
    "RenderType": "Transparent"
  },
  "keywords": [
    "SHADOW_ON"
  ],
  "properties": {
    "_ShadowTex": "black",
    "_ShadowCol": [
      0.5,
      0.5,
      0.5,
      1
    ]
  },
  "passes": [
    {
      "name": "PROJECT",
      "vertex": "uniform mat4 _ShadowMatrix;\nout vec4 v_shadow;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_shadow = _ShadowMatrix * world;\n  gl_Position = torvo_MatrixVP * world;\n}\n",
      "fragment": "uniform sampler2D _ShadowTex;\nuniform vec4 _ShadowCol;\nin vec4 v_shadow;\nout vec4 o_color;\nvoid main() {\n  // Multiplying by white changes nothing, so what takes no shadow skips the blend: everything\n  // while the shadow is off, what lies behind the shadow camera or outside its square (where the\n  // texture's clamped border reads 0 anyway), and what the texture leaves at 0.\n#ifndef SHADOW_ON\n  discard;\n#endif\n  vec2 uv = v_shadow.xy / v_shadow.w;\n  if (v_shadow.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) discard;\n  float shade = clamp(texture(_ShadowTex, uv).r, 0.0, 1.0);\n  if (shade <= 0.0) discard;\n  o_color = vec4(mix(vec3(1.0), _ShadowCol.rgb, shade), 1.0);\n}\n",
      "blend": "multiply",
      "zwrite": false,
      "ztest": "lequal",
      "cull": "back"
    }
  ]
}
