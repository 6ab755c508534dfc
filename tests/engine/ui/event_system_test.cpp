/*
 * Feeds pointer positions into the event system and checks which objects receive which events, and
 * in what order. Images are laid out around the canvas centre, handler components on them append
 * to one shared list of strings, and each test compares that list with the full expected sequence,
 * so a missing, extra or misplaced event fails it. Ray casts are also checked directly, by the
 * names of the objects hit.
 */
#include <gtest/gtest.h>

#include "torvo/ui/event_trigger.h"
#include "ui_fixture.h"

namespace torvo {
namespace {

using Calls = std::vector<std::string>;

// Records every event it receives as "<object>:<kind>" (click events add the click count).
class Recorder : public Component,
                 public PointerDownHandler, public PointerUpHandler, public PointerClickHandler,
                 public PointerEnterHandler, public PointerExitHandler,
                 public BeginDragHandler, public DragHandler, public EndDragHandler, public DropHandler,
                 public SelectHandler, public DeselectHandler, public UpdateSelectedHandler {
 public:
  // The list belongs to the test and has to outlive the component, which keeps just the pointer.
  explicit Recorder(Calls* calls) : calls_(calls) {}
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData& e) override { Add("click" + std::to_string(e.click_count)); }
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnBeginDrag(PointerEventData&) override { Add("begindrag"); }
  void OnDrag(PointerEventData&) override { Add("drag"); }
  void OnEndDrag(PointerEventData&) override { Add("enddrag"); }
  void OnDrop(PointerEventData&) override { Add("drop"); }
  void OnSelect(BaseEventData&) override { Add("select"); }
  void OnDeselect(BaseEventData&) override { Add("deselect"); }
  void OnUpdateSelected(BaseEventData&) override { Add("updateselected"); }

 private:
  // Takes the name of the object the component sits on, so after bubbling the entry shows who
  // handled the event, not who was hit.
  void Add(const std::string& what) { calls_->push_back(object()->name() + ":" + what); }
  Calls* calls_;
};

// Only clicks, so that the other kinds bubble past it.
class ClickOnly : public Component, public PointerClickHandler {
 public:
  explicit ClickOnly(Calls* calls) : calls_(calls) {}
  void OnPointerClick(PointerEventData&) override { calls_->push_back(object()->name() + ":click"); }

