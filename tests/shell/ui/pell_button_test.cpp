/*
 * Drives PellButton, UIButtonScale and PellwynTools in a small simulated world, with taps injected
 * through the event system and time advanced frame by frame. The fixture's listeners turn the
 * button's three events into counters, and the tests compare these with the scale, the canvas's
 * children and the copies made. Timing matters throughout: tweens, click pauses and deferred
 * destruction take effect only as frames are stepped, so the place of each wait between two taps
 * is part of what is tested. The later tests cover destroying and copying object trees, including
 * where a copied button's tween target points.
 */
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "ui/pell_button.h"
#include "ui/pellwyn_tools.h"
#include "ui/register_ui_components.h"
#include "ui/ui_button_scale.h"

namespace Pellwyn::UI {
namespace {

using torvo::Vec2;
using torvo::Vec3;

// An 800 x 600 screen with one canvas, an event system and a 100 x 100 button in the middle.
class PellButtonTest : public torvo::testing::WorldTest {
 protected:
  // Image and PellButton sit on the same object, so the image gives the pointer something to hit
  // and the button handles the event. The closing step runs one frame before a test sends its
  // first tap.
  PellButtonTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
    button_object_ = world_->CreateObject("Button", canvas_->object());
    button_object_->AddComponent<torvo::Image>();
    button_ = button_object_->AddComponent<PellButton>();
    // The event hands over the button itself, so one listener could serve several buttons; the
    // check pins that it is the very same shared pointer target.
    button_->OnClick().AddListener([this](const std::shared_ptr<PellButton>& b) {
      EXPECT_EQ(b, button_);
      ++clicks_;
    });
    button_->OnDoubleClick().AddListener([this](const std::shared_ptr<PellButton>&) { ++doubles_; });
    button_->OnDelay().AddListener([this](const std::shared_ptr<PellButton>&) { ++delays_; });
    Step();
  }
  // The world belongs to the base class, which is destroyed after this class's members. Resetting
  // it here lets teardown run while the counters captured through `this` still exist.
  ~PellButtonTest() override { world_.reset(); }

  // Middle of the 800 x 600 screen. The unmoved button covers x 350 to 450, so a tap 200 units to
  // the right, at x 600, misses it.
  static constexpr Vec2 kCentre{400.0f, 300.0f};
  float ScaleX() const { return button_object_->transform().local_scale().x; }
  /// Steps in frames of 1/100 s.
  void Wait(double seconds) { Step(static_cast<int>(seconds * 100.0 + 0.5), 0.01); }

  std::shared_ptr<torvo::Canvas> canvas_;
  std::shared_ptr<torvo::EventSystem> events_;
  std::shared_ptr<torvo::SceneObject> button_object_;
  std::shared_ptr<PellButton> button_;
  int clicks_ = 0, doubles_ = 0, delays_ = 0;
};

// The click pause and the double-click window run independently from the first click. The rows
// combine a pause of 0.1 or 0.5 s with a second tap after 0.3 or 0.4 s, which places the end of
// the double-click window between those two gaps.
TEST_F(PellButtonTest, ClickPauseAndDoubleClick) {
  struct Case {
    float click_delay;
    double gap;
    int clicks, doubles;
  };
  const Case cases[] = {
      {0.5f, 0.3, 1, 1},  // second click is a double click inside the pause: only OnDoubleClick
      {0.1f, 0.3, 2, 1},  // the pause is over: both
      {0.5f, 0.4, 1, 0},  // too slow for a double click and still paused: nothing
      {0.1f, 0.4, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.click_delay) + " " + std::to_string(c.gap));
    // The button is shared by all rows, so the counts start again for each one.
    clicks_ = doubles_ = 0;
    button_->_clickDelay = c.click_delay;
    events_->Click(kCentre);
    Wait(c.gap);
    events_->Click(kCentre);
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_EQ(doubles_, c.doubles);
    Wait(1.0);  // let the pause and the double-click window run out
  }
  EXPECT_EQ(delays_, 0);  // no diverge, no OnDelay
}

// The pause belongs to the active period of the object: going inactive clears it rather than
// freezing it.
TEST_F(PellButtonTest, SwitchingOffEndsTheClickPause) {
  events_->Click(kCentre);
  EXPECT_FALSE(button_->canClick());
  button_object_->SetActive(false);
  button_object_->SetActive(true);
  EXPECT_TRUE(button_->canClick());
  // Half a second is past the double-click window, so the second tap counts as an ordinary click
  // and the total is 2.
  Wait(0.5);
  events_->Click(kCentre);
  EXPECT_EQ(clicks_, 2);
}

