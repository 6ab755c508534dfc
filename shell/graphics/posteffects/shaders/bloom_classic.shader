{
  "name": "Hidden/Vantrel/Image Effects/Bloom Classic",
  "properties": {
    "_MainTex": "black",
    "_Bloom": "black",
    "_Parameter": [
      0,
      0,
      0.5,
      1
    ],
    "_OffsetsA": [
      0,
      0,
      0,
      0
    ],
    "_OffsetsB": [
      0,
      0,
      0,
      0
    ]
  },
  "passes": [
    {
      "name": "ADD",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Bloom;\nuniform vec4 _Parameter;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\nvoid main() { o_color = texture(_MainTex, v_uv) + vec4(texture(_Bloom, v_uv).rgb, 0.0); }\n"
    },
    {
      "name": "THRESHOLD",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Bloom;\nuniform vec4 _Parameter;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\n// Four taps down to a quarter, then what lies above the threshold, scaled.\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv + _OffsetsA.xy) + texture(_MainTex, v_uv + _OffsetsA.zw) +\n           texture(_MainTex, v_uv + _OffsetsB.xy) + texture(_MainTex, v_uv + _OffsetsB.zw);\n  c = min(c * 0.25, vec4(65000.0));\n  o_color = vec4(max(c.rgb - vec3(_Parameter.z), vec3(0.0)) * _Parameter.w, 1.0);\n}\n"
    },
    {
      "name": "BLUR",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Bloom;\nuniform vec4 _Parameter;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\n// Five taps along one axis (the offsets say which).\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv) * 0.3;\n  c += (texture(_MainTex, v_uv + _OffsetsA.xy) + texture(_MainTex, v_uv + _OffsetsA.zw)) * 0.15;\n  c += (texture(_MainTex, v_uv + _OffsetsB.xy) + texture(_MainTex, v_uv + _OffsetsB.zw)) * 0.2;\n  o_color = c;\n}\n"
    },
    {
      "name": "SCREEN",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Bloom;\nuniform vec4 _Parameter;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  vec3 b = texture(_Bloom, v_uv).rgb;\n  o_color = vec4(c.rgb + b * (vec3(1.0) - clamp(c.rgb, 0.0, 1.0)), c.a);\n}\n"
    }
  ]
}
