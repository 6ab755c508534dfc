#include "ui/tween_scale.h"

#include "torvo/core/scene_object.h"

// Each completion starts the other tween; the chain holds the component weakly, so it ends with
// the component as well as with the object.
void TweenScale::Grow() {
  std::weak_ptr<TweenScale> self = torvo::SharedFrom(this);
  _tween = torvo::DoScale(transform(), torvo::Vec3(1.0f, 1.0f, 1.0f), kSeconds);
  _tween->OnComplete([self] {
    if (auto me = self.lock(); !torvo::IsNull(me)) me->Shrink();
  });
}

void TweenScale::Shrink() {
  std::weak_ptr<TweenScale> self = torvo::SharedFrom(this);
  _tween = torvo::DoScale(transform(), torvo::Vec3(0.5f, 0.5f, 1.0f), kSeconds);
  _tween->OnComplete([self] {
    if (auto me = self.lock(); !torvo::IsNull(me)) me->Grow();
  });
}

void TweenScale::OnDestroy() {
  if (_tween) _tween->Kill();
}
