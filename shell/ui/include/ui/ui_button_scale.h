#pragma once
// UIButtonScale: the press and diverge feedback of PellButton for elements whose click is
// handled elsewhere; onDelayClick is raised when the diverge copy has finished growing.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/tween/tween.h"
#include "torvo/ui/event_system.h"
#include "ui/press_scale.h"
#include "ui/ui_event.h"

namespace Pellwyn::UI {

using ButtonScaleDelayEvent = ListenerEvent<>;

class UIButtonScale final : public torvo::Component,
                            public torvo::PointerClickHandler,
                            public torvo::PointerDownHandler,
                            public torvo::PointerUpHandler {
 public:
  const char* type_name() const override { return "UIButtonScale"; }
  // Copied by its description (register_ui_components.cpp), like PellButton.

  /// Unset: the component's own transform (taken at start). A target destroyed later is no
  /// target: nothing shrinks or diverges.
  torvo::Handle<torvo::Transform> tweenTarget;
  bool showPressed = false;
  torvo::Vec3 pressed{0.97f, 0.97f, 0.97f};
  float pressedDuration = 0.2f;
  bool showDiverge = false;
  torvo::Vec3 diverge{1.15f, 1.4f, 1.1f};
  /// The copy animates for four times this many seconds.
  float divergeDuration = 0.2f;

  ButtonScaleDelayEvent& onDelayClick() { return _onDelayClick; }
  /// A flag for the scripts; the component itself never reads it.
  void SetEnabled(bool value) { _enabled = value; }
  bool Enabled() const { return _enabled; }

  void OnStart() override { Start(); }
  void OnPointerClick(torvo::PointerEventData& e) override;
  void OnPointerDown(torvo::PointerEventData& /*e*/) override { Press(true); }
  void OnPointerUp(torvo::PointerEventData& /*e*/) override { Press(false); }

 private:
  void Start();
  void Press(bool is_pressed);
  void Return();

  ButtonScaleDelayEvent _onDelayClick;
  torvo::Vec3 _mScale{1.0f, 1.0f, 1.0f};
  bool _mStarted = false;
  PressScale _press;
  bool _enabled = false;
};

}  // namespace Pellwyn::UI
