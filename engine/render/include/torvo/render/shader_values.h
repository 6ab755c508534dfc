#pragma once
// Shader property ids, property values, value sheets and keyword sets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/math.h"

namespace torvo {

class RenderTexture;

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

enum class ShaderValueType : std::uint8_t {
  kFloat, kVector, kMatrix, kTexture, kFloatArray, kVectorArray, kMatrixArray
};

/// What a sampler reads when no texture is bound to it: white for colour maps, black, grey, or
/// the flat normal (0.5, 0.5, 1) for normal maps.
enum class TextureDefault : std::uint8_t { kWhite, kBlack, kGrey, kBump };

/// One property value. Colours are stored as vectors (r, g, b, a); arrays as their floats in
/// order (4 per vector, 16 per matrix, column by column).
struct ShaderValue {
  ShaderValueType type = ShaderValueType::kFloat;
  float f = 0.0f;
  Vec4 v{0.0f};
  Mat4 m{1.0f};
  TextureRef texture;
  /// For textures: what an empty binding reads as.
  TextureDefault texture_default = TextureDefault::kWhite;
  std::vector<float> array;

  static ShaderValue Float(float f);
  static ShaderValue Vector(const Vec4& v);
  static ShaderValue Matrix(const Mat4& m);
  static ShaderValue Texture(TextureRef t);
  /// An empty texture binding that reads as `fallback`.
  static ShaderValue DefaultTexture(TextureDefault fallback);
  static ShaderValue FloatArray(std::span<const float> values);
  static ShaderValue VectorArray(std::span<const Vec4> values);
  static ShaderValue MatrixArray(std::span<const Mat4> values);
  /// Elements of an array value (0 for other types).
  std::size_t array_size() const;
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

}  // namespace torvo
