// The built-in shaders, in the same JSON form as shader assets (see render.h).
// Full-screen passes take clip-space positions from the full-screen triangle.
#include "builtin_shaders.h"

namespace torvo::builtin {
namespace {

// Copies a texture over the whole target. No matrix is applied; the texture coordinate comes from
// the clip position, so -1 maps to 0, 0 to 0.5 and 1 to 1. A triangle corner beyond the screen,
// say at x = 3, gets u = 2, yet the visible part still spans 0 to 1. With the depth test at
// "always" and depth writes off, the copy ignores the depth already there and leaves it unchanged;
// with culling off the winding does not matter.
constexpr std::string_view kBlit = R"json({
  "name": "Hidden/Torvo/Blit",
  "properties": {"_MainTex": "white"},
  "passes": [{
    "name": "COPY", "zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "out vec2 v_uv;\nvoid main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n",
    "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() { o_color = texture(_MainTex, v_uv); }\n"
  }]
})json";

// One flat colour, without light or fog. `a_position` and `torvo_MatrixMVP` are used here without
// a declaration, as are the other `a_` inputs and `torvo_` matrices in these documents, so they
// have to be declared before the stage source is compiled. Material properties such as _Color are
// different: each stage that reads one declares the uniform itself, and a new property needs both
// that line and its default under "properties".
constexpr std::string_view kUnlitColor = R"json({
  "name": "Torvo/Unlit/Color",
  "tags": {"RenderType": "Opaque"},
  "properties": {"_Color": [1, 1, 1, 1]},
  "passes": [{
    "name": "FORWARD",
    "vertex": "void main() { gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }\n",
    "fragment": "uniform vec4 _Color;\nout vec4 o_color;\nvoid main() { o_color = _Color; }\n"
  }]
})json";

// Texture times colour. _MainTex_ST scales the coordinates by xy and then shifts them by zw: with
// (2, 2, 0.5, 0), the coordinate (0.25, 1) becomes (1, 2). The default (1, 1, 0, 0) changes
// nothing. An unbound _MainTex reads white, so the result is then just _Color, as in the plain
// colour shader. The name and type of `v_uv` must stay the same in both stages, or the program
// will not link.
constexpr std::string_view kUnlitTexture = R"json({
  "name": "Torvo/Unlit/Texture",
  "tags": {"RenderType": "Opaque"},
  "properties": {"_MainTex": "white", "_MainTex_ST": [1, 1, 0, 0], "_Color": [1, 1, 1, 1]},
  "passes": [{
    "name": "FORWARD",
    "vertex": "uniform vec4 _MainTex_ST;\nout vec2 v_uv;\nvoid main() { v_uv = a_uv0 * _MainTex_ST.xy + _MainTex_ST.zw; gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 v_uv;\nout vec4 o_color;\nvoid main() { o_color = texture(_MainTex, v_uv) * _Color; }\n"
  }]
})json";

