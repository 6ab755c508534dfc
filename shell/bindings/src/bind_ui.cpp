#include "bindings/bind_ui.h"

#include "ui/pell_button.h"
#include "ui/pellwyn_tools.h"
#include "ui/register_ui_components.h"
#include "ui/ui_button_scale.h"

namespace Pellwyn::UI {

void BindUi(torvo::lua::State& s) {
  using torvo::lua::ClassBinder;
  // The components' fields come from their descriptions; only events and operations follow.
  RegisterUiComponents();
  torvo::lua::BindComponents(s);
  // The events as the scripts use them: AddListener(fn), RemoveAllListeners(), Invoke(...).
  ClassBinder<PellButtonEvent>(s, "Pellwyn.UI.PellButtonEvent")
      .Function("AddListener", [](PellButtonEvent& e, std::function<void(std::shared_ptr<PellButton>)> fn) {
        if (fn) e.AddListener([fn = std::move(fn)](const std::shared_ptr<PellButton>& b) { fn(b); });
      })
      .Function("RemoveAllListeners", &PellButtonEvent::RemoveAllListeners)
      .Function("Invoke", [](PellButtonEvent& e, std::shared_ptr<PellButton> b) { e.Invoke(b); })
      .Property("Count", [](PellButtonEvent& e) { return static_cast<int>(e.GetListenerCount()); });
  ClassBinder<ButtonScaleDelayEvent>(s, "Pellwyn.UI.ButtonScaleDelayEvent")
      .Function("AddListener", [](ButtonScaleDelayEvent& e, std::function<void()> fn) { e.AddListener(std::move(fn)); })
      .Function("RemoveAllListeners", &ButtonScaleDelayEvent::RemoveAllListeners)
      .Function("Invoke", [](ButtonScaleDelayEvent& e) { e.Invoke(); });

  ClassBinder<PellButton>(s, "Pellwyn.UI.PellButton")
      .Property("onClick", [](PellButton& b) { return &b.OnClick(); })
      .Property("onDoubleClick", [](PellButton& b) { return &b.OnDoubleClick(); })
      .Property("onDelay", [](PellButton& b) { return &b.OnDelay(); })
      .Function("RemoveAllListeners", &PellButton::RemoveAllListeners);
  ClassBinder<UIButtonScale>(s, "Pellwyn.UI.UIButtonScale")
      .Property("onDelayClick", [](UIButtonScale& b) { return &b.onDelayClick(); });

  ClassBinder<PellwynTools>(s, "Pellwyn.UI.PellwynTools")
      .StaticFunction("AddChild", &PellwynTools::AddChild)
      .StaticFunction("Destroy", &PellwynTools::Destroy);
}

}  // namespace Pellwyn::UI
