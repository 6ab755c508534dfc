// The tween kinds: one value tween over a getter and a setter, made for each target property.

#include <utility>

#include "torvo/core/transform.h"
#include "torvo/tween/tween.h"
#include "torvo/ui/canvas_group.h"

namespace torvo {
namespace {

template <class T>
class ValueTween final : public Tween {
 public:
  // `end` is kept as given and not yet compared with the current value, because SetRelative may
  // still change its meaning before the tween starts.
  ValueTween(std::weak_ptr<Object> target, bool has_target, std::function<T()> get,
             std::function<void(const T&)> set, T end, float duration, bool angles)
      : Tween(std::move(target), has_target, duration),
        get_(std::move(get)), set_(std::move(set)), end_(end), angles_(angles) {}

 protected:
  // Reads the start value when the tween begins, after its delay, so changes made to the property
  // while it waits are taken into account. Begin and Kill call this before the first Apply, which
  // depends on start_ and change_.
  void Capture() override {
    start_ = get_();
    // A relative end is itself the change: from 2 with end 5 the value finishes at 7, while an
    // absolute end gives a change of 3. This branch also bypasses DeltaAngle, so a relative
    // rotation of 360 keeps its full turn.
    if (relative_) {
      change_ = end_;
    } else if constexpr (std::is_same_v<T, Vec3>) {
      change_ = end_ - start_;
      // Plain subtraction from 350 to 10 degrees would give -340, nearly a full turn backwards, so
      // for angles DeltaAngle supplies the change on each axis instead.
      if (angles_)
        for (int i = 0; i < 3; ++i) change_[i] = DeltaAngle(start_[i], end_[i]);
    } else {
      change_ = end_ - start_;
    }
  }
  // k is eased progress and may lie outside 0..1, so the value can overshoot: with start 0, change
  // 10 and k = 1.1 the setter receives 11.
  void Apply(float k) override { set_(start_ + change_ * k); }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  // The final value, or the offset from the start when relative_ is set.
  T end_;
  T start_{};
  T change_{};
  bool angles_;
};

// Creates the tween and hands it to the current World's runner, so a World must exist. The runner
// shares ownership, and callers may drop the returned pointer without stopping the tween.
template <class T>
TweenPtr Make(std::weak_ptr<Object> target, bool has_target, std::function<T()> get,
              std::function<void(const T&)> set, T end, float duration, bool angles = false) {
  auto t = std::make_shared<ValueTween<T>>(std::move(target), has_target, std::move(get),
                                           std::move(set), end, duration, angles);
  // Registration stamps the current frame, and Advance skips that frame, so settings chained onto
  // the returned tween are in place before it first advances.
  RegisterTween(t);
  return t;
}

// The lambdas hold the transform raw: a tween only calls them after checking that its weakly
// held target is alive.
TweenPtr Vec(Transform& tr, Vec3 (*get)(Transform&), void (*set)(Transform&, const Vec3&),
             const Vec3& end, float duration, bool angles = false) {
  Transform* p = &tr;
  return Make<Vec3>(SharedFrom(p), true, [p, get] { return get(*p); },
                    [p, set](const Vec3& v) { set(*p, v); }, end, duration, angles);
}

// Tweens one component of a vector property as a float.
TweenPtr Axis(Transform& tr, Vec3 (*get)(Transform&), void (*set)(Transform&, const Vec3&), int axis,
              float end, float duration) {
  Transform* p = &tr;
  return Make<float>(SharedFrom(p), true, [p, get, axis] { return get(*p)[axis]; },
                     [p, get, set, axis](const float& v) {
                       // The vector is read again on each write so that only this component
                       // changes: (1, 2, 3) with axis 0 and v = 5 becomes (5, 2, 3). This lets an
                       // X and a Y tween run on the same transform together.
                       Vec3 now = get(*p);
                       now[axis] = v;
                       set(*p, now);
                     },
                     end, duration);
}

// These wrappers give the properties one signature, so Vec and Axis can take them as function
// pointers. A getter and setter passed together must address the same property, because the start
// read by one is written back through the other.
Vec3 GetPos(Transform& t) { return t.position(); }
void SetPos(Transform& t, const Vec3& v) { t.set_position(v); }
Vec3 GetLocal(Transform& t) { return t.local_position(); }
void SetLocal(Transform& t, const Vec3& v) { t.set_local_position(v); }
Vec3 GetScale(Transform& t) { return t.local_scale(); }
void SetScale(Transform& t, const Vec3& v) { t.set_local_scale(v); }
Vec3 GetEuler(Transform& t) { return t.euler_angles(); }
void SetEuler(Transform& t, const Vec3& v) { t.set_euler_angles(v); }
Vec3 GetLocalEuler(Transform& t) { return t.local_euler_angles(); }
void SetLocalEuler(Transform& t, const Vec3& v) { t.set_local_euler_angles(v); }

}  // namespace

TweenPtr DoMove(Transform& t, const Vec3& end, float d) { return Vec(t, GetPos, SetPos, end, d); }
TweenPtr DoMoveX(Transform& t, float end, float d) { return Axis(t, GetPos, SetPos, 0, end, d); }
TweenPtr DoMoveY(Transform& t, float end, float d) { return Axis(t, GetPos, SetPos, 1, end, d); }
TweenPtr DoMoveZ(Transform& t, float end, float d) { return Axis(t, GetPos, SetPos, 2, end, d); }
TweenPtr DoLocalMove(Transform& t, const Vec3& end, float d) { return Vec(t, GetLocal, SetLocal, end, d); }
TweenPtr DoLocalMoveX(Transform& t, float end, float d) { return Axis(t, GetLocal, SetLocal, 0, end, d); }
TweenPtr DoLocalMoveY(Transform& t, float end, float d) { return Axis(t, GetLocal, SetLocal, 1, end, d); }
TweenPtr DoLocalMoveZ(Transform& t, float end, float d) { return Axis(t, GetLocal, SetLocal, 2, end, d); }
TweenPtr DoScale(Transform& t, const Vec3& end, float d) { return Vec(t, GetScale, SetScale, end, d); }
TweenPtr DoScaleX(Transform& t, float end, float d) { return Axis(t, GetScale, SetScale, 0, end, d); }
TweenPtr DoScaleY(Transform& t, float end, float d) { return Axis(t, GetScale, SetScale, 1, end, d); }
TweenPtr DoScaleZ(Transform& t, float end, float d) { return Axis(t, GetScale, SetScale, 2, end, d); }
// The final `true` selects the DeltaAngle path for absolute ends.
TweenPtr DoRotate(Transform& t, const Vec3& end, float d) { return Vec(t, GetEuler, SetEuler, end, d, true); }
TweenPtr DoLocalRotate(Transform& t, const Vec3& end, float d) {
  return Vec(t, GetLocalEuler, SetLocalEuler, end, d, true);
}

TweenPtr DoFloat(float from, float to, float duration, std::function<void(float)> on_value) {
  // The getter, setter and update callback share this float, which lives as long as one of them
  // does. From 2 to 10, an eased progress of 0.5 stores 6, and on_value then receives it.
  auto value = std::make_shared<float>(from);
  auto t = Make<float>({}, false, [value] { return *value; }, [value](const float& v) { *value = v; },
                       to, duration);
  // The value callback is the tween's update callback, so OnUpdate replaces it.
  if (on_value) t->OnUpdate([value, fn = std::move(on_value)] { fn(*value); });
  return t;
}

TweenPtr DoGetterSetter(std::function<float()> getter, std::function<void(float)> setter, float end,
                        float duration, std::shared_ptr<Object> owner) {
  // Records whether an owner was given, since a missing owner and a destroyed one both lock to
  // null later. Without an owner the tween runs until it finishes or is killed; with one it stops
  // once the owner is gone, and it does not keep the owner alive.
  bool has_owner = owner != nullptr;
  return Make<float>(owner, has_owner, std::move(getter),
                     [setter = std::move(setter)](const float& v) { setter(v); }, end, duration);
}

// set_alpha clamps to 0..1, so an overshooting ease such as kOutBack is held at 1 when fading from
// 0 to 1.
TweenPtr DoFade(CanvasGroup& target, float end, float duration) {
  CanvasGroup* p = &target;
  return Make<float>(SharedFrom(p), true, [p] { return p->alpha(); },
                     [p](const float& v) { p->set_alpha(v); }, end, duration);
}

TweenPtr DelayedCall(float seconds, std::function<void()> fn) {
  auto t = Make<float>({}, false, [] { return 0.0f; }, [](const float&) {}, 0.0f, 0.0f);
  t->SetDelay(seconds).OnComplete(std::move(fn));
  return t;
}

}  // namespace torvo