TEST_F(PellButtonTest, EarlyReleaseStillShrinksFullyThenReturns) {
  button_->_showPressed = true;
  events_->PointerDown(kCentre);
  Wait(0.1);
  events_->PointerUp(kCentre);
  // Halfway down: strictly between full size and the pressed size of 0.9, so the release really
  // comes during the shrink.
  float mid = ScaleX();
  EXPECT_LT(mid, 1.0f);
  EXPECT_GT(mid, 0.9f);
  Wait(0.05);
  EXPECT_LT(ScaleX(), mid);  // still shrinking after the release
  Wait(0.05);
  EXPECT_FLOAT_EQ(ScaleX(), 0.9f);
  Wait(0.1);
  EXPECT_GT(ScaleX(), 0.9f);
  Wait(0.15);
  EXPECT_FLOAT_EQ(ScaleX(), 1.0f);
  // The scale that the button remembers as its resting size must not have picked up a value from
  // the middle of the tween.
  EXPECT_EQ(button_->mScale(), Vec3(1.0f));
}

// Both visual effects are switched on, so that isActive alone has to hold back the events, the
// shrink and the diverge copy.
TEST_F(PellButtonTest, InactiveButtonRaisesNothingAndDoesNotMove) {
  button_->_showPressed = true;
  button_->_showDiverge = true;
  button_->isActive = false;
  events_->PointerDown(kCentre);
  Wait(0.3);
  events_->PointerUp(kCentre);
  events_->Click(kCentre);
  Wait(0.1);
  // Comes 0.1 s after the previous tap, close enough to be a double click on an active button; the
  // following second leaves room for a delayed event to show up.
  events_->Click(kCentre);
  Wait(1.0);
  EXPECT_EQ(clicks_ + doubles_ + delays_, 0);
  EXPECT_EQ(ScaleX(), 1.0f);
  EXPECT_EQ(canvas_->object()->children().size(), 1u);  // no diverge copy
}

