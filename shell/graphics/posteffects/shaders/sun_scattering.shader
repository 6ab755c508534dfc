{
  "name": "Hidden/Vantrel/Image Effects/Sun Scattering",
  "properties": {
    "_MainTex": "black",
    "_SunPosition": [
      0.5,
      0.5,
      1,
      0.75
    ],
    "_SunColor": [
      1,
      1,
      1,
      1
    ]
  },
  "passes": [
    {
      "name": "SCREEN",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\n// A glow round the sun's place on the screen, fading out at the maximum radius.\nvec3 Scatter() {\n  float dist = length(v_uv - _SunPosition.xy);\n  float f = clamp(1.0 - dist / max(_SunPosition.w, 1e-4), 0.0, 1.0);\n  return _SunColor.rgb * f * f;\n}\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  o_color = vec4(c.rgb + Scatter() * (vec3(1.0) - clamp(c.rgb, 0.0, 1.0)), c.a);\n}\n"
    },
    {
      "name": "ADD",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\n// A glow round the sun's place on the screen, fading out at the maximum radius.\nvec3 Scatter() {\n  float dist = length(v_uv - _SunPosition.xy);\n  float f = clamp(1.0 - dist / max(_SunPosition.w, 1e-4), 0.0, 1.0);\n  return _SunColor.rgb * f * f;\n}\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  o_color = vec4(c.rgb + Scatter(), c.a);\n}\n"
    }
  ]
}
