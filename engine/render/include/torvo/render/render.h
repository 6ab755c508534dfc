#pragma once
// The render layer: what the scene draws and how.
//
//   1. property ids, shader values, keywords and the global shader state
//   2. shaders (assets found by name) and materials
//   3. render textures and the temporary pool
//   4. meshes
//   5. renderers, lights, render settings, lightmaps, the capability table
//   6. command buffers
//   7. cameras and their hooks
//   8. devices (recording, GLES 3 over EGL or an SDL window) and the Graphics facade
//   9. the per-World scene renderer
//  10. glyph atlases (FreeType)
//
// Everything here runs on the main thread. Process-wide state is the engine's own: the property
// id table, the global shader values and keywords, the shader registry, the temporary pool, the
// render and lightmap settings, the capability table and the current device.
//
// A program that shows frames: CreateDevice (headless EGL, an SDL window, or recording), one
// SceneRenderer on the World (it renders and presents in each World::Step), PumpWindowEvents
// once per frame for a window, SaveScreenshot for a PNG of the screen.
//
// Coordinates: left-handed world (x right, y up, z forward); cameras look along +z of their
// transform. Viewport coordinates run 0..1 from the bottom-left of the camera's rectangle;
// screen coordinates are pixels from the bottom-left of the target.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/assets/texture.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class World;
class Camera;
class RenderTexture;
class Material;
class Mesh;
class Device;
class CommandBuffer;
class UiPass;
namespace detail {
struct RenderAccess;
}

// ===== 1. Property ids, values, keywords, global state ========================================

/// The id of a shader property name; the same name gives the same id for the process's life.
int PropertyToID(std::string_view name);
/// The name behind an id; empty for an id never handed out.
const std::string& PropertyName(int id);

/// A texture bound to a shader property: a CPU-side texture or a render texture (or neither).
struct TextureRef {
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<RenderTexture> render_texture;

  TextureRef() = default;
  TextureRef(std::shared_ptr<Texture2D> t) : texture(std::move(t)) {}  // NOLINT: implicit on purpose
  TextureRef(std::shared_ptr<RenderTexture> rt) : render_texture(std::move(rt)) {}  // NOLINT
  TextureRef(std::nullptr_t) {}  // NOLINT
  bool empty() const;
  /// The bound object's name, "" when empty.
  std::string name() const;
  friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

enum class ShaderValueType : std::uint8_t { kFloat, kVector, kMatrix, kTexture };

/// One property value. Colours are stored as vectors (r, g, b, a).
struct ShaderValue {
  ShaderValueType type = ShaderValueType::kFloat;
  float f = 0.0f;
  Vec4 v{0.0f};
  Mat4 m{1.0f};
  TextureRef texture;

  static ShaderValue Float(float f);
  static ShaderValue Vector(const Vec4& v);
  static ShaderValue Matrix(const Mat4& m);
  static ShaderValue Texture(TextureRef t);
  friend bool operator==(const ShaderValue&, const ShaderValue&) = default;
};

/// Property values by id; used by materials, the global state and recorded draws.
class PropertySheet {
 public:
  void Set(int id, ShaderValue value) { values_[id] = std::move(value); }
  /// Null when the id has no value.
  const ShaderValue* Find(int id) const;
  bool Has(int id) const { return values_.count(id) != 0; }
  void Remove(int id) { values_.erase(id); }
  void Clear() { values_.clear(); }
  const std::unordered_map<int, ShaderValue>& values() const { return values_; }

 private:
  std::unordered_map<int, ShaderValue> values_;
};

/// A set of keyword names, kept sorted and unique.
class KeywordSet {
 public:
  void Enable(std::string_view keyword);
  void Disable(std::string_view keyword);
  bool IsEnabled(std::string_view keyword) const;
  const std::vector<std::string>& names() const { return names_; }
  void Clear() { names_.clear(); }
  /// The union of two sets.
  static KeywordSet Union(const KeywordSet& a, const KeywordSet& b);
  friend bool operator==(const KeywordSet&, const KeywordSet&) = default;

 private:
  std::vector<std::string> names_;
};

/// Values and keywords every shader sees unless its material sets the same property.
class ShaderGlobals {
 public:
  static void SetFloat(int id, float v);
  static void SetFloat(std::string_view name, float v) { SetFloat(PropertyToID(name), v); }
  static void SetVector(int id, const Vec4& v);
  static void SetVector(std::string_view name, const Vec4& v) { SetVector(PropertyToID(name), v); }
  static void SetColor(int id, const Color& c) { SetVector(id, c.ToVec4()); }
  static void SetColor(std::string_view name, const Color& c) { SetVector(PropertyToID(name), c.ToVec4()); }
  static void SetMatrix(int id, const Mat4& m);
  static void SetMatrix(std::string_view name, const Mat4& m) { SetMatrix(PropertyToID(name), m); }
  /// A null texture clears the binding.
  static void SetTexture(int id, TextureRef t);
  static void SetTexture(std::string_view name, TextureRef t) { SetTexture(PropertyToID(name), std::move(t)); }
  static float GetFloat(int id);
  static Vec4 GetVector(int id);
  static Mat4 GetMatrix(int id);
  static TextureRef GetTexture(int id);

  static void EnableKeyword(std::string_view keyword);
  static void DisableKeyword(std::string_view keyword);
  static bool IsKeywordEnabled(std::string_view keyword);

