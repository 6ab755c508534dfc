/*
 * Runs a button's press scaling, its click events and the fading copy thrown off on a click. Press
 * shrinks or grows the target and Return brings it back to the scale that Start recorded.
 * OnPointerClick starts timed tasks: ClickPause invokes onClick and then blocks it for
 * _clickDelay, and DelayEvent invokes onDelay when the copy's time is over.
 */
#include "ui/pell_button.h"

#include "diverge.h"
#include "torvo/core/scene_object.h"
#include "ui/pellwyn_tools.h"

namespace Pellwyn::UI {

void PellButton::RemoveAllListeners() {
  _onClick.RemoveAllListeners();
  _onDoubleClick.RemoveAllListeners();
  _onDelay.RemoveAllListeners();
}

// A click pause cut short by switching the button off must not leave it dead.
void PellButton::OnEnable() { _canClick = true; }

// Records the resting scale once. Press calls this before its first tween, because a scale read in
// the middle of a press would become the size Return goes back to.
void PellButton::Start() {
  if (_mStarted) return;
  _mStarted = true;
  if (!_tweenTarget) _tweenTarget = torvo::RectTransform::Ensure(*object());
  if (auto target = _tweenTarget.Get()) _mScale = target->transform().local_scale();
}

void PellButton::Press(bool pressed) {
  if (!is_active_and_enabled() || !_showPressed || !isActive) return;
  Start();
  auto target = _tweenTarget.Get();
  if (!target) return;
  if (!pressed) {
    // Return runs here if Up() asks for it; otherwise it is left to the callback given to Down.
    if (_press.Up()) Return();
    return;
  }
  _press.Down(target->transform(), _pressed, _pressedDuration, torvo::SharedFrom(this), [this] { Return(); });
}

void PellButton::Return() {
  _press.Returned();
  if (auto target = _tweenTarget.Get()) torvo::DoScale(target->transform(), _mScale, _pressedDuration);
}

void PellButton::OnPointerClick(torvo::PointerEventData& e) {
  if (!isActive) return;
  Start();
  auto self = torvo::SharedFrom(this);
  if (_showDiverge) Diverge();
  if (_canClick) StartTask(ClickPause());
  // A double click is not held back by the click pause. The strong reference in self keeps the
  // memory valid for this check in case the button has been destroyed meanwhile.
  if (e.click_count == 2 && !torvo::IsNull(self)) _onDoubleClick.Invoke(self);
}

void PellButton::Diverge() {
  auto target = _tweenTarget.Get();
  if (!target) return;
  // The copy lives four times _divergeDuration, so 0.2 gives 0.8 s, and onDelay waits equally
  // long. Without a target there is neither a copy nor an onDelay.
  const float seconds = _divergeDuration * 4.0f;
  detail::MakeDivergeCopy(
      *target->object(),
      [](torvo::SceneObject& copy) { PellwynTools::Destroy(copy.GetComponent<PellButton>()); }, _diverge,
      seconds);
  StartTask(DelayEvent(seconds));
}

torvo::Task PellButton::ClickPause() {
  // Cleared before the listeners run, so a click they raise themselves cannot invoke onClick
  // again.
  _canClick = false;
  _onClick.Invoke(torvo::SharedFrom(this));
  co_await torvo::WaitSeconds{_clickDelay};
  _canClick = true;
}

torvo::Task PellButton::DelayEvent(float seconds) {
  co_await torvo::WaitSeconds{seconds};
  _onDelay.Invoke(torvo::SharedFrom(this));
}

}  // namespace Pellwyn::UI
