#pragma once
// PellButton: the game's button. Raises OnClick (then ignores clicks for _clickDelay seconds of
// game time), OnDoubleClick (the event system's click count 2) and, with _showDiverge, OnDelay
// when the diverge copy has finished; shrinks its target while pressed with _showPressed.
// Listeners receive the button. Staged work belongs to the button and stops when its object is
// switched off. The diverge copy lets pointer events through, so taps during its animation still
// reach the button.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/tween/tween.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/rect_transform.h"
#include "ui/press_scale.h"
#include "ui/ui_event.h"

namespace Pellwyn::UI {

class PellButton;
using PellButtonEvent = ListenerEvent<const std::shared_ptr<PellButton>&>;

class PellButton final : public torvo::Component,
                         public torvo::PointerClickHandler,
                         public torvo::PointerDownHandler,
                         public torvo::PointerUpHandler {
 public:
  const char* type_name() const override { return "PellButton"; }
  // Copied by its description (register_ui_components.cpp): a copy keeps the settings and gets
  // fresh events and state; a tween target inside the copied tree becomes the copy's.

  // --- settings -----------------------------------------------------------------------------
  /// False: clicks and presses are ignored entirely.
  bool isActive = true;
  /// Unset: the button's own rectangle transform (taken at start). A target destroyed later is
  /// no target: the button then neither shrinks nor diverges.
  torvo::Handle<torvo::RectTransform> _tweenTarget;
  bool _showPressed = false;
  torvo::Vec3 _pressed{0.9f, 0.9f, 0.9f};
  /// Seconds, for the shrink and for the return.
  float _pressedDuration = 0.2f;
  bool _showDiverge = false;
  torvo::Vec3 _diverge{1.15f, 1.4f, 1.1f};
  /// The copy animates for four times this many seconds.
  float _divergeDuration = 0.2f;
  /// Seconds of game time after a click during which clicks raise no OnClick.
  float _clickDelay = 0.5f;

  PellButtonEvent& OnClick() { return _onClick; }
  PellButtonEvent& OnDoubleClick() { return _onDoubleClick; }
  PellButtonEvent& OnDelay() { return _onDelay; }
  /// Empties all three events.
  void RemoveAllListeners();

  // --- engine hooks -----------------------------------------------------------------------
  void OnEnable() override;
  void OnStart() override { Start(); }
  void OnPointerClick(torvo::PointerEventData& e) override;
  void OnPointerDown(torvo::PointerEventData& /*e*/) override { Press(true); }
  void OnPointerUp(torvo::PointerEventData& /*e*/) override { Press(false); }

  /// The scale the target returns to (its local scale at start).
  const torvo::Vec3& mScale() const { return _mScale; }
  bool canClick() const { return _canClick; }

 private:
  void Start();
  void Press(bool pressed);
  void Return();
  void Diverge();
  torvo::Task ClickPause();
  torvo::Task DelayEvent(float seconds);

  PellButtonEvent _onClick;
  PellButtonEvent _onDoubleClick;
  PellButtonEvent _onDelay;
  torvo::Vec3 _mScale{1.0f, 1.0f, 1.0f};
  bool _mStarted = false;
  PressScale _press;
  bool _canClick = true;
};

}  // namespace Pellwyn::UI
