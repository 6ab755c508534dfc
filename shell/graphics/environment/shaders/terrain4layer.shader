{
  "name": "Vantrel/Terrain/Terrain4Layer",
  "queue": 2497,
  "tags": {
    "RenderType": "Opaque"
  },
  "keywords": [
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "FOG_HEIGHT",
    "LIGHTMAP_ON"
  ],
  "properties": {
    "_Control": "white",
    "_Splat0": "white",
    "_Splat1": "white",
    "_Splat2": "white",
    "_Splat3": "white",
    "_Tiling": [
      8,
      8,
      8,
      8
    ],
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_FogHeight": [
      100,
      0.02,
      1,
      8
    ]
  },
  "passes": [
    {
      "name": "FORWARD",
      "vertex": "uniform vec4 torvo_LightmapST;\nout vec2 v_uv;\nout vec2 v_uv1;\nout vec3 v_normal;\nout vec3 v_world;\nout float v_depth;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_uv = a_uv0;\n  v_uv1 = a_uv1 * torvo_LightmapST.xy + torvo_LightmapST.zw;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  vec4 view = torvo_MatrixV * world;\n  v_depth = -view.z;\n  gl_Position = torvo_MatrixP * view;\n}\n",
      "fragment": "uniform sampler2D _Control;\nuniform sampler2D _Splat0;\nuniform sampler2D _Splat1;\nuniform sampler2D _Splat2;\nuniform sampler2D _Splat3;\nuniform vec4 _Tiling;\nuniform vec4 _Color;\nuniform sampler2D torvo_Lightmap;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_FogColor;\nuniform vec4 torvo_FogParams;\nuniform vec4 torvo_Time;\nuniform vec4 _FogHeight;\nin vec2 v_uv;\nin vec2 v_uv1;\nin vec3 v_normal;\nin vec3 v_world;\nin float v_depth;\nout vec4 o_color;\n\n// Linear, exponential or squared-exponential scene fog over the eye distance `d`.\nvec3 ApplyFog(vec3 c, float d) {\n  float f = 1.0;\n#if defined(FOG_LINEAR)\n  f = clamp((torvo_FogParams.z - d) / max(torvo_FogParams.z - torvo_FogParams.y, 1e-5), 0.0, 1.0);\n#elif defined(FOG_EXP)\n  f = clamp(exp(-torvo_FogParams.x * d), 0.0, 1.0);\n#elif defined(FOG_EXP2)\n  f = clamp(exp(-(torvo_FogParams.x * d) * (torvo_FogParams.x * d)), 0.0, 1.0);\n#endif\n  return mix(torvo_FogColor.rgb, c, f);\n}\n\n// Height fog (_FogHeight: start, 1 / range, density, noise): toward the fog colour below the\n// start, fully one range lower (times the density); the top ripples slowly by up to\n// noise x 0.05 world units.\nvec3 ApplyHeightFog(vec3 c, vec3 world) {\n#ifdef FOG_HEIGHT\n  float ripple = _FogHeight.w * 0.05 * sin(world.x * 0.37 + torvo_Time.x * 0.5) * sin(world.z * 0.29 - torvo_Time.x * 0.3);\n  float h = clamp((_FogHeight.x + ripple - world.y) * _FogHeight.y, 0.0, 1.0);\n  c = mix(c, torvo_FogColor.rgb, clamp(h * _FogHeight.z, 0.0, 1.0));\n#endif\n  return c;\n}\n\nvoid main() {\n  // The control map's four channels weigh the four layers, each tiled over the terrain.\n  vec4 control = texture(_Control, v_uv);\n  float total = max(control.r + control.g + control.b + control.a, 1e-4);\n  vec3 albedo = (texture(_Splat0, v_uv * _Tiling.x).rgb * control.r + texture(_Splat1, v_uv * _Tiling.y).rgb * control.g +\n                 texture(_Splat2, v_uv * _Tiling.z).rgb * control.b + texture(_Splat3, v_uv * _Tiling.w).rgb * control.a) / total;\n  albedo *= _Color.rgb;\n#ifdef LIGHTMAP_ON\n  vec3 light = texture(torvo_Lightmap, v_uv1).rgb;\n#else\n  vec3 light = torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * max(dot(normalize(v_normal), normalize(torvo_MainLightDir.xyz)), 0.0);\n#endif\n  vec3 c = ApplyFog(albedo * light, v_depth);\n  o_color = vec4(ApplyHeightFog(c, v_world), 1.0);\n}\n"
    }
  ]
}
