/*
 * Scales a target to `pressed` and back, and on a click animates a copy whose completion invokes
 * _onDelayClick. A release returns the target at once if _press reports the pressed scale as
 * reached; otherwise the return waits for the press tween to complete.
 */
#include "ui/ui_button_scale.h"

#include "diverge.h"
#include "torvo/core/scene_object.h"
#include "ui/pellwyn_tools.h"

namespace Pellwyn::UI {

// Called before each use, but it acts once: a later run could record a half-tweened scale as the
// rest scale.
void UIButtonScale::Start() {
  if (_mStarted) return;
  _mStarted = true;
  if (!tweenTarget) tweenTarget = object()->transform_ptr();
  if (auto target = tweenTarget.Get()) _mScale = target->local_scale();
}

void UIButtonScale::Press(bool is_pressed) {
  if (!is_active_and_enabled() || !showPressed) return;
  Start();
  auto target = tweenTarget.Get();
  if (!target) return;
  if (!is_pressed) {
    if (_press.Up()) Return();
    return;
  }
  _press.Down(*target, pressed, pressedDuration, torvo::SharedFrom(this), [this] { Return(); });
}

void UIButtonScale::Return() {
  _press.Returned();
  if (auto target = tweenTarget.Get()) torvo::DoScale(*target, _mScale, pressedDuration);
}

void UIButtonScale::OnPointerClick(torvo::PointerEventData& /*e*/) {
  if (!showDiverge) return;
  Start();
  auto target = tweenTarget.Get();
  if (!target) return;
  // The copy loses its own UIButtonScale, so it does not act as a second button.
  auto made = detail::MakeDivergeCopy(
      target->object(),
      [](torvo::SceneObject& copy) { PellwynTools::Destroy(copy.GetComponent<UIButtonScale>()); }, diverge,
      divergeDuration * 4.0f);
  if (!made.scale) return;
  std::weak_ptr<UIButtonScale> self = torvo::SharedFrom(this);
  made.scale->OnComplete([self] {
    if (auto b = self.lock(); !torvo::IsNull(b)) b->_onDelayClick.Invoke();
  });
}

}  // namespace Pellwyn::UI
