#pragma once
// The global shader state: values and keywords every draw sees (process-wide, main thread).

#include <span>
#include <string_view>

#include "torvo/render/shader_values.h"

namespace torvo {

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
  /// Whole arrays for array uniforms.
  static void SetFloatArray(int id, std::span<const float> v);
  static void SetVectorArray(int id, std::span<const Vec4> v);
  static void SetMatrixArray(int id, std::span<const Mat4> v);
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

}  // namespace torvo
