#pragma once
// ExtensionMethod: canvas-group alpha, random picks and number conversions for the scripts.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "torvo/core/object.h"
#include "torvo/tween/tween.h"

namespace torvo {
class CanvasGroup;
class Transform;
}  // namespace torvo

class ExtensionMethod {
 public:
  /// The canvas group of the transform's object, added when it has none. Remembered by the
  /// object's instance id in CanvasGroupDict (an entry of the shell's state) with weak entries:
  /// a destroyed group is never handed back; the object's live group, or a new one, is.
  static std::shared_ptr<torvo::CanvasGroup> GetCanvasGroup(torvo::Transform& target);
  /// Sets that group's alpha (clamped to 0..1).
  static void SetAlpha(torvo::Transform& target, float value);
  /// Tweens that group's alpha to `endValue` over `duration` seconds.
  static torvo::TweenPtr DOAlpha(torvo::Transform& target, float endValue, float duration);
  /// Groups remembered and still alive (for tests).
  static std::size_t CanvasGroupDictCount();

  /// An index 0..count-1 drawn with the World's random generator; none, with an error line,
  /// for an empty list (count 0), so a script's pick from nothing reads as nil.
  static std::optional<std::size_t> RandomIndex(std::size_t count);

  /// The text read as a decimal integer of 32 bits. Text that holds an integral number written
  /// with a fraction or exponent ("3.0", as Lua 5.4 writes a float 3) reads as that integer.
  /// None for anything else (blank, non-numeric, fractional, out of range).
  static std::optional<std::int32_t> ToInt(std::string_view text);
  /// The text read as a floating-point number; none when it is not one.
  static std::optional<double> ToFloat(std::string_view text);
};

/// Null tests of engine objects for the scripts.
class TorvoEngineObjectExtention {
 public:
  /// True when the reference is absent or the engine object has been destroyed.
  static bool IsNull(const std::shared_ptr<torvo::Object>& o) { return torvo::IsNull(o); }
};