  static const PropertySheet& values();
  static const KeywordSet& keywords();
  /// Forgets every value and keyword (tests, scene restarts).
  static void Reset();
};

// ===== 2. Shaders and materials ===============================================================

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
///                                          name "white" / "black")
///    "supported": true,                    optional, false marks the shader unusable
///    "passes": [{"name": "FORWARD", "vertex": "...", "fragment": "...",
///                "blend": "off|alpha|additive|premultiplied|multiply",
///                "zwrite": true, "ztest": "less|lequal|equal|gequal|greater|notequal|always|never",
///                "cull": "back|front|off"}]}   at least one pass
/// Vertex inputs: a_position (vec3), a_normal (vec3), a_tangent (vec4), a_color (vec4),
/// a_uv0, a_uv1 (vec2). Built-in uniforms: torvo_ObjectToWorld, torvo_MatrixV, torvo_MatrixP,
/// torvo_MatrixVP, torvo_MatrixMVP (mat4). Other uniforms are looked up by name in the
/// material, then the global state, then the shader's defaults (textures default to white).
/// The scene renderer publishes per camera the globals torvo_MainLightDir (toward the main
/// light, w 0), torvo_MainLightColor (colour x intensity), torvo_AmbientColor, torvo_FogColor,
/// torvo_FogParams (density, start, end, 0), torvo_CameraPos and torvo_ScreenParams (pixel
/// width, height); per draw the keywords FOG_LINEAR / FOG_EXP / FOG_EXP2 (when fog is on) and
/// LIGHTMAP_ON with torvo_Lightmap and torvo_LightmapST (a renderer with a lightmap).
class Shader final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kShader;
  explicit Shader(std::string name);
  const char* type_name() const override { return "Shader"; }

  /// Parses the JSON form above; null with `error` set for a bad document. Never throws.
  static std::shared_ptr<Shader> FromJson(std::string_view json, std::string* error);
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

/// A shader with property values and keywords. Copying gives an independent material.
///
/// Asset JSON form (AssetType::kMaterial):
///   {"name": "Rock",                         optional, else the entry name
///    "shader": "Torvo/Lit/Diffuse",          required; looked up in the bundle being decoded,
///                                            then Shader::Find. Unknown: an error line and a
///                                            material without shader, which draws nothing
///    "queue": 2000,                          optional
///    "keywords": ["FOG_LINEAR"],             optional
///    "properties": {"_Cutoff": 0.5, "_Color": [1, 0, 0, 1], "_MainTex": "textures/rock",
///                   "_Matrix": [16 numbers, column by column]}}
/// A texture name is resolved through LookupAsset (a texture, or a sprite's texture); a name
/// that finds nothing leaves the property empty with a warning line.
class Material final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kMaterial;
  explicit Material(std::shared_ptr<Shader> shader, std::string name = "");
  /// A copy of the shader, values, keywords and queue, under the same name.
  Material(const Material& other);
  const char* type_name() const override { return "Material"; }

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void set_shader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }
  /// 0 without a shader.
  int pass_count() const { return shader_ ? shader_->pass_count() : 0; }
  /// The explicit queue, or the shader's when none was set (-1).
  int render_queue() const;
  void set_render_queue(int queue) { queue_ = queue; }

  void SetFloat(int id, float v) { values_.Set(id, ShaderValue::Float(v)); }
  void SetFloat(std::string_view name, float v) { SetFloat(PropertyToID(name), v); }
  void SetVector(int id, const Vec4& v) { values_.Set(id, ShaderValue::Vector(v)); }
  void SetVector(std::string_view name, const Vec4& v) { SetVector(PropertyToID(name), v); }
  void SetColor(int id, const Color& c) { SetVector(id, c.ToVec4()); }
  void SetColor(std::string_view name, const Color& c) { SetVector(PropertyToID(name), c.ToVec4()); }
  void SetMatrix(int id, const Mat4& m) { values_.Set(id, ShaderValue::Matrix(m)); }
  void SetMatrix(std::string_view name, const Mat4& m) { SetMatrix(PropertyToID(name), m); }
  void SetTexture(int id, TextureRef t) { values_.Set(id, ShaderValue::Texture(std::move(t))); }
  void SetTexture(std::string_view name, TextureRef t) { SetTexture(PropertyToID(name), std::move(t)); }
  /// The material's value, else the shader default, else 0 / zero / identity / empty.
  float GetFloat(int id) const;
  float GetFloat(std::string_view name) const { return GetFloat(PropertyToID(name)); }
  Vec4 GetVector(int id) const;
  Vec4 GetVector(std::string_view name) const { return GetVector(PropertyToID(name)); }
  Color GetColor(int id) const;
  Color GetColor(std::string_view name) const { return GetColor(PropertyToID(name)); }
  Mat4 GetMatrix(int id) const;
  TextureRef GetTexture(int id) const;
  TextureRef GetTexture(std::string_view name) const { return GetTexture(PropertyToID(name)); }
  /// Set on the material or declared by its shader.
  bool HasProperty(int id) const;
  bool HasProperty(std::string_view name) const { return HasProperty(PropertyToID(name)); }
  const PropertySheet& values() const { return values_; }

  void EnableKeyword(std::string_view keyword) { keywords_.Enable(keyword); }
  void DisableKeyword(std::string_view keyword) { keywords_.Disable(keyword); }
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.IsEnabled(keyword); }
  const KeywordSet& keywords() const { return keywords_; }

 private:
  std::shared_ptr<Shader> shader_;
  PropertySheet values_;
  KeywordSet keywords_;
  int queue_ = -1;
};

// ===== 3. Render textures and the temporary pool =============================================

