{
  "name": "Hidden/Vantrel/Image Effects/DOF",
  "properties": {
    "_MainTex": "black",
    "_Blur": "black",
    "_CameraDepthTexture": "white",
    "_Parameter": [
      50,
      0,
      0,
      0
    ],
    "torvo_ZBufferParams": [
      0.3,
      1000,
      0,
      0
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
      "name": "BACKGROUND",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Blur;\nuniform sampler2D _CameraDepthTexture;\nuniform vec4 _Parameter;\nuniform vec4 torvo_ZBufferParams;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\n// Distance from the camera of what the pixel shows (torvo_ZBufferParams: near, far).\nfloat EyeDepth(vec2 uv) {\n  float z = texture(_CameraDepthTexture, uv).r * 2.0 - 1.0;\n  float n = torvo_ZBufferParams.x, f = torvo_ZBufferParams.y;\n  return 2.0 * n * f / max(f + n - z * (f - n), 1e-5);\n}\n// 0 in focus, 1 fully blurred; the smoothness (x 100) is the distance over which blur grows.\nfloat Blurriness(float signedDistance) {\n  return clamp(signedDistance / max(_Parameter.y, 1.0), 0.0, 1.0);\n}\nvoid main() {\n  vec4 sharp = texture(_MainTex, v_uv);\n  float k = Blurriness(EyeDepth(v_uv) - _Parameter.x);\n  o_color = mix(sharp, texture(_Blur, v_uv), k);\n}\n"
    },
    {
      "name": "BOTH",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform sampler2D _Blur;\nuniform sampler2D _CameraDepthTexture;\nuniform vec4 _Parameter;\nuniform vec4 torvo_ZBufferParams;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\n// Distance from the camera of what the pixel shows (torvo_ZBufferParams: near, far).\nfloat EyeDepth(vec2 uv) {\n  float z = texture(_CameraDepthTexture, uv).r * 2.0 - 1.0;\n  float n = torvo_ZBufferParams.x, f = torvo_ZBufferParams.y;\n  return 2.0 * n * f / max(f + n - z * (f - n), 1e-5);\n}\n// 0 in focus, 1 fully blurred; the smoothness (x 100) is the distance over which blur grows.\nfloat Blurriness(float signedDistance) {\n  return clamp(signedDistance / max(_Parameter.y, 1.0), 0.0, 1.0);\n}\nvoid main() {\n  vec4 sharp = texture(_MainTex, v_uv);\n  float k = Blurriness(abs(EyeDepth(v_uv) - _Parameter.x));\n  o_color = mix(sharp, texture(_Blur, v_uv), k);\n}\n"
    },
    {
      "name": "BLUR",
      "zwrite": false,
      "ztest": "always",
      "cull": "off",
      "blend": "off",
      "vertex": "out vec2 v_uv;\nvoid main() {\n  v_uv = a_position.xy * 0.5 + 0.5;\n  gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nuniform vec4 _Parameter;\nuniform vec4 _OffsetsA;\nuniform vec4 _OffsetsB;\n// Five taps along one axis (the offsets say which).\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv) * 0.3;\n  c += (texture(_MainTex, v_uv + _OffsetsA.xy) + texture(_MainTex, v_uv + _OffsetsA.zw)) * 0.15;\n  c += (texture(_MainTex, v_uv + _OffsetsB.xy) + texture(_MainTex, v_uv + _OffsetsB.zw)) * 0.2;\n  o_color = c;\n}\n"
    }
  ]
}
