{
  "name": "Vantrel/Nature/Lake Bed",
  "tags": {
    "RenderType": "Opaque"
  },
  "keywords": [
    "UNDERWATER",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2"
  ],
  "properties": {
    "_Color": [
      0.55,
      0.5,
      0.38,
      1
    ],
    "_CausticTex": "black",
    "_CausticParam": [
      1,
      1,
      1,
      0.03125
    ],
    "_SunDir": [
      -0.31,
      -0.57,
      -0.76,
      -1
    ],
    "_SunColor": [
      1,
      1,
      1,
      1
    ],
    "_UnderWaterCol": [
      1,
      1,
      1,
      1
    ]
  },
  "passes": [
    {
      "name": "FORWARD",
      "vertex": "out vec3 v_world;\nout vec3 v_normal;\nout float v_depth;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  vec4 clip = torvo_MatrixVP * world;\n  v_depth = clip.w;\n  gl_Position = clip;\n}\n",
      "fragment": "uniform vec4 _Color;\nuniform sampler2D _CausticTex;\nuniform vec4 _CausticParam;\nuniform vec4 _SunDir;\nuniform vec4 _SunColor;\nuniform vec4 _UnderWaterCol;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_FogColor;\nuniform vec4 torvo_FogParams;\nin vec3 v_world;\nin vec3 v_normal;\nin float v_depth;\nout vec4 o_color;\n\n// Linear, exponential or squared-exponential scene fog over the eye distance `d`.\nvec3 ApplyFog(vec3 c, float d) {\n  float f = 1.0;\n#if defined(FOG_LINEAR)\n  f = clamp((torvo_FogParams.z - d) / max(torvo_FogParams.z - torvo_FogParams.y, 1e-5), 0.0, 1.0);\n#elif defined(FOG_EXP)\n  f = clamp(exp(-torvo_FogParams.x * d), 0.0, 1.0);\n#elif defined(FOG_EXP2)\n  f = clamp(exp(-(torvo_FogParams.x * d) * (torvo_FogParams.x * d)), 0.0, 1.0);\n#endif\n  return mix(torvo_FogColor.rgb, c, f);\n}\n\n// The caustic picture where the sun's light, bent by the surface, falls on `world`.\nvec3 Caustics(vec3 world) {\n  vec3 sun = normalize(_SunDir.xyz);\n  vec2 uv = (world.xz - world.y * sun.xz / min(sun.y, -0.1)) * _CausticParam.w;\n  return texture(_CausticTex, fract(uv)).rgb * _CausticParam.rgb * _SunColor.rgb;\n}\n\nvoid main() {\n  vec3 light = torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * max(dot(normalize(v_normal), normalize(torvo_MainLightDir.xyz)), 0.0);\n  vec3 c = _Color.rgb * light;\n#ifdef UNDERWATER\n  // Under water the bed takes the water's colour and the sun's caustics.\n  c = (c + _Color.rgb * Caustics(v_world)) * _UnderWaterCol.rgb;\n#endif\n  o_color = vec4(ApplyFog(c, v_depth), _Color.a);\n}\n"
    }
  ]
}
