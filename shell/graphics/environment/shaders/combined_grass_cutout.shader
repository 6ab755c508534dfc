{
  "name": "Hidden/Vantrel/Nature/CombinedGrass (Transparent Cutout)",
  "queue": 2450,
  "tags": {
    "RenderType": "TransparentCutout"
  },
  "keywords": [
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "FOG_HEIGHT",
    "GRASS_WIND"
  ],
  "properties": {
    "_MainTex": "white",
    "_Color": [
      1,
      1,
      1,
      1
    ],
    "_Cutoff": 0.5,
    "_FogHeight": [
      100,
      0.02,
      1,
      8
    ],
    "_GrassNoiseTex": "grey",
    "_GrassNoise": [
      0.2,
      0.02,
      0.5,
      2
    ],
    "_Wind": [
      0,
      0,
      1,
      0
    ],
    "_LightMap": "white",
    "_IllumColor": [
      1,
      1,
      1,
      1
    ]
  },
  "passes": [
    {
      "name": "FORWARD",
      "cull": "off",
      "vertex": "uniform vec4 _Wind;\nuniform sampler2D _GrassNoiseTex;\nuniform vec4 _GrassNoise;\nuniform vec4 _WavePos;\nuniform vec4 torvo_Time;\nout vec2 v_uv;\nout vec2 v_uv1;\nout vec4 v_color;\nout vec3 v_world;\nout float v_depth;\n\n// A blade bends with its height on the quad (`tip`: the first UV's v, 0 at the root, 1 at the\n// tip): along the wind by its swing (_Wind: direction, swing), with GRASS_WIND by gusts that\n// travel over the noise texture (_GrassNoise: speed, 1 / tile size, strength, intensity), and\n// away from the character (_WavePos) within 1.5 units, pressed down as it goes.\nvec3 Bend(vec3 world, float tip) {\n  vec3 offset = _Wind.xyz * _Wind.w * tip;\n#ifdef GRASS_WIND\n  vec2 at = world.xz * _GrassNoise.y + vec2(torvo_Time.x * _GrassNoise.x);\n  float gust = textureLod(_GrassNoiseTex, at, 0.0).r * 2.0 - 1.0;\n  offset += _Wind.xyz * gust * _GrassNoise.z * _GrassNoise.w * 0.5 * tip;\n#endif\n  vec2 away = world.xz - _WavePos.xz;\n  float d = length(away);\n  float push = (1.0 - smoothstep(0.0, 1.5, d)) * tip;\n  offset.xz += (d > 1e-4 ? away / d : vec2(0.0)) * push * 0.6;\n  offset.y -= push * 0.3;\n  return world + offset;\n}\n\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  world.xyz = Bend(world.xyz, clamp(a_uv0.y, 0.0, 1.0));\n  v_world = world.xyz;\n  v_uv = a_uv0;\n  v_uv1 = a_uv1;\n  v_color = a_color;\n  vec4 view = torvo_MatrixV * world;\n  v_depth = -view.z;\n  gl_Position = torvo_MatrixP * view;\n}\n",
      "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform float _Cutoff;\nuniform sampler2D _LightMap;\nuniform vec4 _IllumColor;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_FogColor;\nuniform vec4 torvo_FogParams;\nuniform vec4 torvo_Time;\nuniform vec4 _FogHeight;\nin vec2 v_uv;\nin vec2 v_uv1;\nin vec4 v_color;\nin vec3 v_world;\nin float v_depth;\nout vec4 o_color;\n\n// Linear, exponential or squared-exponential scene fog over the eye distance `d`.\nvec3 ApplyFog(vec3 c, float d) {\n  float f = 1.0;\n#if defined(FOG_LINEAR)\n  f = clamp((torvo_FogParams.z - d) / max(torvo_FogParams.z - torvo_FogParams.y, 1e-5), 0.0, 1.0);\n#elif defined(FOG_EXP)\n  f = clamp(exp(-torvo_FogParams.x * d), 0.0, 1.0);\n#elif defined(FOG_EXP2)\n  f = clamp(exp(-(torvo_FogParams.x * d) * (torvo_FogParams.x * d)), 0.0, 1.0);\n#endif\n  return mix(torvo_FogColor.rgb, c, f);\n}\n\n// Height fog (_FogHeight: start, 1 / range, density, noise): toward the fog colour below the\n// start, fully one range lower (times the density); the top ripples slowly by up to\n// noise x 0.05 world units.\nvec3 ApplyHeightFog(vec3 c, vec3 world) {\n#ifdef FOG_HEIGHT\n  float ripple = _FogHeight.w * 0.05 * sin(world.x * 0.37 + torvo_Time.x * 0.5) * sin(world.z * 0.29 - torvo_Time.x * 0.3);\n  float h = clamp((_FogHeight.x + ripple - world.y) * _FogHeight.y, 0.0, 1.0);\n  c = mix(c, torvo_FogColor.rgb, clamp(h * _FogHeight.z, 0.0, 1.0));\n#endif\n  return c;\n}\n\nvoid main() {\n  vec4 albedo = texture(_MainTex, v_uv) * _Color * v_color;\n  if (albedo.a < _Cutoff) discard;\n  // The combined mesh's second UV set addresses its quads' areas of the shared lightmap.\n  vec3 light = texture(_LightMap, v_uv1).rgb * _IllumColor.rgb;\n  vec3 c = ApplyHeightFog(ApplyFog(albedo.rgb * light, v_depth), v_world);\n  o_color = vec4(c, 1.0);\n}\n"
    }
  ]
}