enum class RenderTextureFormat : std::uint8_t {
  kARGB32,          // 8-bit RGBA
  kARGBHalf,        // 16-bit float RGBA
  kRGB111110Float,  // packed 11-11-10 float RGB
  kR8,              // single 8-bit channel
  kARGB4444,
  kRGB565,
  kARGB1555,
  kDefault,         // kARGB32
  kDefaultHDR,      // kARGBHalf
  kDepth,           // depth only (depth_bits 16 or 24, at least 16); sampled, nearest filtering
};
std::string_view ToString(RenderTextureFormat format);
/// kDefault and kDefaultHDR resolved to their concrete formats.
RenderTextureFormat Resolve(RenderTextureFormat format);
bool IsFloatFormat(RenderTextureFormat format);

/// What a render texture is made from; the pool matches on size, depth, format and samples.
struct RenderTextureDesc {
  int width = 256;
  int height = 256;
  int depth_bits = 0;  // 0, 16 or 24 (24 includes stencil on the GPU)
  RenderTextureFormat format = RenderTextureFormat::kARGB32;
  int msaa = 1;        // 1, 2, 4 or 8 samples
  FilterMode filter = FilterMode::kBilinear;
  WrapMode wrap = WrapMode::kClamp;
  /// Same size, depth, (resolved) format and samples.
  bool Matches(const RenderTextureDesc& o) const;
};

/// GPU-side state a device attaches to a texture or mesh; freed with its owner. A resource
/// outliving its device frees nothing on the GPU (the context is already gone).
class DeviceResource {
 public:
  virtual ~DeviceResource() = default;
};

/// A texture the GPU draws into. Sizes are clamped to 1..SystemInfo max texture size.
class RenderTexture final : public Object {
 public:
  /// Make render textures with Create (or std::make_shared): the render layer refers to them
  /// weakly, which needs shared ownership.
  explicit RenderTexture(const RenderTextureDesc& desc, std::string name = "RenderTexture");
  RenderTexture(int width, int height, int depth_bits,
                RenderTextureFormat format = RenderTextureFormat::kDefault);
  static std::shared_ptr<RenderTexture> Create(const RenderTextureDesc& desc, std::string name = "RenderTexture");
  const char* type_name() const override { return "RenderTexture"; }

  const RenderTextureDesc& desc() const { return desc_; }
  int width() const { return desc_.width; }
  int height() const { return desc_.height; }
  int depth_bits() const { return desc_.depth_bits; }
  RenderTextureFormat format() const { return desc_.format; }
  int msaa() const { return desc_.msaa; }
  FilterMode filter_mode() const { return desc_.filter; }
  void set_filter_mode(FilterMode f) { desc_.filter = f; }
  WrapMode wrap_mode() const { return desc_.wrap; }
  void set_wrap_mode(WrapMode w) { desc_.wrap = w; }
  /// Size, format or samples can change only before the first use; later calls release the
  /// GPU copy so that the next use rebuilds it.
  void set_size(int width, int height);
  void set_format(RenderTextureFormat format);
  void set_msaa(int samples);
  /// Frees the GPU copy (it is rebuilt on the next use).
  void Release();
  /// The contents may be thrown away; the next draw need not load them.
  void DiscardContents();
  bool contents_discarded() const { return discarded_; }
  bool is_temporary() const { return temporary_; }

  // Temporary pool (process-wide). A released texture is handed out again for the same
  // description; one left unused for `lifetime` frames of TickTemporaryPool is freed.
  static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDesc& desc);
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth_bits = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::kDefault,
                                                     int msaa = 1);
  /// Gives a temporary back; a texture that is not a temporary in use logs an error.
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
  static void ReleaseTemporary(RenderTexture* texture);
  /// One frame passes for the pool: frees what waited `lifetime` frames unused.
  static void TickTemporaryPool();
  static void SetTemporaryLifetime(int frames);
  /// Temporaries held by the pool, in use or free.
  static std::size_t TemporaryCount();
  static std::size_t FreeTemporaryCount();
  /// Drops every pooled texture (tests, shutdown).
  static void ClearTemporaryPool();

  // --- for devices ---
  DeviceResource* device_resource() const { return gpu_.get(); }
  void set_device_resource(std::unique_ptr<DeviceResource> r) { gpu_ = std::move(r); }
  void clear_discarded() { discarded_ = false; }

 private:
  friend class TemporaryPool;
  RenderTextureDesc desc_;
  std::unique_ptr<DeviceResource> gpu_;
  bool discarded_ = false;
  bool temporary_ = false;
};

// ===== 4. Meshes ==============================================================================

/// Vertex arrays (each empty or as long as `positions`), triangle lists per sub-mesh.
///
/// Asset JSON form (AssetType::kMesh): flat number lists
///   {"name": "Cube", "positions": [x, y, z, ...], "normals": [...3], "tangents": [...4],
///    "colors": [...4], "uv0": [...2], "uv1": [...2], "submeshes": [[0, 1, 2, ...], ...]}
/// Only positions and at least one sub-mesh are required; lengths and indices are checked.
class Mesh final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kMesh;
  explicit Mesh(std::string name = "Mesh");
  const char* type_name() const override { return "Mesh"; }

  /// A 1x1 quad in the XY plane centred on the origin, facing -z (seen by a default camera).
  static std::shared_ptr<Mesh> Quad();
  /// A 1x1x1 cube centred on the origin: 24 vertices (a flat normal and 0..1 UVs per face).
  static std::shared_ptr<Mesh> Cube();
  /// The clip-space triangle (-1,-1), (-1,3), (3,-1) covering the whole target.
  static const std::shared_ptr<Mesh>& FullScreenTriangle();

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;
  std::vector<Color> colors;
  std::vector<Vec2> uv0;
  std::vector<Vec2> uv1;

  /// Sets the triangle indices of one sub-mesh (grows the sub-mesh count as needed).
  void SetTriangles(std::vector<std::uint32_t> indices, int submesh = 0);
  const std::vector<std::uint32_t>& triangles(int submesh = 0) const;
  int submesh_count() const { return static_cast<int>(submeshes_.size()); }
  void set_submesh_count(int count);
  /// Local bounds of the positions.
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  /// False when an array's length differs from positions or an index is out of range.
  bool Validate(std::string* error) const;
  /// Call after editing the arrays so devices upload again (SetTriangles does it itself).
  void MarkChanged() { ++revision_; }
  std::uint64_t revision() const { return revision_; }

  DeviceResource* device_resource() const { return gpu_.get(); }
  void set_device_resource(std::unique_ptr<DeviceResource> r) const { gpu_ = std::move(r); }

 private:
  std::vector<std::vector<std::uint32_t>> submeshes_;
  Bounds bounds_;
  std::uint64_t revision_ = 1;
  mutable std::unique_ptr<DeviceResource> gpu_;
};

