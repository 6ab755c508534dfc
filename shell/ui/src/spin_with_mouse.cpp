#include "ui/spin_with_mouse.h"

void SpinWithMouse::OnDrag(torvo::PointerEventData& e) {
  if (!Active) return;
  if (auto t = _target.Get())
    t->set_local_rotation(torvo::AngleAxis(e.delta.x * -0.5f * Speed, torvo::Vec3(0.0f, 1.0f, 0.0f)) *
                          t->local_rotation());
  // A copy: the scripts may replace the callback while it runs.
  if (auto fn = CallBack) fn(e.delta.x, e.delta.y);
}
