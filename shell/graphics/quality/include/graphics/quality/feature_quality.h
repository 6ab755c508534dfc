#pragma once
// The per-feature quality holders the detail tier fans out to. Each is process-wide state (an
// entry of ShellServices) with a QualityLevel whose write runs the holder's change step only
// when the value really changes. Main thread only.

#include <string_view>

namespace Vantrel {

/// Shader variants: one of three global keywords SHADER_QUALITY_LOW / _MEDIUM / _HIGH is on.
/// Shaders read "none of them" as the highest level.
class ShaderQuality {
 public:
  enum class Quality { Low = 0, Medium = 1, High = 2 };
  static Quality QualityLevel();
  /// A different value is stored and its keywords switched; a value outside the enumeration is
  /// stored but switches no keyword.
  static void SetQualityLevel(Quality level);
  /// Switches a global shader keyword on / off for every material.
  static void EnableShaderKeyword(std::string_view keyword);
  static void DisableShaderKeyword(std::string_view keyword);
  /// Switches the keywords of the current level (the change step; also the start's push).
  static void OnChangeQualityLevel();
};

/// The post-effect stack's level; the proxies read it (with GraphicsSetup::View3D) themselves.
class PostEffectsQuality {
 public:
  enum class Quality { Low = 0, Medium = 1, High = 2, Highest = 3 };
  static Quality QualityLevel();
  static void SetQualityLevel(Quality level);
  /// Calls OnChangeQualityLevel() of every active post-effect proxy (QualityLinks).
  static void OnChangeQualityLevel();
};

/// The vegetation's level; its change step belongs to the vegetation part (QualityLinks): the
/// current VegetationSetup shows (High) or hides (Low) its combined grass.
class VegetationQuality {
 public:
  enum class Quality { Low = 0, High = 1 };
  static Quality QualityLevel();
  static void SetQualityLevel(Quality level);
};

/// The water's level; its change step belongs to the water part (QualityLinks).
class WaterQuality {
 public:
  enum class Quality { Low = 0, High = 1 };
  static Quality QualityLevel();
  static void SetQualityLevel(Quality level);
};

}  // namespace Vantrel
