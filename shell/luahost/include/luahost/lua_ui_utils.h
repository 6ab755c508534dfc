#pragma once
// LuaUIUtils: tweens for the scripts. Each Do* starts a tween of a transform's property to the
// end value over `duration` seconds of scaled game time and returns its handle; the setters
// shape a handle and return it, so scripts chain them. A null handle (a script's nil) is passed
// through untouched, so a chain on a failed start does nothing instead of raising. Callbacks
// made from Lua functions run inside the Lua guard: an error in one is logged and the other
// tweens go on. Main thread only.
//
// Two-component ends are (x, y, 0), except DoScale2, which keeps the target's current z scale: a
// zero z scale makes the element's inverse transform singular and it can no longer be hit.

#include <functional>

#include "torvo/core/math.h"
#include "torvo/tween/tween.h"

namespace torvo {
class Transform;
}

class LuaUIUtils {
 public:
  using Tweener = torvo::TweenPtr;

  /// World position.
  static Tweener DoMove(torvo::Transform& target, const torvo::Vec3& endValue, float duration);
  static Tweener DoMove2(torvo::Transform& target, const torvo::Vec2& endValue, float duration);
  static Tweener DoMoveX(torvo::Transform& target, float endValue, float duration);
  static Tweener DoMoveY(torvo::Transform& target, float endValue, float duration);
  static Tweener DoMoveZ(torvo::Transform& target, float endValue, float duration);
  /// Local position.
  static Tweener DoLocalMove(torvo::Transform& target, const torvo::Vec3& endValue, float duration);
  static Tweener DoLocalMove2(torvo::Transform& target, const torvo::Vec2& endValue, float duration);
  static Tweener DoLocalMoveX(torvo::Transform& target, float endValue, float duration);
  static Tweener DoLocalMoveY(torvo::Transform& target, float endValue, float duration);
  static Tweener DoLocalMoveZ(torvo::Transform& target, float endValue, float duration);
  /// Local scale; DoScale2 keeps the z scale the target has when it is called.
  static Tweener DoScale(torvo::Transform& target, const torvo::Vec3& endValue, float duration);
  static Tweener DoScale2(torvo::Transform& target, const torvo::Vec2& endValue, float duration);
  static Tweener DoScaleX(torvo::Transform& target, float endValue, float duration);
  static Tweener DoScaleY(torvo::Transform& target, float endValue, float duration);
  static Tweener DoScaleZ(torvo::Transform& target, float endValue, float duration);
  /// Euler degrees, world and local.
  static Tweener DoRotate(torvo::Transform& target, const torvo::Vec3& endValue, float duration);
  static Tweener DoRotate2(torvo::Transform& target, const torvo::Vec2& endValue, float duration);
  static Tweener DoLocalRotate(torvo::Transform& target, const torvo::Vec3& endValue, float duration);
  static Tweener DoLocalRotate2(torvo::Transform& target, const torvo::Vec2& endValue, float duration);

  /// A number from `from` to `to`; `onUpdate` receives every value (the last one is `to`).
  static Tweener DoFloat(float from, float to, float duration, std::function<void(float)> onUpdate);

  /// The ease by its number (torvo::Ease); an unknown number gives the default and an error line.
  static Tweener SetEase(Tweener tweener, int ease);
  /// Seconds of scaled game time before the start.
  static Tweener SetDelay(Tweener tweener, float delay);
  static Tweener SetRelative(Tweener tweener);
  static Tweener OnStart(Tweener tweener, std::function<void()> onStart);
  /// Replaces DoFloat's value callback.
  static Tweener OnUpdate(Tweener tweener, std::function<void()> onUpdate);
  static Tweener OnComplete(Tweener tweener, std::function<void()> onComplete);
  /// Stops the tween, first jumping to its end (and completing) when `complete`.
  static void Kill(const Tweener& tweener, bool complete);
};