// The tween target is a reference, never an owner: once destroyed it is freed and reads as
// none. Before the start that means the component's own transform; after it, nothing moves.
TEST_F(PellButtonTest, DestroyedTweenTargetIsFreedAndReadsAsNone) {
  struct Case {
    const char* name;
    bool pell_button;  // else UIButtonScale
    bool started;      // the target goes after the component's start
  };
  const Case cases[] = {
      {"PellButton before start", true, false},
      {"PellButton after start", true, true},
      {"UIButtonScale before start", false, false},
      {"UIButtonScale after start", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = world_->CreateObject("Holder", canvas_->object());
    holder->AddComponent<torvo::Image>();
    torvo::RectTransform::Of(*holder)->set_anchored_position({200, 0});
    auto target = world_->CreateObject("Target", canvas_->object());
    // Watches the target without owning it, so it expires only if neither the component nor the
    // world still holds the target.
    std::weak_ptr<torvo::Object> target_part;
    if (c.pell_button) {
      auto button = holder->AddComponent<PellButton>();
      // The strong pointer lives only inside this block. Held any longer, it would keep the target
      // alive and make the expiry check fail.
      auto rect = torvo::RectTransform::Ensure(*target);
      button->_tweenTarget = rect;
      button->_showPressed = true;
      target_part = rect;
    } else {
      auto scale = holder->AddComponent<UIButtonScale>();
      scale->tweenTarget = target->transform_ptr();
      scale->showPressed = true;
      target_part = target->transform_ptr();
    }
    // One frame lets the component start while its target still exists; skipping it makes the
    // component start with a target that is already gone.
    if (c.started) Step();
    world_->DestroyImmediate(target);
    // Drops the test's own handle, which would otherwise be a remaining owner.
    target.reset();
    EXPECT_TRUE(target_part.expired());

    events_->PointerDown(kCentre + Vec2(200, 0));
    Wait(0.3);
    // Sampled after 0.3 s of holding, longer than the 0.2 s shrink. A value below 1 means the
    // holder itself took over as target; exactly 1 means that nothing was tweened.
    const float held = holder->transform().local_scale().x;
    if (c.started) EXPECT_EQ(held, 1.0f);
    else EXPECT_LT(held, 1.0f);
    events_->PointerUp(kCentre + Vec2(200, 0));
    Wait(0.3);
    EXPECT_EQ(holder->transform().local_scale().x, 1.0f);
    EXPECT_EQ(ScaleX(), 1.0f);
    // Every case puts its holder in the same place, so the old one must go before the next is
    // made.
    world_->DestroyImmediate(holder);
  }
  EXPECT_EQ(clicks_, 0);  // the taps beside the first button never reached it
}

// The tap makes a second object beside the button. Checked at 0.41 s it is larger and partly
// transparent with OnDelay still to come; by 0.86 s it is gone and OnDelay has been raised once,
// while OnClick counted the tap itself.
TEST_F(PellButtonTest, DivergeCopyGrowsFadesAndGoesThenOnDelay) {
  button_->_showDiverge = true;
  // Moves the button off centre, so a copy left at the origin would be noticed.
  button_object_->transform().set_local_position({30, 40, 0});
  events_->Click(kCentre + Vec2(30, 40));
  ASSERT_EQ(canvas_->object()->children().size(), 2u);
  auto copy = canvas_->object()->children()[1];
  EXPECT_EQ(copy->transform().local_position(), Vec3(30, 40, 0));
  Step(1, 0.01);
  // The copy loses its button component within a frame but keeps the image, so it is a picture
  // that cannot be clicked in its own right.
  EXPECT_EQ(copy->GetComponent<PellButton>(), nullptr);
  EXPECT_NE(copy->GetComponent<torvo::Image>(), nullptr);
  Wait(0.4);
  EXPECT_GT(copy->transform().local_scale().y, 1.0f);
  EXPECT_LT(copy->GetComponent<torvo::CanvasGroup>()->alpha(), 1.0f);
  EXPECT_EQ(delays_, 0);
  Wait(0.45);
  // The test still holds a shared pointer here, so the object is judged by whether the world
  // destroyed it, not by the pointer being empty.
  EXPECT_TRUE(torvo::IsNull(copy));
  EXPECT_EQ(delays_, 1);
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(ScaleX(), 1.0f);  // the button itself never grows
}

// The second tap falls 0.2 s after the first, inside the double-click window and while the copy is
// still growing. It counts only if the copy does not catch the pointer.
TEST_F(PellButtonTest, DivergeCopyLetsTheNextTapReachTheButton) {
  button_->_showDiverge = true;
  events_->Click(kCentre);
  Wait(0.2);
  events_->Click(kCentre);  // the first copy lies on top of the button now
  EXPECT_EQ(doubles_, 1);
}

TEST_F(PellButtonTest, UIButtonScaleRaisesOnDelayClickWhenTheCopyHasGrown) {
  auto other = world_->CreateObject("Other", canvas_->object());
  other->AddComponent<torvo::Image>();
  torvo::RectTransform::Of(*other)->set_anchored_position({200, 0});
  auto scale = other->AddComponent<UIButtonScale>();
  scale->showDiverge = true;
  int delayed = 0;
  scale->onDelayClick().AddListener([&] { ++delayed; });
  scale->SetEnabled(true);
  EXPECT_TRUE(scale->Enabled());
  events_->Click(kCentre + Vec2(200, 0));
  // 79 frames of 0.01 s give 0.79 s, and two more give 0.81 s, which brackets the moment when the
  // copy goes and the event is raised.
  Wait(0.79);
  EXPECT_EQ(delayed, 0);
  Wait(0.02);
  EXPECT_EQ(delayed, 1);
  EXPECT_EQ(canvas_->object()->children().size(), 2u);  // button and Other; the copy is gone
}

// What Destroy removes depends on its argument: a component goes alone, while a transform takes
// its whole object with it.
TEST_F(PellButtonTest, DestroyComponentVersusTransform) {
  PellwynTools::Destroy(button_);
  Step(1, 0.01);
  EXPECT_FALSE(torvo::IsNull(button_object_));
  EXPECT_EQ(button_object_->GetComponent<PellButton>(), nullptr);
  EXPECT_NE(button_object_->GetComponent<torvo::Image>(), nullptr);

  PellwynTools::Destroy(button_object_->transform_ptr());
  EXPECT_EQ(button_object_->parent(), nullptr);  // detached at once
  EXPECT_FALSE(torvo::IsNull(button_object_));   // destroyed at the end of the frame
  Step(1, 0.01);
  EXPECT_TRUE(torvo::IsNull(button_object_));
  PellwynTools::Destroy(button_object_);  // already gone: nothing

  // Outside play mode the object goes at once.
  world_->application().set_playing(false);
  auto temp = world_->CreateObject("temp", canvas_->object());
  PellwynTools::Destroy(temp);
  EXPECT_TRUE(torvo::IsNull(temp));
}

// Under a parent the copy's root is reset to position 0 and scale 1 and takes the parent's layer;
// without a parent it keeps the template's position. Children keep their name, active state and
// component values.
TEST_F(PellButtonTest, AddChildCopiesTheTreeUnderTheParent) {
  auto prefab = world_->CreateObject("Prefab");
  prefab->transform().set_local_position({5, 6, 7});
  prefab->transform().set_local_scale(Vec3(2.0f));
  auto label = world_->CreateObject("Label", prefab.get());
  label->AddComponent<torvo::Image>()->set_color(torvo::Color::Red());
  label->SetActive(false);
  auto parent = world_->CreateObject("Parent");
  parent->set_layer(5);

  auto copy = PellwynTools::AddChild(parent.get(), prefab.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), parent.get());
  EXPECT_EQ(copy->transform().local_position(), Vec3(0.0f));
  EXPECT_EQ(copy->transform().local_scale(), Vec3(1.0f));
  EXPECT_EQ(copy->layer(), 5);
  ASSERT_EQ(copy->children().size(), 1u);
  auto copied_label = copy->children()[0];
  EXPECT_EQ(copied_label->name(), "Label");
  EXPECT_FALSE(copied_label->active_self());
  auto image = copied_label->GetComponent<torvo::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->color(), torvo::Color::Red());

  auto root_copy = PellwynTools::AddChild(nullptr, prefab.get());
  EXPECT_EQ(root_copy->parent(), nullptr);
  EXPECT_EQ(root_copy->transform().local_position(), Vec3(5, 6, 7));
  // A missing template yields null and a log message instead of a crash.
  EXPECT_EQ(PellwynTools::AddChild(parent.get(), nullptr), nullptr);
  EXPECT_TRUE(log_.Contains("the template object is missing"));
}

