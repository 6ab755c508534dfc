// UIEventListener: the callbacks as scripts assign them, and the passing on of presses, clicks
// and drags through stacked overlays to the element beneath.
#include <gtest/gtest.h>

#include <string>

#include "bindings/bind_ui.h"
#include "test_world.h"
#include "torvo/lua/lua.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/event_trigger.h"
#include "torvo/ui/graphic.h"
#include "ui/pell_button.h"
#include "ui/ui_event_listener.h"

namespace {

using torvo::EventKind;
using torvo::Vec2;

// An 800 x 600 screen with a canvas and an event system; every element fills the middle
// 100 x 100 pixels, so later ones lie on top of earlier ones.
class UIEventListenerTest : public torvo::testing::WorldTest {
 protected:
  UIEventListenerTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  }
  ~UIEventListenerTest() override { world_.reset(); }

  std::shared_ptr<torvo::SceneObject> Element(const std::string& name, const std::shared_ptr<torvo::SceneObject>& parent = nullptr) {
    auto o = world_->CreateObject(name, parent ? parent.get() : canvas_->object());
    o->AddComponent<torvo::Image>();
    made_.push_back(o);
    return o;
  }
  /// Destroys every element made so far.
  void Clear() {
    for (auto& o : made_)
      if (!torvo::IsNull(o)) world_->Destroy(o);
    made_.clear();
    heard_.clear();
    Step();
  }
  // A listener that counts what it hears into `heard` as "name:kind".
  std::shared_ptr<UIEventListener> Listener(const std::string& name, bool pass, bool pass_drag) {
    auto l = UIEventListener::Get(Element(name));
    l->IsPassEvent = pass;
    l->IsPassDragEvent = pass_drag;
    l->onClick = [this, name](const auto&) { heard_ += name + ":click "; };
    l->onDown = [this, name](const auto&, const auto&) { heard_ += name + ":down "; };
    l->onDrag = [this, name](const auto&, const auto&) { heard_ += name + ":drag "; };
    return l;
  }
  // Pressed in the middle, dragged right in two steps, released away from every element.
  void Drag() {
    events_->PointerDown(kCentre);
    events_->PointerMove(kCentre + Vec2(30.0f, 0.0f));
    events_->PointerMove(kCentre + Vec2(40.0f, 0.0f));
    events_->PointerUp(Vec2(10.0f, 10.0f));
  }

  static constexpr Vec2 kCentre{400.0f, 300.0f};
  std::shared_ptr<torvo::Canvas> canvas_;
  std::shared_ptr<torvo::EventSystem> events_;
  std::string heard_;
  std::vector<std::shared_ptr<torvo::SceneObject>> made_;
};

TEST_F(UIEventListenerTest, TwoPassingOverlaysOverAButtonWithItsLabelOnTopGiveOneClick) {
  // The button under test: a PellButton, and an element handling both submit and click (which
  // a click passed as submit and click would activate twice).
  for (const bool trigger : {false, true}) {
    SCOPED_TRACE(trigger ? "submit and click handler" : "PellButton");
    Clear();
    int activations = 0;
    auto button = Element("Button");
    if (trigger) {
      auto t = button->AddComponent<torvo::EventTrigger>();
      t->AddEntry(EventKind::kPointerClick, [&](torvo::BaseEventData&) { ++activations; });
      t->AddEntry(EventKind::kSubmit, [&](torvo::BaseEventData&) { ++activations; });
    } else {
      button->AddComponent<Pellwyn::UI::PellButton>()->OnClick().AddListener([&](const auto&) { ++activations; });
    }
    Element("Label", button);  // no handler of its own
    Listener("Lower", true, false);
    Listener("Upper", true, false);
    Step();
    events_->Click(kCentre);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(heard_, "Upper:down Upper:click ");
  }
}

TEST_F(UIEventListenerTest, StackedDragPassersDeliverToTheElementBelowOnce) {
  Listener("Below", false, false);
  Listener("Lower", false, true);
  Listener("Upper", false, true);
  Step();
  Drag();
  // Each drag step reaches the upper passer and, through it, only the element below both; the
  // last one, moved off every element by the release, has nothing beneath it to go to.
  EXPECT_EQ(heard_, "Upper:down Upper:drag Below:drag Upper:drag Below:drag Upper:drag ");
}

TEST_F(UIEventListenerTest, APasserThatDoesNotPassClicksStillReceivesThemPassedToIt) {
  Listener("Below", false, false);
  Listener("DragOnly", false, true);  // clicks are its own
  Listener("Top", true, false);
  Step();
  events_->Click(kCentre);
  EXPECT_EQ(heard_, "Top:down DragOnly:down Top:click DragOnly:click ");
}

TEST_F(UIEventListenerTest, ASilentListenerConsumesAndNothingBelowMeansNothingHappens) {
  int clicks = 0;
  Element("Button")->AddComponent<Pellwyn::UI::PellButton>()->OnClick().AddListener([&](const auto&) { ++clicks; });
  UIEventListener::Get(Element("Silent"));
  Step();
  events_->Click(kCentre);
  EXPECT_EQ(clicks, 0);
  // A lone passer with nothing beneath it passes to nobody.
  Clear();
  Listener("Alone", true, true);
  Step();
  events_->Click(kCentre);
  Drag();
  EXPECT_EQ(heard_, "Alone:down Alone:click Alone:down Alone:drag Alone:drag Alone:drag ");
}

TEST_F(UIEventListenerTest, ScriptsAssignEveryCallback) {
  auto element = Element("Panel");
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Pellwyn::UI::BindUi(lua);
  lua.SetGlobal("go", element);
  lua.Run(R"(
    heard = {}
    local l = Native.UIEventListener.Get(go)
    assert(Native.UIEventListener.Get(go) == l)
    local function void(name) return function(o) heard[#heard + 1] = name .. (o == go and "" or "?") end end
    local function vector(name)
      return function(o, e) heard[#heard + 1] = name .. (o == go and "" or "?") .. "@" .. math.floor(e.position.x) end
    end
    l.onEnter, l.onExit, l.onClick, l.onDoubleClick = void("enter"), void("exit"), void("click"), void("double")
    l.onDown, l.onUp, l.onDragStart, l.onDrag, l.onDragEnd = vector("down"), vector("up"), vector("start"), vector("drag"), vector("end")
    l.onScroll, l.onDrop = vector("scroll"), void("drop")
    l.onSelect, l.onUpdateSelect, l.onDeSelect, l.onMove = void("select"), void("update"), void("deselect"), void("move")
    l.IsPassEvent = false
    assert(l.IsPassDragEvent == false)
  )", "setup");
  Step();
  events_->PointerMove(kCentre);
  events_->Click(kCentre);
  events_->Click(kCentre);
  Drag();
  torvo::PointerEventData drop;
  drop.position = kCentre;
  torvo::ExecuteEvent(*element, EventKind::kDrop, drop);
  events_->Scroll(kCentre, Vec2(0.0f, 1.0f));
  events_->SetSelectedGameObject(element);
  Step();
  events_->SendMove(Vec2(1.0f, 0.0f));
  events_->SetSelectedGameObject(nullptr);
  events_->PointerMove(Vec2(10.0f, 10.0f));
  const std::string heard = lua.Eval<std::string>("return table.concat(heard, ' ')");
  EXPECT_EQ(heard,
            "enter down@400 up@400 click down@400 up@400 click double down@400 start@430 drag@430 drag@440 "
            "exit drag@10 up@10 end@10 drop enter scroll@400 select update move deselect exit");
}

}  // namespace
