{
  "name": "Vantrel/Showcase/Lit",
  "tags": {
    "RenderType": "Opaque"
  },
  "keywords": [
    "SHADER_QUALITY_LOW",
    "SHADER_QUALITY_MEDIUM",
    "SHADER_QUALITY_HIGH"
  ],
  "properties": {
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_Specular": [
      0.6,
      0.6,
      0.6,
      32
    ]
  },
  "passes": [
    {
      "name": "FORWARD",
      "vertex": "out vec3 v_normal;\nout vec3 v_world;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  gl_Position = torvo_MatrixVP * world;\n}\n",
      "fragment": "uniform vec4 _Color;\nuniform vec4 _Specular;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_CameraPos;\nin vec3 v_normal;\nin vec3 v_world;\nout vec4 o_color;\nvoid main() {\n  vec3 n = normalize(v_normal);\n  vec3 l = normalize(torvo_MainLightDir.xyz);\n  vec3 c = _Color.rgb * (torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * max(dot(n, l), 0.0));\n#if !defined(SHADER_QUALITY_LOW)\n  // Medium and high (and no keyword at all, which is high) add the highlight.\n  vec3 v = normalize(torvo_CameraPos.xyz - v_world);\n  vec3 h = normalize(l + v);\n  c += _Specular.rgb * torvo_MainLightColor.rgb * pow(max(dot(n, h), 0.0), _Specular.a);\n#endif\n#if !defined(SHADER_QUALITY_LOW) && !defined(SHADER_QUALITY_MEDIUM)\n  // High only: a rim of light around the silhouette.\n  float rim = 1.0 - max(dot(n, v), 0.0);\n  c += _Color.rgb * 0.35 * rim * rim * rim;\n#endif\n  o_color = vec4(c, _Color.a);\n}\n"
    }
  ]
}