 private:
  Calls* calls_;
};

// A button that goes to the next screen: the load destroys the event system delivering the click.
class LoadSceneOnClick : public Component, public PointerClickHandler {
 public:
  void OnPointerClick(PointerEventData&) override { world().LoadScene("Next"); }
};

class EventSystemTest : public testing::UiTest {
 protected:
  Calls calls_;
  // The members of this class are destroyed before the inherited ones, so calls_ would go before
  // world_. Dropping the world here keeps the list alive for handlers that may still write to it
  // during teardown.
  ~EventSystemTest() override { world_.reset(); }
  // Names of the graphics under a screen point, nearest first, in the order RaycastAll returns
  // them.
  std::vector<std::string> HitNames(Vec2 screen) {
    std::vector<std::string> names;
    for (const auto& h : events_->RaycastAll(screen)) names.push_back(h.object->name());
    return names;
  }
};

TEST_F(EventSystemTest, StackedGraphicsDeliverToTheNearest) {
  auto a = AddImage("a", nullptr, {0, 0}, {100, 100});
  auto b = AddImage("b", nullptr, {20, 0}, {100, 100});
  a->object()->AddComponent<ClickOnly>(&calls_);
  b->object()->AddComponent<ClickOnly>(&calls_);
  // A second canvas drawn later, though made earlier in the scene order, is hit first.
  auto top = world_->CreateObject("TopCanvas")->AddComponent<Canvas>();
  top->sorting_order = 5;
  AddImage("c", top->object(), {-40, 0}, {40, 40});
  // Along x, a covers -50 to 50, b -30 to 70 and c -60 to -20, so -25 lies on all three. The
  // higher sorting order puts c first; within one canvas the later sibling b comes before a.
  EXPECT_EQ(HitNames(Screen({-25, 0})), (std::vector<std::string>{"c", "b", "a"}));
  // At 30 only a and b overlap, and the event goes to b alone rather than to both.
  events_->Click(Screen({30, 0}));
  EXPECT_EQ(calls_, (Calls{"b:click"}));
  calls_.clear();
  events_->Click(Screen({-45, 0}));  // c is on top but has no handler: nothing bubbles to a
  EXPECT_TRUE(calls_.empty());
}

// Bubbling looks for a handler of the kind being delivered, so press and click can end at
// different objects. A click is sent only when the object that took the press is also the one that
// would take the click.
TEST_F(EventSystemTest, EventsBubbleToTheFirstObjectWithAHandler) {
  auto panel = AddImage("panel", nullptr, {0, 0}, {300, 300});
  panel->object()->AddComponent<Recorder>(&calls_);
  auto label = AddImage("label", panel->object(), {0, 0}, {50, 50});
  label->object()->AddComponent<ClickOnly>(&calls_);
  events_->Click(Screen({0, 0}));
  // The label takes clicks but not presses: the press bubbles to the panel, so no click.
  EXPECT_EQ(calls_, (Calls{"panel:enter", "panel:down", "panel:up"}));
  calls_.clear();
  // A second passes so that the next click counts as a first one. The pointer has stayed inside
  // the panel, so no second enter is expected.
  Step(1, 1.0);
  events_->Click(Screen({100, 100}));  // outside the label: the panel is pressed and clicked
  EXPECT_EQ(calls_, (Calls{"panel:down", "panel:up", "panel:click1"}));
}

// Each case stacks top over below and switches top off for rays in one way; the click must then
// reach below. Parenting top to its own wrap object lets the second case put a group above top
// without also covering below.
TEST_F(EventSystemTest, GraphicsThatDoNotTakeRaysLetThemThrough) {
  struct Case {
    const char* what;
    void (*setup)(Image& top);
  };
  const Case cases[] = {
      {"group blocks nothing", [](Image& top) { top.object()->AddComponent<CanvasGroup>()->blocks_raycasts = false; }},
      {"group above blocks nothing", [](Image& top) {
         top.object()->parent()->AddComponent<CanvasGroup>()->blocks_raycasts = false;
       }},
      {"raycast target off", [](Image& top) { top.raycast_target = false; }},
      {"disabled", [](Image& top) { top.set_enabled(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls_.clear();
    auto holder = world_->CreateObject("holder", canvas_->object());
    RectTransform::Ensure(*holder);
    auto below = AddImage("below", holder.get(), {0, 0}, {100, 100});
    auto wrap = world_->CreateObject("wrap", holder.get());
    RectTransform::Ensure(*wrap);
    auto top = AddImage("top", wrap.get(), {0, 0}, {100, 100});
    below->object()->AddComponent<ClickOnly>(&calls_);
    top->object()->AddComponent<ClickOnly>(&calls_);
    c.setup(*top);
    events_->Click(Screen({0, 0}));
    EXPECT_EQ(calls_, (Calls{"below:click"}));
    // Objects left over from one case would still be hit in the next, and in the check after the
    // loop, which expects a single name.
    world_->DestroyImmediate(holder);
  }
  // A group that ignores its parents blocks again.
  auto holder = world_->CreateObject("holder", canvas_->object());
  RectTransform::Ensure(*holder);
  holder->AddComponent<CanvasGroup>()->blocks_raycasts = false;
  auto only = AddImage("only", holder.get(), {0, 0}, {100, 100});
  // The holder's group alone would let the ray through. This inner group cuts that inheritance,
  // and its own blocking is left at the default.
  only->object()->AddComponent<CanvasGroup>()->ignore_parent_groups = true;
  EXPECT_EQ(HitNames(Screen({0, 0})), (std::vector<std::string>{"only"}));
}

// The viewport spans -50 to 50 and its content -200 to 200, so (80, 0) is on the content but
// outside the mask and hits nothing. With the viewport's own raycast target off, the content is
// the one name to expect.
TEST_F(EventSystemTest, MaskClipsRayCasts) {
  auto viewport = AddImage("viewport", nullptr, {0, 0}, {100, 100});
  viewport->raycast_target = false;
  viewport->object()->AddComponent<RectMask2D>();
  auto content = AddImage("content", viewport->object(), {0, 0}, {400, 400});
  EXPECT_EQ(HitNames(Screen({40, 40})), (std::vector<std::string>{"content"}));
  EXPECT_TRUE(HitNames(Screen({80, 0})).empty());
  Rect clip;
  ASSERT_TRUE(content->GetClipRect(&clip));
  EXPECT_EQ(clip, (Rect{-50, -50, 100, 100}));
  content->rect_transform().set_anchored_position({200, 0});
  EXPECT_FALSE(content->culled());  // still overlaps the viewport's right half
  // At 300 the content spans 100 to 500 and has left the mask; at 200 it spanned 0 to 400 and
  // still shared 0 to 50 with it.
  content->rect_transform().set_anchored_position({300, 0});
  EXPECT_TRUE(content->culled());
}

TEST_F(EventSystemTest, DoubleClickNeedsTheSameObjectWithinTheInterval) {
  auto a = AddImage("a", nullptr, {-100, 0}, {100, 100});
  auto b = AddImage("b", nullptr, {100, 0}, {100, 100});
  a->object()->AddComponent<ClickOnly>(&calls_);
  b->object()->AddComponent<ClickOnly>(&calls_);
  // Taken by reference, so each click below reads the count the event system has just updated.
  auto& data = events_->pointer();
  std::vector<int> counts;
  auto click = [&](Vec2 at, double wait) {
    if (wait > 0.0) Step(1, wait);
    events_->Click(Screen(at));
    counts.push_back(data.click_count);
  };
  click({-100, 0}, 0.0);
  click({-100, 0}, 0.2);   // double
  click({-100, 0}, 0.2);   // triple
  click({-100, 0}, 0.31);  // too late
  click({100, 0}, 0.1);    // another object
  // Only 0.2 s have passed since the last click on a, short enough for a double click, but the
  // click on b in between has started the count anew.
  click({-100, 0}, 0.1);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1, 1}));
}

// Once a drag has begun, the pressed object keeps receiving drag, up and enddrag even though the
// pointer is over another one. The object under the pointer gets the drop.
TEST_F(EventSystemTest, DragBeginsPastTheThresholdAndDropsOnTheTarget) {
  auto source = AddImage("source", nullptr, {-100, 0}, {100, 100});
  auto target = AddImage("target", nullptr, {100, 0}, {100, 100});
  source->object()->AddComponent<Recorder>(&calls_);
  target->object()->AddComponent<Recorder>(&calls_);
  events_->PointerDown(Screen({-100, 0}));
  events_->PointerMove(Screen({-95, 0}));  // under the threshold
  // This single move crosses the threshold and leaves the source, so it yields exit, enter,
  // begindrag and the first drag together, in that order.
  events_->PointerMove(Screen({100, 0}));
  events_->PointerUp(Screen({100, 0}));
  EXPECT_EQ(calls_, (Calls{"source:enter", "source:down", "source:exit", "target:enter", "source:begindrag",
                           "source:drag", "source:up", "target:drop", "source:enddrag"}));
}

// A drag stays a drag after the pointer returns: at 5 the distance is below the threshold again,
// yet the release sends no click. The pad also receives its own drop, being the object under the
// pointer.
TEST_F(EventSystemTest, ADragReleasedOverThePressedObjectIsNoClick) {
  auto pad = AddImage("pad", nullptr, {0, 0}, {200, 200});
  pad->object()->AddComponent<Recorder>(&calls_);
  events_->PointerDown(Screen({0, 0}));
  events_->PointerMove(Screen({40, 0}));  // past the threshold, still over the pad
  events_->PointerMove(Screen({5, 0}));   // and back near where it began
  events_->PointerUp(Screen({5, 0}));
  EXPECT_EQ(calls_, (Calls{"pad:enter", "pad:down", "pad:begindrag", "pad:drag", "pad:drag", "pad:up", "pad:drop",
                           "pad:enddrag"}));
  calls_.clear();
  Step(20);  // past the double-click interval
  events_->PointerDown(Screen({0, 0}));  // a press that stays under the threshold still clicks
  events_->PointerMove(Screen({4, 0}));
  events_->PointerUp(Screen({4, 0}));
  EXPECT_EQ(calls_, (Calls{"pad:down", "pad:up", "pad:click1"}));
}

// Changing the selection tells the old object and the new one, and each frame in between sends
// updateselected to the one selected. Nothing is recorded for b because it has no Recorder.
TEST_F(EventSystemTest, SelectionAndDirectDelivery) {
  auto a = AddImage("a", nullptr, {-100, 0}, {100, 100});
  auto b = AddImage("b", nullptr, {100, 0}, {100, 100});
  a->object()->AddComponent<Recorder>(&calls_);
  events_->SetSelectedGameObject(SharedFrom(a->object()));
  Step();
  events_->SetSelectedGameObject(SharedFrom(b->object()));
  EXPECT_EQ(calls_, (Calls{"a:select", "a:updateselected", "a:deselect"}));

  calls_.clear();
  PointerEventData pointer;
  EXPECT_TRUE(ExecuteEvent(*a->object(), EventKind::kPointerClick, pointer));
  EXPECT_FALSE(ExecuteEvent(*b->object(), EventKind::kPointerClick, pointer));  // no handler; no bubbling
  BaseEventData plain;
  // A pointer kind passes its data to handlers as PointerEventData, so plain data is refused with
  // a logged error before any handler runs. The calls compared below therefore hold no "a:down".
  EXPECT_FALSE(ExecuteEvent(*a->object(), EventKind::kPointerDown, plain));
  EXPECT_TRUE(log_.Contains("PointerDown needs pointer event data"));
  // The pointer data was made by hand and no click was counted in it, hence the zero.
  EXPECT_EQ(calls_, (Calls{"a:click0"}));
}

TEST_F(EventSystemTest, TriggerRunsTheEntriesOfTheKindDelivered) {
  auto a = AddImage("a", nullptr, {100, 50}, {100, 100});
  auto trigger = a->object()->AddComponent<EventTrigger>();
  trigger->AddEntry(EventKind::kPointerClick, [&](BaseEventData& e) {
    // The cast relies on clicks being delivered with pointer data. Screen measures from the centre
    // of the 800 pixel wide screen, so 110 becomes 400 + 110 = 510.
    calls_.push_back("click@" + std::to_string(static_cast<int>(static_cast<PointerEventData&>(e).position.x)));
  });
  trigger->AddEntry(EventKind::kPointerDown, [&](BaseEventData&) { calls_.push_back("down"); });
  events_->Click(Screen({110, 50}));
  EXPECT_EQ(calls_, (Calls{"down", "click@510"}));
  Vec2 local;
  ASSERT_TRUE(a->rect_transform().ScreenPointToLocalPoint(Screen({110, 40}), &local));
  // Local points count from the image's centre at (100, 50), so (110, 40) becomes (10, -10).
  EXPECT_EQ(local, Vec2(10, -10));
}

// The click handler loads another scene while Click is still running. With the fixture's
// references dropped, nothing in the test keeps the event system or the canvas alive, so the load
// can really destroy them in the middle of the delivery.
TEST_F(EventSystemTest, HandlerMayDestroyTheSystemDeliveringItsEvent) {
  AddImage("button", nullptr, {0, 0}, {100, 100})->object()->AddComponent<LoadSceneOnClick>();
  // Good for the one call below; after Click returns, the object it points to is gone and must not
  // be touched.
  EventSystem* events = events_.get();
  events_.reset();  // the scene holds the last reference, as in the game
  canvas_.reset();
  events->Click(Screen({0, 0}));
  EXPECT_EQ(EventSystem::current(), nullptr);
}

}  // namespace
}  // namespace torvo
