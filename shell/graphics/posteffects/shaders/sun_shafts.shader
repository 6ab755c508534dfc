{
  "name": "Hidden/Vantrel/Image Effects/Sun Shafts",
  "properties": {
    "_MainTex": "black",
    "_ColorBuffer": "black",
    "_Skybox": "black",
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
    ],
    "_BlurRadius4": [
      0.0033,
      0.0033,
      0,
      0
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
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _ColorBuffer;\nuniform sampler2D _Skybox;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\nuniform vec4 _BlurRadius4;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  vec3 s = max(texture(_ColorBuffer, v_uv).rgb * _SunColor.rgb, vec3(0.0));\n  o_color = vec4(c.rgb + s * (vec3(1.0) - clamp(c.rgb, 0.0, 1.0)), c.a);\n}\n"
    },
    {
      "name": "RADIAL",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _ColorBuffer;\nuniform sampler2D _Skybox;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\nuniform vec4 _BlurRadius4;\nvoid main() {\n  vec2 step = (_SunPosition.xy - v_uv) * _BlurRadius4.xy;\n  vec2 uv = v_uv;\n  vec4 sum = vec4(0.0);\n  for (int i = 0; i < 6; ++i) {\n    sum += texture(_MainTex, uv);\n    uv += step;\n  }\n  o_color = sum / 6.0;\n}\n"
    },
    {
      "name": "MASK",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _ColorBuffer;\nuniform sampler2D _Skybox;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\nuniform vec4 _BlurRadius4;\nvoid main() {\n  vec3 frame = texture(_MainTex, v_uv).rgb;\n  vec3 sky = texture(_Skybox, v_uv).rgb;\n  float diff = dot(abs(clamp(frame, 0.0, 1.0) - sky), vec3(1.0));\n  float open = 1.0 - clamp((diff - 0.02) * 10.0, 0.0, 1.0);\n  float falloff = clamp(1.0 - length(_SunPosition.xy - v_uv) / max(_SunPosition.w, 1e-4), 0.0, 1.0);\n  o_color = vec4(vec3(open * falloff), 1.0);\n}\n"
    },
    {
      "name": "ADD",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _ColorBuffer;\nuniform sampler2D _Skybox;\nuniform vec4 _SunPosition;\nuniform vec4 _SunColor;\nuniform vec4 _BlurRadius4;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv);\n  o_color = vec4(c.rgb + max(texture(_ColorBuffer, v_uv).rgb * _SunColor.rgb, vec3(0.0)), c.a);\n}\n"
    }
  ]
}