// ===== 5. Renderers, lights, settings, capabilities ============================================

/// What draws in the scene: materials (one per sub-mesh; the last repeats), sorting order,
/// lightmap index (-1 none) and scale-offset (scale x, y, offset z, w).
class Renderer : public Component {
 public:
  const char* type_name() const override { return "Renderer"; }
  std::vector<std::shared_ptr<Material>> shared_materials;
  int sorting_order = 0;
  int lightmap_index = -1;
  Vec4 lightmap_scale_offset{1.0f, 1.0f, 0.0f, 0.0f};

  const std::shared_ptr<Material>& shared_material() const;
  void set_shared_material(std::shared_ptr<Material> m);
  /// The renderer's own copy of the first material, made on first use.
  std::shared_ptr<Material> material();
  /// The mesh drawn; null draws nothing.
  virtual std::shared_ptr<Mesh> mesh() const = 0;
  /// World-space bounds of the mesh.
  Bounds bounds() const;
  /// Seen by some camera in the last rendered frame.
  bool is_visible() const { return visible_; }

 protected:
  Renderer() = default;
  /// For Clone(): the settings; a copy is not visible yet and instances its own material anew.
  Renderer(const Renderer& other)
      : Component(other),
        shared_materials(other.shared_materials),
        sorting_order(other.sorting_order),
        lightmap_index(other.lightmap_index),
        lightmap_scale_offset(other.lightmap_scale_offset) {}

 private:
  friend class SceneRenderer;
  friend struct detail::RenderAccess;
  bool visible_ = false;
  bool seen_this_frame_ = false;
  bool own_material_ = false;
};

class MeshFilter final : public Component {
 public:
  const char* type_name() const override { return "MeshFilter"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> mesh;
};

/// Draws the MeshFilter's mesh of its object.
class MeshRenderer final : public Renderer {
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer&) = default;
  const char* type_name() const override { return "MeshRenderer"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> mesh() const override;
};

/// Draws `shared_mesh` (bind pose; bones are kept for the animation layer).
class SkinnedMeshRenderer final : public Renderer {
 public:
  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer&) = default;
  const char* type_name() const override { return "SkinnedMeshRenderer"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  std::shared_ptr<Mesh> shared_mesh;
  std::vector<std::weak_ptr<Transform>> bones;
  std::shared_ptr<Mesh> mesh() const override { return shared_mesh; }
};

enum class LightType : std::uint8_t { kDirectional, kPoint, kSpot };

/// The forward pass shades with one main light (RenderSettings::sun, else the brightest
/// directional light); the other fields are carried for the scripts and the effects.
class Light final : public Component {
 public:
  const char* type_name() const override { return "Light"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  LightType type = LightType::kDirectional;
  Color color = Color::White();
  float intensity = 1.0f;
  float range = 10.0f;
  float spot_angle = 30.0f;  // degrees
  bool shadows = false;
  std::uint32_t culling_mask = 0xFFFFFFFFu;
};

/// Projects its material onto the opaque renderers inside its frustum (looking along +z of its
/// transform): after the opaque queue each such renderer's mesh is drawn again with `material`,
/// with torvo_Projector (projection x world-to-projector, GL clip space) in force, so the
/// shader maps a world position into the projector's 0..1 square itself.
class Projector final : public Component {
 public:
  const char* type_name() const override { return "Projector"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  float near_clip_plane = 0.1f;
  float far_clip_plane = 100.0f;
  float field_of_view = 60.0f;  // vertical, degrees
  float aspect_ratio = 1.0f;
  bool orthographic = false;
  float orthographic_size = 10.0f;  // half height
  std::shared_ptr<Material> material;
  /// Layers the projection leaves alone (bit per layer).
  std::uint32_t ignore_layers = 0;

  Mat4 projection_matrix() const;
  /// Same convention as Camera::world_to_camera_matrix.
  Mat4 world_to_projector_matrix() const;
};

enum class FogMode : std::uint8_t { kLinear, kExponential, kExponentialSquared };

/// Scene-wide lighting and fog (process-wide, like the global shader state).
struct RenderSettings {
  bool fog = false;
  FogMode fog_mode = FogMode::kExponentialSquared;
  Color fog_color{0.5f, 0.5f, 0.5f, 1.0f};
  float fog_density = 0.01f;
  float fog_start_distance = 0.0f;
  float fog_end_distance = 300.0f;
  std::shared_ptr<Material> skybox;
  Color ambient_light{0.2f, 0.2f, 0.2f, 1.0f};
  /// The main light; when null the brightest enabled directional light is used.
  std::weak_ptr<Light> sun;

