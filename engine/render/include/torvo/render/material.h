#pragma once
// Materials: a shader with property values, keywords and a queue.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "torvo/assets/asset.h"
#include "torvo/render/shader.h"
#include "torvo/render/shader_values.h"

namespace torvo {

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
  /// Whole arrays for array uniforms (a uniform longer than the array reads zero past its end).
  void SetFloatArray(int id, std::span<const float> v) { values_.Set(id, ShaderValue::FloatArray(v)); }
  void SetFloatArray(std::string_view name, std::span<const float> v) { SetFloatArray(PropertyToID(name), v); }
  void SetVectorArray(int id, std::span<const Vec4> v) { values_.Set(id, ShaderValue::VectorArray(v)); }
  void SetVectorArray(std::string_view name, std::span<const Vec4> v) { SetVectorArray(PropertyToID(name), v); }
  void SetMatrixArray(int id, std::span<const Mat4> v) { values_.Set(id, ShaderValue::MatrixArray(v)); }
  void SetMatrixArray(std::string_view name, std::span<const Mat4> v) { SetMatrixArray(PropertyToID(name), v); }
  void SetTexture(std::string_view name, TextureRef t) { SetTexture(PropertyToID(name), std::move(t)); }
  /// Forgets the material's own value: the shader default applies again (a texture property reads
  /// as its declared default, not as white).
  void ClearProperty(int id) { values_.Remove(id); }
  void ClearProperty(std::string_view name) { ClearProperty(PropertyToID(name)); }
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

}  // namespace torvo