// One main light (direction toward the light), ambient, baked lightmaps and fog.
constexpr std::string_view kLitDiffuse = R"json({
  "name": "Torvo/Lit/Diffuse",
  "tags": {"RenderType": "Opaque"},
  "keywords": ["FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "LIGHTMAP_ON"],
  "properties": {"_MainTex": "white", "_MainTex_ST": [1, 1, 0, 0], "_Color": [1, 1, 1, 1]},
  "passes": [{
    "name": "FORWARD",
    "vertex": "uniform vec4 _MainTex_ST;\nuniform vec4 torvo_LightmapST;\nout vec2 v_uv;\nout vec2 v_uv1;\nout vec3 v_normal;\nout float v_depth;\nvoid main() {\n  v_uv = a_uv0 * _MainTex_ST.xy + _MainTex_ST.zw;\n  v_uv1 = a_uv1 * torvo_LightmapST.xy + torvo_LightmapST.zw;\n  v_normal = normalize(mat3(torvo_ObjectToWorld) * a_normal);\n  vec4 view = torvo_MatrixV * torvo_ObjectToWorld * vec4(a_position, 1.0);\n  v_depth = -view.z;\n  gl_Position = torvo_MatrixP * view;\n}\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform sampler2D torvo_Lightmap;\nuniform vec4 _Color;\nuniform vec4 torvo_MainLightDir;\nuniform vec4 torvo_MainLightColor;\nuniform vec4 torvo_AmbientColor;\nuniform vec4 torvo_FogColor;\nuniform vec4 torvo_FogParams;\nin vec2 v_uv;\nin vec2 v_uv1;\nin vec3 v_normal;\nin float v_depth;\nout vec4 o_color;\nvoid main() {\n  vec4 albedo = texture(_MainTex, v_uv) * _Color;\n#ifdef LIGHTMAP_ON\n  vec3 light = texture(torvo_Lightmap, v_uv1).rgb;\n#else\n  vec3 light = torvo_AmbientColor.rgb + torvo_MainLightColor.rgb * max(dot(normalize(v_normal), torvo_MainLightDir.xyz), 0.0);\n#endif\n  vec3 c = albedo.rgb * light;\n  float f = 1.0;\n#if defined(FOG_LINEAR)\n  f = clamp((torvo_FogParams.z - v_depth) / max(torvo_FogParams.z - torvo_FogParams.y, 1e-5), 0.0, 1.0);\n#elif defined(FOG_EXP)\n  f = clamp(exp(-torvo_FogParams.x * v_depth), 0.0, 1.0);\n#elif defined(FOG_EXP2)\n  f = clamp(exp(-(torvo_FogParams.x * v_depth) * (torvo_FogParams.x * v_depth)), 0.0, 1.0);\n#endif\n  o_color = vec4(mix(torvo_FogColor.rgb, c, f), albedo.a);\n}\n"
  }]
})json";

// Canvas vertices: vertex colour x texture x tint, alpha blended, clipped by _ClipRect (x0, y0,
// x1, y1 in canvas space) when UI_CLIP_RECT is on.
constexpr std::string_view kUi = R"json({
  "name": "Torvo/UI/Default",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "keywords": ["UI_CLIP_RECT"],
  "properties": {"_MainTex": "white", "_Color": [1, 1, 1, 1], "_ClipRect": [-1e9, -1e9, 1e9, 1e9]},
  "passes": [{
    "name": "UI", "blend": "alpha", "zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "out vec2 v_uv;\nout vec4 v_color;\nout vec2 v_pos;\nvoid main() { v_uv = a_uv0; v_color = a_color; v_pos = a_position.xy; gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform vec4 _ClipRect;\nin vec2 v_uv;\nin vec4 v_color;\nin vec2 v_pos;\nout vec4 o_color;\nvoid main() {\n#ifdef UI_CLIP_RECT\n  if (v_pos.x < _ClipRect.x || v_pos.y < _ClipRect.y || v_pos.x >= _ClipRect.z || v_pos.y >= _ClipRect.w) discard;\n#endif\n  o_color = texture(_MainTex, v_uv) * v_color * _Color;\n}\n"
  }]
})json";

// Glyph quads: the atlas's red channel is the glyph's coverage.
constexpr std::string_view kText = R"json({
  "name": "Torvo/UI/Text",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "keywords": ["UI_CLIP_RECT"],
  "properties": {"_MainTex": "white", "_Color": [1, 1, 1, 1], "_ClipRect": [-1e9, -1e9, 1e9, 1e9]},
  "passes": [{
    "name": "TEXT", "blend": "alpha", "zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "out vec2 v_uv;\nout vec4 v_color;\nout vec2 v_pos;\nvoid main() { v_uv = a_uv0; v_color = a_color; v_pos = a_position.xy; gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Color;\nuniform vec4 _ClipRect;\nin vec2 v_uv;\nin vec4 v_color;\nin vec2 v_pos;\nout vec4 o_color;\nvoid main() {\n#ifdef UI_CLIP_RECT\n  if (v_pos.x < _ClipRect.x || v_pos.y < _ClipRect.y || v_pos.x >= _ClipRect.z || v_pos.y >= _ClipRect.w) discard;\n#endif\n  vec4 c = v_color * _Color;\n  o_color = vec4(c.rgb, c.a * texture(_MainTex, v_uv).r);\n}\n"
  }]
})json";

