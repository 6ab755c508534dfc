/*
 * Registers the button events, the two button components and the object helpers with the Lua
 * state, under their Pellwyn.UI names. The event classes are bound before the components whose
 * properties hand them out. Those properties return the address of the event held by the
 * component, so a listener added from a script lands on the button's own event and not on a copy.
 */
#include "ui/bind_ui.h"

#include "ui/pell_button.h"
#include "ui/pellwyn_tools.h"
#include "ui/ui_button_scale.h"

namespace Pellwyn::UI {

void BindUi(torvo::lua::State& s) {
  using torvo::lua::ClassBinder;
  // The events as the scripts use them: AddListener(fn), RemoveAllListeners(), Invoke(...).
  ClassBinder<PellButtonEvent>(s, "Pellwyn.UI.PellButtonEvent")
      .Function("AddListener", [](PellButtonEvent& e, std::function<void(std::shared_ptr<PellButton>)> fn) {
        // An empty function is dropped here because the wrapping lambda would hide the emptiness:
        // the event would hold a callable listener that throws std::bad_function_call on Invoke.
        // The wrapper also turns the event's const reference into the by-value shared pointer that
        // the script function takes.
        if (fn) e.AddListener([fn = std::move(fn)](const std::shared_ptr<PellButton>& b) { fn(b); });
      })
      .Function("RemoveAllListeners", &PellButtonEvent::RemoveAllListeners)
      .Function("Invoke", [](PellButtonEvent& e, std::shared_ptr<PellButton> b) { e.Invoke(b); })
      .Property("Count", [](PellButtonEvent& e) { return static_cast<int>(e.GetListenerCount()); });
  // These listeners take no argument, so the script function is passed on as it is, without a
  // wrapper.
  ClassBinder<ButtonScaleDelayEvent>(s, "Pellwyn.UI.ButtonScaleDelayEvent")
      .Function("AddListener", [](ButtonScaleDelayEvent& e, std::function<void()> fn) { e.AddListener(std::move(fn)); })
      .Function("RemoveAllListeners", &ButtonScaleDelayEvent::RemoveAllListeners)
      .Function("Invoke", [](ButtonScaleDelayEvent& e) { e.Invoke(); });

  ClassBinder<PellButton>(s, "Pellwyn.UI.PellButton")
      .Base<torvo::Component>()
      .Field("isActive", &PellButton::isActive)
      .Field("_showPressed", &PellButton::_showPressed)
      .Field("_pressed", &PellButton::_pressed)
      .Field("_pressedDuration", &PellButton::_pressedDuration)
      .Field("_showDiverge", &PellButton::_showDiverge)
      .Field("_diverge", &PellButton::_diverge)
      .Field("_divergeDuration", &PellButton::_divergeDuration)
      .Field("_clickDelay", &PellButton::_clickDelay)
      .Property("onClick", [](PellButton& b) { return &b.OnClick(); })
      .Property("onDoubleClick", [](PellButton& b) { return &b.OnDoubleClick(); })
      .Property("onDelay", [](PellButton& b) { return &b.OnDelay(); })
      .Function("RemoveAllListeners", &PellButton::RemoveAllListeners);
  torvo::lua::RegisterComponent<PellButton>(s);

  // The fields are read and written directly, while "enabled" goes through Enabled and SetEnabled,
  // so a write from a script runs the component's own switching code.
  ClassBinder<UIButtonScale>(s, "Pellwyn.UI.UIButtonScale")
      .Base<torvo::Component>()
      .Field("showPressed", &UIButtonScale::showPressed)
      .Field("pressed", &UIButtonScale::pressed)
      .Field("pressedDuration", &UIButtonScale::pressedDuration)
      .Field("showDiverge", &UIButtonScale::showDiverge)
      .Field("diverge", &UIButtonScale::diverge)
      .Field("divergeDuration", &UIButtonScale::divergeDuration)
      .Property("onDelayClick", [](UIButtonScale& b) { return &b.onDelayClick(); })
      .Property("enabled", &UIButtonScale::Enabled, &UIButtonScale::SetEnabled);
  torvo::lua::RegisterComponent<UIButtonScale>(s);

  ClassBinder<PellwynTools>(s, "Pellwyn.UI.PellwynTools")
      .StaticFunction("AddChild", &PellwynTools::AddChild)
      .StaticFunction("Destroy", &PellwynTools::Destroy);
}

}  // namespace Pellwyn::UI
