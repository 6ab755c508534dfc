#pragma once
// Tweens: a value of an engine object driven from its current value to an end value over a
// duration of scaled game time, shaped by an ease curve. The World's frame loop advances every
// tween once per frame in the kUpdate phase (after OnUpdate), starting with the frame after the
// one in which the tween was made. A tween whose target object is destroyed stops silently: no
// further writes, no callbacks. Main thread only.
//
//   auto t = DoScale(button.transform(), Vec3(0.9f), 0.2f);
//   t->SetEase(Ease::kOutBack).SetDelay(0.1f).OnComplete([] { ... });
//   t->Kill(/*complete=*/true);

#include <cstdint>
#include <functional>
#include <memory>

#include "torvo/core/math.h"
#include "torvo/core/object.h"

namespace torvo {

class Transform;
class CanvasGroup;
class World;

/// Ease curves by number; the numbers are what the scripts pass and never change.
/// 0 kUnset (means the default, kOutQuad), 1 kLinear, then for each family In, Out, InOut:
/// 2-4 Sine, 5-7 Quad, 8-10 Cubic, 11-13 Quart, 14-16 Quint, 17-19 Expo, 20-22 Circ,
/// 23-25 Back, 26-28 Elastic, 29-31 Bounce.
enum class Ease : int {
  kUnset = 0, kLinear = 1,
  kInSine, kOutSine, kInOutSine,
  kInQuad, kOutQuad, kInOutQuad,
  kInCubic, kOutCubic, kInOutCubic,
  kInQuart, kOutQuart, kInOutQuart,
  kInQuint, kOutQuint, kInOutQuint,
  kInExpo, kOutExpo, kInOutExpo,
  kInCirc, kOutCirc, kInOutCirc,
  kInBack, kOutBack, kInOutBack,
  kInElastic, kOutElastic, kInOutElastic,
  kInBounce, kOutBounce, kInOutBounce,
};
inline constexpr Ease kDefaultEase = Ease::kOutQuad;
inline constexpr int kEaseCount = 32;

/// The eased fraction for t in 0..1 (clamped); 0 at 0 and 1 at 1 for every curve, Back and
/// Elastic overshoot in between.
float EvaluateEase(Ease ease, float t);
/// A script's ease number; out of range gives kDefaultEase and an error line.
Ease EaseFromNumber(int number);

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  /// The setters take effect only before the tween starts (before its first advance after the
  /// delay); each returns the tween for chaining.
  Tween& SetEase(Ease ease);
  /// Seconds of scaled game time before the tween starts; negative, NaN or infinite count as 0
  /// (so do such durations).
  Tween& SetDelay(float seconds);
  /// The end value becomes an offset from the value at the start.
  Tween& SetRelative(bool relative = true);
  /// Once, when the delay has passed, after the start value was read.
  Tween& OnStart(std::function<void()> fn);
  /// After every write of the value; replaces the value callback of DoFloat.
  Tween& OnUpdate(std::function<void()> fn);
  /// Once, after the end value is written (also by Kill(true)).
  Tween& OnComplete(std::function<void()> fn);

  /// Stops the tween; with `complete` it first writes the end value and runs OnComplete.
  /// Nothing for a tween that already finished.
  void Kill(bool complete = false);
  /// True from creation, delay included, until the tween completes, is killed or loses its target.
  bool IsPlaying() const { return active_; }
  bool IsComplete() const { return complete_; }
  float duration() const { return duration_; }
  float delay() const { return delay_; }
  Ease ease() const { return ease_; }
  bool relative() const { return relative_; }

  /// Advances by `dt` seconds; the frame loop calls it.
  void Advance(float dt);

 protected:
  Tween(std::weak_ptr<Object> target, bool has_target, float duration);
  /// Reads the start value (and works out the change) when the tween starts.
  virtual void Capture() = 0;
  /// Writes the value at eased fraction k (1 = the end value).
  virtual void Apply(float k) = 0;
  bool relative_ = false;

 private:
  friend void RegisterTween(const std::shared_ptr<Tween>& tween);
  bool TargetAlive() const;
  void Begin();

  std::weak_ptr<Object> target_;
  bool has_target_;
  float duration_;
  float delay_ = 0.0f;
  float delay_elapsed_ = 0.0f;
  float elapsed_ = 0.0f;
  Ease ease_ = kDefaultEase;
  bool active_ = true;
  bool started_ = false;
  bool complete_ = false;
  std::uint64_t created_frame_ = 0;
  std::function<void()> on_start_, on_update_, on_complete_;
};

using TweenPtr = std::shared_ptr<Tween>;

/// Hands a tween to the current World's runner; the factories below call it.
void RegisterTween(const std::shared_ptr<Tween>& tween);
/// Tweens running in the current World (for diagnostics and benchmarks).
std::size_t ActiveTweenCount();

// --- factories: every one needs a live World, targets are held weakly ----------------------
/// World position.
TweenPtr DoMove(Transform& target, const Vec3& end, float duration);
TweenPtr DoMoveX(Transform& target, float end, float duration);
TweenPtr DoMoveY(Transform& target, float end, float duration);
TweenPtr DoMoveZ(Transform& target, float end, float duration);
/// Local position.
TweenPtr DoLocalMove(Transform& target, const Vec3& end, float duration);
TweenPtr DoLocalMoveX(Transform& target, float end, float duration);
TweenPtr DoLocalMoveY(Transform& target, float end, float duration);
TweenPtr DoLocalMoveZ(Transform& target, float end, float duration);
/// Local scale.
TweenPtr DoScale(Transform& target, const Vec3& end, float duration);
TweenPtr DoScaleX(Transform& target, float end, float duration);
TweenPtr DoScaleY(Transform& target, float end, float duration);
TweenPtr DoScaleZ(Transform& target, float end, float duration);
/// Euler degrees, world or local. Each angle turns the short way round (at most 180 degrees)
/// unless the tween is relative, where the offset is taken as given.
TweenPtr DoRotate(Transform& target, const Vec3& end_euler, float duration);
TweenPtr DoLocalRotate(Transform& target, const Vec3& end_euler, float duration);
/// A plain number from `from` to `to`; `on_value` receives every value.
TweenPtr DoFloat(float from, float to, float duration, std::function<void(float)> on_value);
/// Any float property; `owner` (may be null) stops the tween when it is destroyed.
TweenPtr DoGetterSetter(std::function<float()> getter, std::function<void(float)> setter,
                        float end, float duration, std::shared_ptr<Object> owner = nullptr);
/// A canvas group's alpha.
TweenPtr DoFade(CanvasGroup& target, float end, float duration);
/// Calls `fn` after `seconds` of scaled game time; kill the handle to cancel.
TweenPtr DelayedCall(float seconds, std::function<void()> fn);

}  // namespace torvo