// Depth only, for a camera's depth texture: every opaque draw again into a depth target.
constexpr std::string_view kDepthOnly = R"json({
  "name": "Hidden/Torvo/DepthOnly",
  "passes": [{
    "name": "DEPTH",
    "vertex": "void main() { gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }\n",
    "fragment": "out vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n"
  }]
})json";

// Particle quads (ParticleSystemRenderer): every corner sits at its particle's centre and is
// pushed out in view space by its offset in the second uv set, so the quad faces the camera.
// Colour from the vertices, the sheet tile already in the first uv set.
constexpr std::string_view kParticlesAdditive = R"json({
  "name": "Torvo/Particles/Additive",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "properties": {"_MainTex": "white", "_TintColor": [1, 1, 1, 1]},
  "passes": [{
    "name": "PARTICLES", "blend": "additive", "zwrite": false, "cull": "off",
    "vertex": "out vec2 v_uv;\nout vec4 v_color;\nvoid main() {\n  vec4 view = torvo_MatrixV * torvo_ObjectToWorld * vec4(a_position, 1.0);\n  view.xy += a_uv1;\n  v_uv = a_uv0;\n  v_color = a_color;\n  gl_Position = torvo_MatrixP * view;\n}\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _TintColor;\nin vec2 v_uv;\nin vec4 v_color;\nout vec4 o_color;\nvoid main() {\n  vec4 c = texture(_MainTex, v_uv) * v_color * _TintColor;\n  // Added light: the alpha scales it, so a fading particle dims to nothing.\n  o_color = vec4(c.rgb * c.a, c.a);\n}\n"
  }]
})json";

// Places its quads as the additive shader does: a centre at (2, 1, -10) in view space with the
// offset (0.5, -0.5) gives a corner at (2.5, 0.5, -10). As the offset is added after the object's
// transform, scaling or rotating the object moves the centres but does not resize or turn the
// quads. The colour is not multiplied by alpha here, because the alpha blend uses the alpha
// itself. Unlike added light, blended quads depend on draw order, and with depth writes off they
// do not hide one another.
constexpr std::string_view kParticlesAlpha = R"json({
  "name": "Torvo/Particles/Alpha",
  "queue": 3000,
  "tags": {"RenderType": "Transparent"},
  "properties": {"_MainTex": "white", "_TintColor": [1, 1, 1, 1]},
  "passes": [{
    "name": "PARTICLES", "blend": "alpha", "zwrite": false, "cull": "off",
    "vertex": "out vec2 v_uv;\nout vec4 v_color;\nvoid main() {\n  vec4 view = torvo_MatrixV * torvo_ObjectToWorld * vec4(a_position, 1.0);\n  view.xy += a_uv1;\n  v_uv = a_uv0;\n  v_color = a_color;\n  gl_Position = torvo_MatrixP * view;\n}\n",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _TintColor;\nin vec2 v_uv;\nin vec4 v_color;\nout vec4 o_color;\nvoid main() { o_color = texture(_MainTex, v_uv) * v_color * _TintColor; }\n"
  }]
})json";

}  // namespace

// Returns the JSON sources, not parsed shaders. The views point at string literals, so they stay
// valid for the whole run and the text need not be copied to be kept.
const std::vector<std::string_view>& ShaderDocuments() {
  // Built on the first call and shared afterwards. A document defined above is only visible to
  // callers if it is also listed here.
  static const std::vector<std::string_view> docs = {kBlit, kUnlitColor, kUnlitTexture, kLitDiffuse, kUi, kText,
                                                     kDepthOnly, kParticlesAdditive, kParticlesAlpha};
  return docs;
}

}  // namespace torvo::builtin