  static RenderSettings& Get();
  static void Reset();
};

struct LightmapData {
  std::shared_ptr<Texture2D> color;
  std::shared_ptr<Texture2D> direction;
};

/// Baked lightmaps by index (process-wide).
struct LightmapSettings {
  std::vector<LightmapData> lightmaps;
  static LightmapSettings& Get();
  static void Reset();
};

enum class GraphicsTier : std::uint8_t { kTier1 = 1, kTier2 = 2, kTier3 = 3 };

/// The capability table: what the device can do. Devices fill it when created; tests set it.
struct SystemInfo {
  bool supports_image_effects = true;
  GraphicsTier graphics_tier = GraphicsTier::kTier3;
  std::string device_model = "torvo";
  std::string graphics_device_name = "recording";
  int max_texture_size = 8192;
  /// Formats that can be rendered into; every format by default.
  std::vector<RenderTextureFormat> render_texture_formats = {
      RenderTextureFormat::kARGB32,   RenderTextureFormat::kARGBHalf, RenderTextureFormat::kRGB111110Float,
      RenderTextureFormat::kR8,       RenderTextureFormat::kARGB4444, RenderTextureFormat::kRGB565,
      RenderTextureFormat::kARGB1555, RenderTextureFormat::kDefault,  RenderTextureFormat::kDefaultHDR,
      RenderTextureFormat::kDepth};

  bool SupportsRenderTextureFormat(RenderTextureFormat f) const;
  static SystemInfo& Get();
  static void Reset();
};

// ===== 6. Command buffers =====================================================================

/// Where a command draws: a texture, the camera's own target, or a temporary made by
/// GetTemporaryRT under a property id.
struct RenderTargetIdentifier {
  enum class Kind : std::uint8_t { kTexture, kCameraTarget, kTemporary };
  Kind kind = Kind::kCameraTarget;
  std::shared_ptr<RenderTexture> texture;
  int temporary_id = 0;

  static RenderTargetIdentifier CameraTarget() { return {}; }
  static RenderTargetIdentifier Temporary(int id) { return {Kind::kTemporary, nullptr, id}; }
  RenderTargetIdentifier() = default;
  RenderTargetIdentifier(Kind k, std::shared_ptr<RenderTexture> t, int id) : kind(k), texture(std::move(t)), temporary_id(id) {}
  RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : kind(Kind::kTexture), texture(std::move(t)) {}  // NOLINT
};

enum class CameraEvent : std::uint8_t {
  kBeforeForwardOpaque,
  kAfterForwardOpaque,
  kBeforeForwardAlpha,
  kAfterForwardAlpha,
  kBeforeImageEffects,
  kAfterImageEffects,
  kAfterEverything,
};

/// A list of drawing commands kept until cleared; run by a camera at its event or at once
/// with Graphics::ExecuteCommandBuffer. Materials and meshes are held until Clear().
class CommandBuffer final : public Object {
 public:
  explicit CommandBuffer(std::string name = "CommandBuffer") : Object(std::move(name)) {}
  const char* type_name() const override { return "CommandBuffer"; }

  void SetRenderTarget(RenderTargetIdentifier target);
  void ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color);
  /// Pass -1 draws every pass; a null material copies with the built-in blit shader.
  void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest,
            std::shared_ptr<Material> material = nullptr, int pass = -1);
  void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material,
                int submesh = 0, int pass = -1);
  /// A pooled texture under a property id, also set as the global texture of that id; freed by
  /// ReleaseTemporaryRT or when the buffer finishes running.
  void GetTemporaryRT(int id, const RenderTextureDesc& desc);
  void ReleaseTemporaryRT(int id);
  void SetGlobalFloat(int id, float v);
  void SetGlobalVector(int id, const Vec4& v);
  void SetGlobalColor(int id, const Color& c) { SetGlobalVector(id, c.ToVec4()); }
  void SetGlobalMatrix(int id, const Mat4& m);
  void SetGlobalTexture(int id, RenderTargetIdentifier t);
  void EnableShaderKeyword(std::string keyword);
  void DisableShaderKeyword(std::string keyword);
  void Clear() { commands_.clear(); }
  std::size_t size() const { return commands_.size(); }

  /// Runs the commands; `camera` (may be null) gives the camera target and matrices.
  void Execute(Device& device, Camera* camera) const;

 private:
  struct Command;
  std::vector<std::shared_ptr<const Command>> commands_;
};

// ===== 7. Cameras =============================================================================

enum class CameraClearFlags : std::uint8_t { kSkybox, kSolidColor, kDepth, kNothing };

