{
  "name": "Hiden/Vantrel/FX/Distort/SceneDistort",
  "queue": 4000,
  "properties": {
    "_DistortTex": "black",
    "_Alpha": 1.0,
    "_Strength": 0.0,
    "_Radius": 0.0,
    "_Width": 0.1
  },
  "passes": [
    {
      "name": "DISTORT",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "alpha",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _DistortTex;\nuniform float _Alpha;\nuniform float _Strength;\nuniform float _Radius;\nuniform float _Width;\nin vec2 v_uv;\nout vec4 o_color;\n// A ring of radius _Radius and width _Width (viewport units from the centre) pushes the frozen\n// picture outwards by up to _Strength; inside and outside the ring it is left in place.\nvoid main() {\n  vec2 from = v_uv - vec2(0.5);\n  float d = length(from);\n  float ring = 1.0 - clamp(abs(d - _Radius) / max(_Width, 1e-4), 0.0, 1.0);\n  vec2 dir = d > 1e-5 ? from / d : vec2(0.0);\n  vec2 uv = v_uv - dir * _Strength * ring * ring;\n  o_color = vec4(texture(_DistortTex, uv).rgb, _Alpha);\n}\n"
    }
  ]
}