// References inside the copied tree are redirected to their counterparts, while one that leads out
// of the tree still points at the original object.
TEST_F(PellButtonTest, CopiesKeepTheSettingsAndPointTweenTargetsInsideTheTreeAtTheCopies) {
  RegisterUiComponents();
  auto prefab = world_->CreateObject("Prefab", canvas_->object());
  auto icon = world_->CreateObject("Icon", prefab.get());
  auto outside = world_->CreateObject("Outside", canvas_->object());
  struct Case {
    const char* button;
    std::shared_ptr<torvo::SceneObject> target;  // null: the button's own object
  };
  const Case cases[] = {{"Own", nullptr}, {"ToChild", icon}, {"ToOutside", outside}};
  for (const Case& c : cases) {
    auto holder = world_->CreateObject(c.button, prefab.get());
    auto b = holder->AddComponent<PellButton>();
    b->_tweenTarget = torvo::RectTransform::Ensure(c.target ? *c.target : *holder);
    b->_clickDelay = 2.5f;
    b->_diverge = Vec3(3, 2, 1);
    // Buttons respond to taps unless this is cleared, so a copy rebuilt from defaults would fail
    // the later check.
    b->isActive = false;
    b->OnClick().AddListener([](const std::shared_ptr<PellButton>&) {});
  }
  auto copy = PellwynTools::AddChild(canvas_->object(), prefab.get());
  ASSERT_NE(copy, nullptr);
  for (const Case& c : cases) {
    auto copied = copy->transform().Find(c.button)->object().GetComponent<PellButton>();
    ASSERT_NE(copied, nullptr) << c.button;
    EXPECT_EQ(copied->_clickDelay, 2.5f);
    EXPECT_EQ(copied->_diverge, Vec3(3, 2, 1));
    EXPECT_FALSE(copied->isActive);
    EXPECT_EQ(copied->OnClick().GetListenerCount(), 0u) << "events are the copy's own";
    // Outside stays as it is, Icon becomes the Icon found below the copy, and a null target means
    // the copied button's own object.
    torvo::SceneObject* expected = c.target == outside ? outside.get()
                                   : c.target == icon  ? &copy->transform().Find("Icon")->object()
                                                       : copied->object();
    auto copied_target = copied->_tweenTarget.Get();
    ASSERT_TRUE(copied_target) << c.button;
    EXPECT_EQ(copied_target->object(), expected) << c.button;
  }
}

}  // namespace
}  // namespace Pellwyn::UI