/// A camera on a scene object. Rendering a camera runs, on the components of its object:
/// OnPreCull → culling (OnWillRenderObject on the rendered objects' components) → OnPreRender →
/// opaque → transparent → image effects (each component with HasImageEffect(), in component
/// order; the last one writes the camera's target, the others pooled intermediates) →
/// OnPostRender. Command buffers run at their events.
class Camera final : public Component {
 public:
  Camera() = default;
  /// For Clone(): every setting, command buffers included.
  Camera(const Camera&) = default;
  const char* type_name() const override { return "Camera"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  CameraClearFlags clear_flags = CameraClearFlags::kSkybox;
  Color background_color{0.19f, 0.30f, 0.47f, 0.0f};
  std::uint32_t culling_mask = 0xFFFFFFFFu;
  /// Cameras render in increasing depth.
  float depth = 0.0f;
  /// Normalised viewport rectangle within the target.
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000.0f;
  float field_of_view = 60.0f;  // vertical, degrees
  bool orthographic = false;
  float orthographic_size = 5.0f;  // half height in world units
  /// Null renders to the screen.
  std::shared_ptr<RenderTexture> target_texture;
  bool allow_hdr = true;
  bool allow_msaa = true;
  bool use_occlusion_culling = true;
  /// Per-layer maximum distance; 0 uses the far plane.
  std::array<float, 32> layer_cull_distances{};

  /// Pixel size of the viewport in its target (the screen size comes from the Application).
  int pixel_width() const;
  int pixel_height() const;
  Rect pixel_rect() const;
  /// The target's width / height in pixels (or the value set).
  float aspect() const;
  void set_aspect(float aspect) { aspect_ = aspect; }
  void ResetAspect() { aspect_ = 0.0f; }

  /// GL-style matrices: camera space looks down -z, clip z in -1..1. The view follows the
  /// transform unless set (reflection cameras), until ResetWorldToCameraMatrix.
  Mat4 world_to_camera_matrix() const;
  void set_world_to_camera_matrix(const Mat4& m);
  void ResetWorldToCameraMatrix() { custom_view_ = false; }
  /// The projection with its near plane replaced by `clip_plane` (camera space, (n, d) with
  /// n · p + d = 0), for reflections that must not show what lies below the mirror.
  Mat4 CalculateObliqueMatrix(const Vec4& clip_plane) const;
  Mat4 projection_matrix() const;
  /// Replaces the automatic projection until ResetProjectionMatrix.
  void set_projection_matrix(const Mat4& m);
  void ResetProjectionMatrix() { custom_projection_ = false; }
  /// The automatic projection from the fields above.
  Mat4 NonCustomProjection() const;

  /// x, y in the camera's viewport (0..1), z the distance in front of the camera.
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  Ray ViewportPointToRay(const Vec2& viewport) const;
  Ray ScreenPointToRay(const Vec2& screen) const;

  /// Draws every renderer with `shader` instead of its own (with a tag: only the renderers
  /// whose shader has the same value of that tag as `shader`).
  void SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag);
  void ResetReplacementShader() { replacement_.reset(); replacement_tag_.clear(); }
  const std::shared_ptr<Shader>& replacement_shader() const { return replacement_; }
  const std::string& replacement_tag() const { return replacement_tag_; }

  void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
  void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent event);
  void RemoveAllCommandBuffers();
  std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent event) const;

  /// Renders this camera now through the current device (its hooks run as in a frame), also
  /// when the component is disabled (cameras rendered by hand); nothing once destroyed.
  void Render();

  /// The first enabled camera tagged "MainCamera" in the world; null if none.
  static std::shared_ptr<Camera> main(World& world);
  /// Enabled cameras of the world, in render order (depth, then creation).
  static std::vector<std::shared_ptr<Camera>> AllCameras(World& world);

 private:
  float aspect_ = 0.0f;
  bool custom_projection_ = false;
  bool custom_view_ = false;
  Mat4 view_{1.0f};
  Mat4 projection_{1.0f};
  std::shared_ptr<Shader> replacement_;
  std::string replacement_tag_;
  std::multimap<CameraEvent, std::shared_ptr<CommandBuffer>> command_buffers_;
};

// ===== 8. Devices and the Graphics facade =====================================================

/// What a draw runs with, resolved when it is issued.
struct DrawState {
  Mat4 model{1.0f};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  /// Keywords of the draw only (for example LIGHTMAP_ON), added to material and global ones.
  KeywordSet extra_keywords;
  /// Values of the draw only (renderer lightmap), between the material and the globals.
  PropertySheet extra_values;
};

/// The GPU behind the render layer. The screen is a target of screen_width × screen_height
/// owned by the device; null targets mean the screen.
class Device {
 public:
  virtual ~Device() = default;
  /// "recording", "gles3-egl" or "gles3-sdl".
  virtual std::string_view kind() const = 0;
  virtual int screen_width() const = 0;
  virtual int screen_height() const = 0;
  virtual void ResizeScreen(int width, int height) = 0;

  /// Makes `target` (null: the screen) current with the pixel viewport.
  virtual void SetRenderTarget(RenderTexture* target, const Rect& viewport) = 0;
  virtual void Clear(bool clear_depth, bool clear_color, const Color& color) = 0;
  /// Draws one sub-mesh with one pass (-1: every pass in order).
  virtual void Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) = 0;
  /// A full-screen draw of `material` after _MainTex was bound to `source`.
  virtual void Blit(const RenderTexture* source, const Material& material, int pass) = 0;
  /// The pixels of `source` (null: the screen), bottom row first; null with `error` set on failure.
  virtual std::shared_ptr<Texture2D> ReadPixels(RenderTexture* source, std::string* error) = 0;
  /// Shows the screen (window) or ends the frame (headless).
  virtual void Present() = 0;

  /// The current target; null for the screen, and also once the target was destroyed.
  RenderTexture* current_target() const;
  const Rect& current_viewport() const { return current_viewport_; }

 protected:
  /// Remembers the target without keeping it alive.
  void set_current(RenderTexture* target, const Rect& viewport);

 private:
  RenderTexture* current_target_ = nullptr;
  std::weak_ptr<const Object> current_weak_;
  bool current_shared_ = false;
  Rect current_viewport_{};
};

enum class RecordedKind : std::uint8_t { kSetTarget, kClear, kDraw, kBlit, kDiscard, kReadPixels, kPresent };
std::string_view ToString(RecordedKind kind);

