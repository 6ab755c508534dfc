#pragma once
// Shaders: passes with GLSL ES 3.0 bodies and render state, tags, keywords, defaults; the
// registry of shaders found by name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/render/shader_values.h"

namespace torvo {

enum class BlendMode : std::uint8_t { kOff, kAlpha, kAdditive, kPremultiplied, kMultiply };
enum class CompareFunc : std::uint8_t { kLess, kLessEqual, kEqual, kGreaterEqual, kGreater, kNotEqual, kAlways, kNever };
enum class CullMode : std::uint8_t { kBack, kFront, kOff };

/// One pass: GLSL ES 3.0 bodies (no #version line; the device adds it, the precision, the
/// vertex inputs, the built-in matrices and a #define for each enabled keyword) and render state.
struct ShaderPass {
  std::string name;
  std::string vertex;
  std::string fragment;
  BlendMode blend = BlendMode::kOff;
  bool zwrite = true;
  CompareFunc ztest = CompareFunc::kLessEqual;
  CullMode cull = CullMode::kBack;
  /// The pass's own tags; a key it lacks reads the shader's tag (Shader::pass_tag).
  std::map<std::string, std::string> tags;
};

/// Render queues: below kTransparentQueue draws front to back, from it on back to front.
inline constexpr int kGeometryQueue = 2000;
inline constexpr int kTransparentQueue = 2500;
inline constexpr int kOverlayQueue = 4000;

/// A shader asset: a name, passes and the keywords its variants switch on.
///
/// Asset JSON form (AssetType::kShader, also what the built-in shaders are written in):
///   {"name": "Torvo/Unlit/Color",          required, the lookup name
///    "queue": 2000,                        optional render queue (default 2000)
///    "tags": {"RenderType": "Opaque"},     optional, read by replacement shaders
///    "keywords": ["FOG_LINEAR", ...],      optional, the keywords that select variants
///    "properties": {"_Color": [1,1,1,1], "_MainTex": "white", "_Cutoff": 0.5},
///                                          optional defaults (number, 4 numbers, or a texture
///                                          default "white", "black", "grey" or "bump", the flat
///                                          normal for normal maps)
///    "supported": true,                    optional, false marks the shader unusable
///    "passes": [{"name": "FORWARD", "vertex": "...", "fragment": "...",
///                "blend": "off|alpha|additive|premultiplied|multiply",
///                "zwrite": true, "ztest": "less|lequal|equal|gequal|greater|notequal|always|never",
///                "cull": "back|front|off",
///                "tags": {"RenderType": "Opaque"}}]}   at least one pass; tags optional
/// (a replacement shader draws a renderer with its first pass whose tag value matches)
/// Vertex inputs: a_position (vec3), a_normal (vec3), a_tangent (vec4), a_color (vec4),
/// a_uv0, a_uv1 (vec2); in a skinned draw a_position, a_normal and a_tangent read the skinned
/// values (the device blends up to four bone matrices per vertex). Built-in uniforms: torvo_ObjectToWorld, torvo_MatrixV, torvo_MatrixP,
/// torvo_MatrixVP, torvo_MatrixMVP (mat4). Other uniforms are looked up by name in the
/// material, then the global state, then the shader's defaults; a uniform none of them sets
/// reads zero (matrices identity, samplers white). Array uniforms are uploaded whole from array
/// values (missing elements zero); every sampler, array elements included, has its own unit.
/// The scene renderer publishes per camera the globals torvo_MainLightDir (toward the main
/// light, w 0), torvo_MainLightColor (colour x intensity), torvo_AmbientColor, torvo_FogColor,
/// torvo_FogParams (density, start, end, 0), torvo_CameraPos, torvo_ScreenParams (pixel
/// width, height) and torvo_Time (seconds since the level loaded, delta time, 0, 0); per draw the keywords FOG_LINEAR / FOG_EXP / FOG_EXP2 (when fog is on) and
/// LIGHTMAP_ON with torvo_Lightmap and torvo_LightmapST (a renderer with a lightmap).
class Shader final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kShader;
  explicit Shader(std::string name);
  const char* type_name() const override { return "Shader"; }

  /// Parses the JSON form above; damaged for a bad document. Never throws.
  static Result<std::shared_ptr<Shader>> FromJson(std::string_view json);
  /// Registers the decoder for AssetType::kShader (the document's "name" wins over the entry name).
  static void RegisterDecoder();

  /// The engine's shader of that name: registered ones, then the built-ins; null if none.
  static std::shared_ptr<Shader> Find(std::string_view name);
  /// Makes a shader findable by its name, replacing an earlier one of that name.
  static void Register(std::shared_ptr<Shader> shader);
  static void Unregister(std::string_view name);

  /// False when the document says so or a device failed to build it.
  bool is_supported() const { return supported_; }
  void set_supported(bool supported) { supported_ = supported; }
  int pass_count() const { return static_cast<int>(passes_.size()); }
  const std::vector<ShaderPass>& passes() const { return passes_; }
  std::vector<ShaderPass>& mutable_passes() { return passes_; }
  int render_queue() const { return queue_; }
  void set_render_queue(int q) { queue_ = q; }
  /// The keywords that select variants; others are ignored when building one.
  const std::vector<std::string>& variant_keywords() const { return variant_keywords_; }
  void set_variant_keywords(std::vector<std::string> k);
  /// A tag value, "" when absent.
  std::string tag(std::string_view key) const;
  /// The pass's tag value, else the shader's; "" when neither has it (or no such pass).
  std::string pass_tag(int pass, std::string_view key) const;
  /// The first pass whose tag `key` has `value` (through pass_tag); -1 when none does.
  int FindPassByTag(std::string_view key, std::string_view value) const;
  void set_tag(std::string key, std::string value) { tags_[std::move(key)] = std::move(value); }
  const PropertySheet& defaults() const { return defaults_; }
  PropertySheet& mutable_defaults() { return defaults_; }
  /// True when the shader declares the property among its defaults.
  bool HasProperty(int id) const { return defaults_.Has(id); }

 private:
  std::vector<ShaderPass> passes_;
  std::vector<std::string> variant_keywords_;
  std::map<std::string, std::string> tags_;
  PropertySheet defaults_;
  int queue_ = kGeometryQueue;
  bool supported_ = true;
};

/// The text a device puts before a pass body to compile one stage of a variant: the #version
/// line, precisions, VERTEX or FRAGMENT, "#define K 1" for each of `defines`, the built-in
/// matrices, the vertex inputs (skinned ones in a skinned vertex stage) and "#line 1", so
/// compiler messages count lines from the body's first.
std::string ShaderPrelude(const std::vector<std::string>& defines, bool vertex, bool skinned);

}  // namespace torvo
