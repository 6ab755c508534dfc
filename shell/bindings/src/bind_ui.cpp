/*
 * Makes the user interface usable from Lua: it registers the described components first and then
 * adds what descriptions do not carry, namely events, operations and static members. Events are
 * handed out as pointers to the object inside the widget, so a listener added by a script lands on
 * the widget itself. Script functions are wrapped in C++ lambdas that adapt the argument types.
 * The last part lets scripts feed pointer input into the event system, which reaches the same
 * widgets as a touch does.
 */
#include "bindings/bind_ui.h"

#include <utility>

#include "torvo/core/world.h"

#include "ui/pell_button.h"
#include "ui/pellwyn_tools.h"
#include "ui/register_ui_components.h"
#include "ui/ui_button_scale.h"
#include "ui/ui_event_listener.h"
#include "ui/widgets.h"
#include "ui/link_image_text.h"
#include "luahost/scene_behaviour.h"

namespace Pellwyn::UI {

void BindUi(torvo::lua::State& s) {
  using torvo::lua::ClassBinder;
  // The components' fields come from their descriptions; only events and operations follow.
  RegisterUiComponents();
  // SceneBehaviour belongs to the Lua host and not to the widgets, so it is registered separately.
  // It must come before the next line to be among the components bound there.
  SceneBehaviour::Register();
  // Placed after both registrations, so that their descriptions are known, and before the binders
  // below, which add to classes whose fields come from those descriptions.
  torvo::lua::BindComponents(s);
  // The events as the scripts use them: AddListener(fn), RemoveAllListeners(), Invoke(...).
  ClassBinder<PellButtonEvent>(s, "Pellwyn.UI.PellButtonEvent")
      .Function("AddListener", [](PellButtonEvent& e, std::function<void(std::shared_ptr<PellButton>)> fn) {
        // A nil function is ignored, because an empty one stored as a listener would throw once
        // the button fires. The inner lambda turns the event's const reference into the by-value
        // handle that the script function takes.
        if (fn) e.AddListener([fn = std::move(fn)](const std::shared_ptr<PellButton>& b) { fn(b); });
      })
      .Function("RemoveAllListeners", &PellButtonEvent::RemoveAllListeners)
      .Function("Invoke", [](PellButtonEvent& e, std::shared_ptr<PellButton> b) { e.Invoke(b); })
      .Property("Count", [](PellButtonEvent& e) { return static_cast<int>(e.GetListenerCount()); });
  ClassBinder<ButtonScaleDelayEvent>(s, "Pellwyn.UI.ButtonScaleDelayEvent")
      .Function("AddListener", [](ButtonScaleDelayEvent& e, std::function<void()> fn) { e.AddListener(std::move(fn)); })
      .Function("RemoveAllListeners", &ButtonScaleDelayEvent::RemoveAllListeners)
      .Function("Invoke", [](ButtonScaleDelayEvent& e) { e.Invoke(); });

  // The events under the names scripts use (OnClick, ...), read-write: assigning an event takes
  // over its listeners. The lower-case names stay for the scripts written against them.
  using Getter = PellButtonEvent& (PellButton::*)();
  // Builds the getter and setter for one of a button's events from a single member pointer, so the
  // three events share this code. With &PellButton::OnClick, (b.*get)() is simply b.OnClick().
  auto event = [](Getter get) {
    // The getter returns an address, so AddListener acts on the button's own event. The setter
    // assigns through the reference: the event object stays in place, and a pointer that a script
    // took earlier still refers to it.
    return std::pair{[get](PellButton& b) { return &(b.*get)(); },
                     [get](PellButton& b, const PellButtonEvent& e) { (b.*get)() = e; }};
  };
  const auto click = event(&PellButton::OnClick);
  const auto twice = event(&PellButton::OnDoubleClick);
  const auto delay = event(&PellButton::OnDelay);
  // OnClick and onClick share one getter, so a listener added under either name sits in the same
  // event. The lower-case names have no setter and cannot be assigned.
  ClassBinder<PellButton>(s, "Pellwyn.UI.PellButton")
      .Property("OnClick", click.first, click.second)
      .Property("OnDoubleClick", twice.first, twice.second)
      .Property("OnDelay", delay.first, delay.second)
      .Property("onClick", click.first)
      .Property("onDoubleClick", twice.first)
      .Property("onDelay", delay.first)
      .Function("RemoveAllListeners", &PellButton::RemoveAllListeners);
  // The event is returned by address, so scripts add listeners to the button's own event; no
  // setter is given, so it cannot be replaced as a whole.
  ClassBinder<UIButtonScale>(s, "Pellwyn.UI.UIButtonScale")
      .Property("onDelayClick", [](UIButtonScale& b) { return &b.onDelayClick(); })
      .Function("SetEnabled", &UIButtonScale::SetEnabled)
      .Property("Enabled", &UIButtonScale::Enabled);

  // What a listener's vector callbacks receive: a copy of the pointer's event data.
  ClassBinder<torvo::PointerEventData>(s, "Torvo.PointerEventData")
      .Field("pointerId", &torvo::PointerEventData::pointer_id)
      .Field("position", &torvo::PointerEventData::position)
      .Field("delta", &torvo::PointerEventData::delta)
      .Field("pressPosition", &torvo::PointerEventData::press_position)
      .Field("scrollDelta", &torvo::PointerEventData::scroll_delta)
      .Field("clickCount", &torvo::PointerEventData::click_count)
      .Field("dragging", &torvo::PointerEventData::dragging);
  // These are plain fields, unlike the events above: assigning a second handler to onClick
  // replaces the first. With no constructor bound, scripts obtain a listener through Get.
  ClassBinder<UIEventListener>(s, "UIEventListener")
      .StaticFunction("Get", &UIEventListener::Get)
      .Field("onClick", &UIEventListener::onClick)
      .Field("onDoubleClick", &UIEventListener::onDoubleClick)
      .Field("onDown", &UIEventListener::onDown)
      .Field("onEnter", &UIEventListener::onEnter)
      .Field("onExit", &UIEventListener::onExit)
      .Field("onUp", &UIEventListener::onUp)
      .Field("onSelect", &UIEventListener::onSelect)
      .Field("onUpdateSelect", &UIEventListener::onUpdateSelect)
      .Field("onDeSelect", &UIEventListener::onDeSelect)
      .Field("onDragStart", &UIEventListener::onDragStart)
      .Field("onDrag", &UIEventListener::onDrag)
      .Field("onDragEnd", &UIEventListener::onDragEnd)
      .Field("onDrop", &UIEventListener::onDrop)
      .Field("onScroll", &UIEventListener::onScroll)
      .Field("onMove", &UIEventListener::onMove);

  // The widgets' operations (their fields come from their descriptions).
  ClassBinder<OrderInLayer>(s, "OrderInLayer")
      .Function("SetIndex", &OrderInLayer::SetIndex)
      .Function("OnPanelChange", &OrderInLayer::OnPanelChange)
      .Enum("LayoutType", {{"Depth", 0}, {"Above", 1}, {"Below", 2}});
  ClassBinder<UIEffectOrderInLayer>(s, "UIEffectOrderInLayer").Property("sortingOrder", &UIEffectOrderInLayer::sortingOrder);
  ClassBinder<TextAnimation>(s, "TextAnimation")
      .Function("Play", &TextAnimation::Play)
      .Function("Stop", &TextAnimation::Stop);
  ClassBinder<SpinWithMouse>(s, "SpinWithMouse")
      .Function("SetTarget", &SpinWithMouse::SetTarget)
      .Field("CallBack", &SpinWithMouse::CallBack);
  // Log and IsScreenLog are static and need no instance, while AddContent and Fps work on a
  // particular FPS object.
  ClassBinder<FPS>(s, "FPS")
      .Function("AddContent", &FPS::AddContent)
      .StaticFunction("Log", &FPS::Log)
      .Field("Fps", &FPS::Fps)
      .StaticField("IsScreenLog", &FPS::IsScreenLog);
  // Scripts create and own a sticker, and have to drive it themselves. Update takes its step from
  // the current world's delta time, so it should run once a frame: at 0.02 seconds a frame, two
  // calls would advance it by 0.04.
  ClassBinder<Sticker>(s, "Sticker")
      .Constructor([] { return std::make_shared<Sticker>(); })
      .Function("SetConstFrameTime", &Sticker::SetConstFrameTime)
      .Property("IsConstFrameTime", &Sticker::IsConstFrameTime)
      .Function("AddImage", &Sticker::AddImage)
      .Function("AddFrame", &Sticker::AddFrame)
      .Function("Update", [](Sticker& k) { k.Update(torvo::World::Current().time().delta_time()); })
      .Function("Clear", &Sticker::Clear)
      .Property("currentFrame", &Sticker::currentFrame)
      .Property("currentTime", &Sticker::currentTime)
      .Property("length", &Sticker::length);

  ClassBinder<HrefClickEvent>(s, "LinkImageText.HrefClickEvent")
      .Function("AddListener", [](HrefClickEvent& e, std::function<void(std::string)> fn) {
        // Nil is ignored as for the button events, and the link target is copied into the string
        // that the script function receives.
        if (fn) e.AddListener([fn = std::move(fn)](const std::string& target) { fn(target); });
      })
      .Function("RemoveAllListeners", &HrefClickEvent::RemoveAllListeners)
      .Function("Invoke", [](HrefClickEvent& e, const std::string& target) { e.Invoke(target); });
  // onHrefClick belongs to one text, whereas LinkTexthEvent and ImageTexthEvent are static and
  // shared by all texts, so setting one affects every LinkImageText.
  ClassBinder<LinkImageText>(s, "LinkImageText")
      .Property("onHrefClick", [](LinkImageText& t) { return &t.onHrefClick(); },
                [](LinkImageText& t, const HrefClickEvent& e) { t.onHrefClick() = e; })
      .StaticField("LinkTexthEvent", &LinkImageText::LinkTexthEvent)
      .StaticField("ImageTexthEvent", &LinkImageText::ImageTexthEvent)
      .Function("RemoveListener", &LinkImageText::RemoveListener);

  // Pointer input from the scripts (a tour, a tutorial, a test), through the same ray casts and
  // events as a finger: screen pixels, origin bottom-left.
  ClassBinder<torvo::EventSystem>(s, "Torvo.EventSystem")
      .StaticProperty("current", []() -> std::shared_ptr<torvo::EventSystem> {
        // There may be no event system at this moment, so the result can be nil and scripts have
        // to test it before calling Click.
        torvo::EventSystem* e = torvo::EventSystem::current();
        // SharedFrom turns the raw pointer into a shared handle, so the script's reference takes
        // part in the ownership; it must not be given a null pointer, hence the test.
        return e ? torvo::SharedFrom(e) : nullptr;
      })
      .Function("Click", [](torvo::EventSystem& e, torvo::Vec2 at) { e.Click(at); })
      .Function("PointerDown", [](torvo::EventSystem& e, torvo::Vec2 at) { e.PointerDown(at); })
      .Function("PointerMove", [](torvo::EventSystem& e, torvo::Vec2 at) { e.PointerMove(at); })
      .Function("PointerUp", [](torvo::EventSystem& e, torvo::Vec2 at) { e.PointerUp(at); });

  // Both helpers are static, so scripts call them on the class itself.
  ClassBinder<PellwynTools>(s, "Pellwyn.UI.PellwynTools")
      .StaticFunction("AddChild", &PellwynTools::AddChild)
      .StaticFunction("Destroy", &PellwynTools::Destroy);
}

}  // namespace Pellwyn::UI