/// One operation kept by the recording device, with everything that was in force.
struct RecordedOp {
  RecordedKind kind = RecordedKind::kDraw;
  /// The current target's name, "" for the screen, and its description (screen: size only).
  std::string target;
  RenderTextureDesc target_desc;
  Rect viewport{};
  bool clear_depth = false;
  bool clear_color = false;
  Color color{};
  std::string mesh;
  int submesh = 0;
  std::string material;
  std::string shader;
  int pass = -1;
  /// Blit source name ("" for none or the screen) and its description.
  std::string source;
  RenderTextureDesc source_desc;
  /// Material, draw and global keywords, sorted.
  std::vector<std::string> keywords;
  /// Values by property name: globals, overlaid by the draw's, overlaid by the material's.
  std::map<std::string, ShaderValue> values;
  /// The draw's matrices (identity for blits).
  Mat4 model{1.0f};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};

  bool HasKeyword(std::string_view k) const;
  /// Null when the property was not in force.
  const ShaderValue* Value(std::string_view name) const;
};

/// Keeps every operation for tests to read. The screen starts at the Application's default
/// size (1280 × 720).
class RecordingDevice final : public Device {
 public:
  RecordingDevice(int width = 1280, int height = 720) : width_(width), height_(height) {}
  std::string_view kind() const override { return "recording"; }
  int screen_width() const override { return width_; }
  int screen_height() const override { return height_; }
  void ResizeScreen(int width, int height) override;
  void SetRenderTarget(RenderTexture* target, const Rect& viewport) override;
  void Clear(bool clear_depth, bool clear_color, const Color& color) override;
  void Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) override;
  void Blit(const RenderTexture* source, const Material& material, int pass) override;
  /// A texture of the target's size in transparent black (nothing is really drawn).
  std::shared_ptr<Texture2D> ReadPixels(RenderTexture* source, std::string* error) override;
  void Present() override;
  /// Records discards (called by the render layer on DiscardContents of the current target).
  void RecordDiscard(const RenderTexture& texture);

  const std::vector<RecordedOp>& ops() const { return ops_; }
  void ClearOps() {
    ops_.clear();
    total_ops_ = 0;
  }
  /// Operations of one kind, in order.
  std::vector<const RecordedOp*> OpsOf(RecordedKind kind) const;
  /// When false the operations keep no property values (cheaper; benchmarks, the player).
  void set_keep_values(bool keep) { keep_values_ = keep; }
  /// At most this many operations are kept (default 100,000): reaching it drops the oldest
  /// half, so a long run without ClearOps stays bounded. 0 keeps none.
  void set_max_ops(std::size_t max_ops) { max_ops_ = max_ops; }
  /// Every operation recorded since creation or the last ClearOps, kept or dropped.
  std::uint64_t total_ops() const { return total_ops_; }

 private:
  RecordedOp Base(RecordedKind kind) const;
  void AddState(RecordedOp& op, const Material& material, const DrawState* state) const;
  int width_;
  int height_;
  void Keep(RecordedOp op);
  bool keep_values_ = true;
  std::size_t max_ops_ = 100000;
  std::uint64_t total_ops_ = 0;
  std::vector<RecordedOp> ops_;
};

enum class DeviceType : std::uint8_t { kRecording, kHeadless, kWindow };

struct DeviceOptions {
  DeviceType type = DeviceType::kHeadless;
  int width = 1280;
  int height = 720;
  std::string title = "torvo";
  bool vsync = true;
};

/// Counters of a GLES device, for tests and benchmarks.
struct GlesStats {
  int program_compilations = 0;  // shader variants built (compiled and linked)
  int draw_calls = 0;
  int texture_uploads = 0;
};

/// A device of the given type; null with `error` set when it cannot be made (no EGL, no
/// display; without a display SDL may still offer its offscreen driver). Fills the SystemInfo
/// from the GPU's abilities. Keep one GLES device at a time: each makes its context current on
/// the calling thread when created.
std::shared_ptr<Device> CreateDevice(const DeviceOptions& options, std::string* error);
/// GLES devices only: their counters; null for other devices.
const GlesStats* GetGlesStats(const Device& device);
/// Window devices: pumps window events; false once the user closed the window.
bool PumpWindowEvents(Device& device);
/// Blocks until the GPU finished the submitted work (benchmarks time with it).
void FinishGpu(Device& device);

/// Writes the pixels of a target (null: the screen) as a PNG file, atomically. False with
/// `error` set when reading or writing fails.
bool SaveScreenshot(Device& device, RenderTexture* source, const std::string& path, std::string* error);

/// Immediate drawing through the current device.
class Graphics {
 public:
  /// The device drawing goes to. Without one set, a process-wide recording device is used.
  static Device& device();
  static std::shared_ptr<Device> shared_device();
  static void SetDevice(std::shared_ptr<Device> device);

