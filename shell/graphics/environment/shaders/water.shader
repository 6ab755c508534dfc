{
  "name": "Hiden/Vantrel/Nature/Water",
  "queue": 2600,
  "tags": {
    "RenderType": "Water"
  },
  "keywords": [
    "REFRACTIVE",
    "USE_DEPTH",
    "UNDERWATER",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2"
  ],
  "properties": {
    "_WaterColor": [
      0.08,
      0.26,
      0.34,
      0.55
    ],
    "_WaveParams": [
      0.9,
      1.2,
      0.18,
      0.03
    ],
    "_FresnelParams": [
      0.08,
      4.0,
      0.04,
      0.6
    ],
    "_FoamColor": [
      0.92,
      0.96,
      1.0,
      0.8
    ],
    "_ReflectionTex": "black",
    "_SceneTex": "grey",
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
      "name": "WATER",
      "vertex": "out vec3 v_world;\nout vec4 v_clip;\nvoid main() {\n  vec4 world = torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_world = world.xyz;\n  v_clip = torvo_MatrixVP * world;\n  gl_Position = v_clip;\n}\n",
      "fragment": "uniform sampler2D _ReflectionTex;\nuniform sampler2D _SceneTex;\nuniform sampler2D _CustomDepthTex;\nuniform sampler2D _CausticTex;\n// Colour of the water's body; a: how much of the body hides what lies behind it.\nuniform vec4 _WaterColor;\n// x: waves per world unit, y: wave speed, z: normal strength, w: how far the waves bend the reflection.\nuniform vec4 _WaveParams;\n// x: reflectance looking straight down, y: fresnel power, z: how far the waves bend the refraction,\n// w: depth below the surface (world units) over which the edge foam fades out.\nuniform vec4 _FresnelParams;\nuniform vec4 _FoamColor;\nuniform vec4 _CausticParam;\nuniform vec4 _SunDir;\nuniform vec4 _SunColor;\nuniform vec4 _UnderWaterCol;\nuniform vec4 torvo_Time;\nuniform vec4 torvo_CameraPos;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_FogColor;\nuniform vec4 torvo_FogParams;\nin vec3 v_world;\nin vec4 v_clip;\nout vec4 o_color;\n\n// Linear, exponential or squared-exponential scene fog over the eye distance `d`.\nvec3 ApplyFog(vec3 c, float d) {\n  float f = 1.0;\n#if defined(FOG_LINEAR)\n  f = clamp((torvo_FogParams.z - d) / max(torvo_FogParams.z - torvo_FogParams.y, 1e-5), 0.0, 1.0);\n#elif defined(FOG_EXP)\n  f = clamp(exp(-torvo_FogParams.x * d), 0.0, 1.0);\n#elif defined(FOG_EXP2)\n  f = clamp(exp(-(torvo_FogParams.x * d) * (torvo_FogParams.x * d)), 0.0, 1.0);\n#endif\n  return mix(torvo_FogColor.rgb, c, f);\n}\n\n// The caustic picture where the sun's light, bent by the surface, falls on `world`.\nvec3 Caustics(vec3 world) {\n  vec3 sun = normalize(_SunDir.xyz);\n  vec2 uv = (world.xz - world.y * sun.xz / min(sun.y, -0.1)) * _CausticParam.w;\n  return texture(_CausticTex, fract(uv)).rgb * _CausticParam.rgb * _SunColor.rgb;\n}\n\n// The surface normal of three crossing sine waves.\nvec3 WaveNormal(vec2 xz, float t) {\n  float k = _WaveParams.x;\n  vec2 d1 = vec2(0.96, 0.29), d2 = vec2(-0.37, 0.93), d3 = vec2(0.66, -0.75);\n  vec2 slope = d1 * cos(dot(d1, xz) * k + t) * 0.5 + d2 * cos(dot(d2, xz) * k * 1.7 + t * 1.3) * 0.3 +\n               d3 * cos(dot(d3, xz) * k * 2.9 + t * 0.7) * 0.2;\n  slope *= _WaveParams.z;\n  return normalize(vec3(-slope.x, 1.0, -slope.y));\n}\n\n// Eye distance of a depth-buffer value drawn with this camera's projection.\nfloat EyeDistance(float depth) {\n  float ndc = depth * 2.0 - 1.0;\n  return torvo_MatrixP[3][2] / (ndc + torvo_MatrixP[2][2]);\n}\n\nvoid main() {\n  vec3 n = WaveNormal(v_world.xz, torvo_Time.x * _WaveParams.y);\n  vec2 screen = (v_clip.xy / v_clip.w) * 0.5 + 0.5;\n  vec3 view = normalize(torvo_CameraPos.xyz - v_world);\n#ifdef UNDERWATER\n  // Seen from below: the sun through the moving surface, in the colour of the water.\n  vec3 c = _UnderWaterCol.rgb * (_WaterColor.rgb + Caustics(v_world + n * 4.0) * 0.5);\n#else\n  vec3 reflection = texture(_ReflectionTex, screen + n.xz * _WaveParams.w).rgb;\n  float facing = clamp(dot(view, n), 0.0, 1.0);\n  float fresnel = _FresnelParams.x + (1.0 - _FresnelParams.x) * pow(1.0 - facing, _FresnelParams.y);\n  vec3 body = _WaterColor.rgb;\n#ifdef REFRACTIVE\n  vec3 behind = texture(_SceneTex, screen + n.xz * _FresnelParams.z).rgb;\n  body = mix(behind, _WaterColor.rgb, _WaterColor.a);\n#endif\n  vec3 c = mix(body, reflection, fresnel);\n  vec3 h = normalize(normalize(torvo_MainLightDir.xyz) + view);\n  c += torvo_MainLightColor.rgb * pow(max(dot(n, h), 0.0), 256.0) * 0.6;\n#ifdef USE_DEPTH\n  // Foam where the ground behind comes close to the surface: the shore and what stands in it.\n  float below = EyeDistance(texture(_CustomDepthTex, screen).r) - v_clip.w;\n  float foam = 1.0 - clamp(below / max(_FresnelParams.w, 1e-3), 0.0, 1.0);\n  c = mix(c, _FoamColor.rgb, foam * _FoamColor.a);\n#endif\n#endif\n  o_color = vec4(ApplyFog(c, v_clip.w), 1.0);\n}\n",
      "cull": "off"
    }
  ]
}