  /// Makes `dest` (null: the screen) the target, binds `source` as _MainTex of `material`
  /// (null: the built-in copy) and draws a full-screen triangle with `pass` (-1: all). While a
  /// camera renders, a blit into that camera's own target covers the camera's rectangle.
  static void Blit(RenderTexture* source, RenderTexture* dest, Material* material = nullptr, int pass = -1);
  static void Blit(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& dest,
                   const std::shared_ptr<Material>& material = nullptr, int pass = -1);
  /// Full target viewport; null means the screen.
  static void SetRenderTarget(RenderTexture* target);
  static RenderTexture* active_render_texture();
  static void ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color);
  /// Clears the current target to the scene's skybox as `camera` sees it (colour when there is
  /// no skybox material), depth untouched unless asked. The skybox material is drawn on the
  /// full-screen triangle (clip-space positions) with the camera's matrices, so its shader
  /// finds view directions through inverse(torvo_MatrixVP).
  static void ClearWithSkybox(bool clear_depth, Camera& camera);
  /// Draws at once into the current target with the current matrices: those of the camera being
  /// rendered (from its OnPreCull on), identity outside camera rendering, or what
  /// LoadViewMatrix / LoadProjectionMatrix set.
  static void PushMatrix();
  static void PopMatrix();
  static void LoadViewMatrix(const Mat4& view);
  static void LoadProjectionMatrix(const Mat4& projection);
  /// View identity, projection mapping x, y in 0..1 to the whole target.
  static void LoadOrtho();
  static void DrawMeshNow(const Mesh& mesh, const Mat4& matrix, const Material& material, int pass = -1, int submesh = 0);
  /// Queues a mesh for the cameras of the next rendered frame (like a renderer on `layer`).
  static void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material,
                       int layer = 0, int submesh = 0);
  static void ExecuteCommandBuffer(const CommandBuffer& buffer);
  /// The built-in copy material (shader "Hidden/Torvo/Blit").
  static const std::shared_ptr<Material>& blit_material();
};

// ===== 9. The per-World scene renderer ========================================================

/// Renders every enabled camera of a World by depth in FramePhase::kRender, then the overlay UI
/// canvases; ticks the temporary pool, sends the visibility hooks and presents. UI canvases in
/// camera mode are drawn by their camera after its transparent queue. Removing it (destruction)
/// removes the system.
class SceneRenderer {
 public:
  /// Installs on `world`; makes `device` the current device. Destroy it before the world.
  SceneRenderer(World& world, std::shared_ptr<Device> device);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Renders one frame now (what the frame system does).
  void RenderFrame();
  /// Renders one camera through the device with all its hooks (UI canvases only inside frames).
  static void RenderCamera(Camera& camera, Device& device);
  /// Present after each frame (default true).
  void set_present(bool present) { present_ = present; }
  Device& device() { return *device_; }
  int frames_rendered() const { return frames_; }

 private:
  World& world_;
  std::shared_ptr<Device> device_;
  std::uint64_t system_id_ = 0;
  std::vector<std::weak_ptr<Renderer>> visible_last_;
  std::unique_ptr<UiPass> ui_;
  int frames_ = 0;
  bool present_ = true;
};

// ===== 10. Glyph atlases ======================================================================

struct Glyph {
  char32_t code = 0;
  /// Pixel rectangle in the atlas (origin bottom-left) and its UVs.
  Rect pixels{};
  Rect uv{};
  int bearing_x = 0;  // pen to the bitmap's left edge, pixels
  int bearing_y = 0;  // baseline to the bitmap's top edge, pixels (up positive)
  float advance = 0;  // pixels
};

/// Glyphs of one font at one pixel size, rasterised on demand with FreeType into an atlas
/// texture whose pixels carry coverage in every channel (shaders read .r as alpha).
class GlyphAtlas {
 public:
  /// Null with `error` set when the font cannot be opened.
  static std::unique_ptr<GlyphAtlas> Open(const std::string& font_path, int pixel_size, int atlas_size,
                                          std::string* error);
  /// The first of the usual CJK-capable system fonts that exists; "" when none does.
  static std::string DefaultFontPath();
  /// Only this class can name the key: atlases are made by Open.
  class Key {
    friend class GlyphAtlas;
    Key() = default;
  };
  explicit GlyphAtlas(Key);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  /// The glyph, rasterised on first use; null when the font lacks it or the atlas is full (an
  /// error line the first time).
  const Glyph* GetGlyph(char32_t code);
  /// Coverage 0..255 of an atlas pixel.
  std::uint8_t Coverage(int x, int y) const;
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  int pixel_size() const { return pixel_size_; }
  int line_height() const { return line_height_; }
  int ascender() const { return ascender_; }

 private:
  struct Face;
  std::unique_ptr<Face> face_;
  std::shared_ptr<Texture2D> texture_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::vector<std::uint8_t> coverage_;
  int atlas_size_ = 0;
  int pixel_size_ = 0;
  int line_height_ = 0;
  int ascender_ = 0;
  int pen_x_ = 1, pen_y_ = 1, row_height_ = 0;
  bool full_reported_ = false;
};

/// Registers the render layer's asset decoders (shaders, materials, meshes). Safe to call more
/// than once; the SceneRenderer calls it.
void RegisterRenderAssetDecoders();

/// The render layer's own assets by name, for asset references in documents: the meshes "Cube"
/// and "Quad" (a new mesh per call) and the built-in shaders by their names ("Torvo/Lit/Diffuse").
/// `type`, when set, must match. Null for any other name.
std::shared_ptr<Asset> FindBuiltinRenderAsset(std::string_view name, std::optional<AssetType> type);

/// Registers the scene's render components with the ComponentRegistry, under these names and
/// serialised fields (enumerations as their numbers):
///   "Camera"       clearFlags (0 skybox, 1 solid colour, 2 depth only, 3 nothing),
///                  backgroundColor, fieldOfView (vertical degrees), orthographic,
///                  orthographicSize (half height), nearClipPlane, farClipPlane, depth,
///                  rect ([x, y, width, height], normalised), allowHdr, allowMsaa
///   "MeshFilter"   mesh (an asset: "Cube", "Quad" or a mesh asset)
///   "MeshRenderer" material (the first shared material), sortingOrder
///   "Light"        type (0 directional, 1 point, 2 spot), color, intensity, range, spotAngle,
///                  shadows
/// Idempotent; main thread, before the first document is instantiated.
void RegisterRenderComponents();

}  // namespace torvo
