// The script utilities as the scripts use them, from Lua on the virtual clock: tweens with their
// callbacks, the two-component forms, taps, images, random picks, conversions and null tests.
#include <gtest/gtest.h>

#include <string>

#include "bindings/bind_shell.h"
#include "launch/shell_services.h"
#include "luahost/extension_method.h"
#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/lua/lua.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/event_trigger.h"
#include "torvo/ui/graphic.h"
#include "ui/pell_button.h"

namespace {

using torvo::Vec2;
using torvo::Vec3;

// An 800 x 600 screen with a canvas, an event system and a 100 x 100 button in the middle,
// whose clicks a script counts.
class ScriptUtilsTest : public torvo::testing::WorldTest {
 protected:
  // The button's Image gives it a graphic to be clicked on, and its listener raises the Lua global
  // clicks, which the tests read back. The short names U, T, V2, V3 and make are globals too,
  // shared by the chunks that follow.
  ScriptUtilsTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
    button_object_ = world_->CreateObject("Button", canvas_->object());
    button_object_->AddComponent<torvo::Image>();
    button_ = button_object_->AddComponent<Pellwyn::UI::PellButton>();
    torvo::lua::BindCore(lua_);
    BindShell(lua_);
    lua_.SetGlobal("go", button_object_);
    lua_.Run(R"(
      U, T, V2, V3 = Native.LuaUIUtils, Native.Torvo, Native.Torvo.Vector2, Native.Torvo.Vector3
      clicks = 0
      go:GetComponent("PellButton").OnClick:AddListener(function() clicks = clicks + 1 end)
      function make(name) return T.SceneObject.New(name).transform end
    )", "setup");
    // One frame passes so that the new components are running before a test acts on them.
    Step();
  }
  ~ScriptUtilsTest() override { ShellServices::Release(); }

  void Run(const std::string& code) { lua_.Run(code, "test"); }
  template <class R>
  R Eval(const std::string& code) {
    // The code must be a Lua expression, since return is put in front of it.
    return lua_.Eval<R>("return " + code);
  }
  // Steps the world until the Lua expression is true and answers false if that does not happen
  // within max_frames. A step is 1/30 s here, so the default of 200 frames covers about 6.7 s.
  bool StepUntil(const std::string& condition, int max_frames = 200) {
    return WorldTest::StepUntil([&] { return Eval<bool>(condition); }, max_frames);
  }

  // The middle of the 800 x 600 screen, where the button lies.
  static constexpr Vec2 kCentre{400.0f, 300.0f};
  std::shared_ptr<torvo::Canvas> canvas_;
  std::shared_ptr<torvo::EventSystem> events_;
  std::shared_ptr<torvo::SceneObject> button_object_;
  std::shared_ptr<Pellwyn::UI::PellButton> button_;
  torvo::lua::State lua_;
};

// Two equal tweens run side by side. The first shows the values a setter receives; the second has
// its callback exchanged partway by OnUpdate.
TEST_F(ScriptUtilsTest, DoFloatEndsAtExactlyItsEndAndOnUpdateReplacesItsCalls) {
  Run(R"(
    values, later, ticks = {}, {}, 0
    rising = U.DoFloat(0.3, 1, 0.5, function(v) values[#values + 1] = v end)
    replaced = U.DoFloat(0, 1, 0.5, function(v) later[#later + 1] = v end)
  )");
  Step(3);
  // seen keeps the number of calls made so far. OnUpdate takes the setter's place, so later must
  // stop growing at that number while ticks counts the remaining frames.
  Run("seen = #later; U.OnUpdate(replaced, function() ticks = ticks + 1 end)");
  ASSERT_TRUE(StepUntil("rising:IsComplete() and replaced:IsComplete()"));
  EXPECT_TRUE(Eval<bool>("values[#values] == 1"));
  // The values never fall, and the first one is already above 0.3, so the start value itself is
  // not reported.
  EXPECT_TRUE(Eval<bool>(R"((function()
    for i = 2, #values do if values[i] < values[i - 1] then return false end end
    return values[1] > 0.3 and #values > 5 end)())"));
  EXPECT_GT(Eval<int>("seen"), 0);
  EXPECT_TRUE(Eval<bool>("#later == seen and ticks > 5"));
}

TEST_F(ScriptUtilsTest, ARaisingCompletionIsLoggedWhileTheOtherTweensRun) {
  // The tween on a ends first, at 0.1 s, and its callback raises. The one on b needs 0.4 s, so it
  // completes only if that error did not stop the updates.
  Run(R"(
    a, b = make("A"), make("B")
    U.OnComplete(U.DoMoveX(a, 10, 0.1), function() error("completion broke") end)
    U.OnComplete(U.DoMoveY(b, 5, 0.4), function() done = true end)
  )");
  ASSERT_TRUE(StepUntil("done == true"));
  EXPECT_EQ(log_.Count("completion broke"), 1u);
  EXPECT_TRUE(Eval<bool>("a.position.x == 10 and b.position.y == 5"));
}

// Runs the tween options together on separate objects and looks at them before and after the 0.5 s
// delay ends.
TEST_F(ScriptUtilsTest, EaseDelayRelativeStartAndKill) {
  Run(R"(
    lin, quad, late, rel, cut, stop = make("L"), make("Q"), make("D"), make("R"), make("C"), make("S")
    U.SetEase(U.DoMoveX(lin, 10, 1), 1)
    U.DoMoveX(quad, 10, 1)                                -- the default ease runs ahead
    started = 0
    U.OnStart(U.SetDelay(U.DoMoveX(late, 10, 0.2), 0.5), function() started = started + 1 end)
    rel.localPosition = V3(2, 0, 0)
    U.SetRelative(U.DoLocalMoveX(rel, 5, 0.2))
    cut_tween = U.OnComplete(U.DoMoveX(cut, 10, 5), function() cut_done = true end)
    stop_tween = U.DoMoveX(stop, 10, 5)
  )");
  Step(12);  // 0.4 s: the delay has not passed
  // With ease 1 the object is near 4 after 0.4 s of a 1 s move to 10. The default ease must be
  // more than 1 unit further on.
  EXPECT_TRUE(Eval<bool>("lin.position.x > 2.5 and lin.position.x < 5 and quad.position.x > lin.position.x + 1"));
  EXPECT_TRUE(Eval<bool>("started == 0 and late.position.x == 0"));
  // Kill with true jumps to the end value and runs the completion callback. Without it the tween
  // stops where it is.
  Run("U.Kill(cut_tween, true); U.Kill(stop_tween)");
  EXPECT_TRUE(Eval<bool>("cut.position.x == 10 and cut_done and not stop_tween:IsPlaying()"));
  const float stopped = Eval<float>("stop.position.x");
  Step(15);
  // 0.9 s have now passed, so the delayed move has started, and its start callback has run once.
  // The relative move ends at 2 + 5 = 7.
  EXPECT_TRUE(Eval<bool>("started == 1 and late.position.x > 0 and rel.localPosition.x == 7"));
  EXPECT_EQ(Eval<float>("stop.position.x"), stopped);
  // A nil tween is accepted by both calls, and SetEase passes the nil on.
  EXPECT_NO_THROW(Run("U.Kill(nil); assert(U.SetEase(nil, 3) == nil)"));
}

// The table gives the end value of each two-component form. The moves and the rotation take z to
// 0, while the scale leaves z as it was.
TEST_F(ScriptUtilsTest, TwoComponentFormsAndAClickableButtonAfterDoScale2) {
  struct Case {
    const char* call;
    const char* read;
    Vec3 expected;
  };
  const Case cases[] = {
      {"U.DoMove2(t, V2(3, 4), 0.1)", "position", {3, 4, 0}},
      {"U.DoLocalMove2(t, V2(3, 4), 0.1)", "localPosition", {3, 4, 0}},
      {"U.DoScale2(t, V2(3, 4), 0.1)", "localScale", {3, 4, 2}},  // z kept
      {"U.DoLocalRotate2(t, V2(30, 40), 0.1)", "localEulerAngles", {30, 40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each case gets a new object at (1, 1, 1) with a z scale of 2, so a z that was kept can be
    // told from one set to 0 or 1.
    Run(std::string("t = make('T'); t.position = V3(1, 1, 1); t.localScale = V3(1, 1, 2); tw = ") + c.call);
    ASSERT_TRUE(StepUntil("tw:IsComplete()"));
    const Vec3 got = Eval<Vec3>(std::string("t.") + c.read);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << i;
  }
  // Scaled to 0.8, the button is 80 x 80 and still covers the centre. Its z scale stays 1, and the
  // click must reach it.
  Run("scaled = U.DoScale2(go.transform, V2(0.8, 0.8), 0.1)");
  ASSERT_TRUE(StepUntil("scaled:IsComplete()"));
  EXPECT_EQ(button_object_->transform().local_scale(), Vec3(0.8f, 0.8f, 1.0f));
  events_->Click(kCentre);
  EXPECT_EQ(Eval<int>("clicks"), 1);
}

TEST_F(ScriptUtilsTest, ClickButtonSendsSubmitThenClick) {
  auto other = world_->CreateObject("Trigger");
  auto trigger = other->AddComponent<torvo::EventTrigger>();
  std::string order;
  trigger->AddEntry(torvo::EventKind::kSubmit, [&](torvo::BaseEventData&) { order += "submit,"; });
  // The click must arrive as pointer data that carries the active event system, otherwise the text
  // reads bad.
  trigger->AddEntry(torvo::EventKind::kPointerClick, [&](torvo::BaseEventData& e) {
    order += dynamic_cast<torvo::PointerEventData*>(&e) && e.event_system == events_.get() ? "click" : "bad";
  });
  lua_.SetGlobal("other", other);
  // The button receives both events but counts one click. The trigger records the two in order.
  Run("Native.LuaUtils.ClickButton(go); Native.LuaUtils.ClickButton(other)");
  EXPECT_EQ(Eval<int>("clicks"), 1);
  EXPECT_EQ(order, "submit,click");
  // With no active event system, and then also with nil, ClickButton logs a message and sends
  // nothing, so the count stays 1.
  events_->object()->SetActive(false);
  Run("Native.LuaUtils.ClickButton(go); Native.LuaUtils.ClickButton(nil)");
  EXPECT_EQ(Eval<int>("clicks"), 1);
  EXPECT_EQ(log_.Count("LuaUtils.ClickButton:"), 2u);
}

TEST_F(ScriptUtilsTest, ImagesDecodeFirstAndFailAsNil) {
  auto picture = std::make_shared<torvo::Texture2D>("p", 3, 2);
  // Pixel (2, 1) is the far corner of a 3 x 2 picture, so swapped axes or flipped rows would move
  // the blue away from it.
  picture->SetPixel(2, 1, torvo::Color(0, 0, 1, 1));
  lua_.SetGlobal("picture", picture);
  Run(R"(
    L = Native.LuaUtils
    png = L.GetPngByte(picture)
    img = L.LoadImage(png, 512, 512)
    sprite = L.LoadWWWImage(png)
    bad = L.LoadImage("not an image", 64, 64)
    bad_sprite = L.LoadWWWImage("")
  )");
  // The size comes from the PNG data: the result is 3 x 2 although 512 x 512 was passed.
  EXPECT_TRUE(Eval<bool>("img.width == 3 and img.height == 2 and img:GetPixel(2, 1).b == 1"));
  EXPECT_TRUE(Eval<bool>("sprite.width == 3 and sprite.height == 2 and sprite.pivot.x == 0 and sprite.pivot.y == 0"));
  EXPECT_TRUE(Eval<bool>("sprite.texture.width == 3 and L.GetPngByte(img) == png"));
  // Bytes that are no image, or no bytes at all, give nil instead of raising. Both failures are
  // logged under the LoadImage name, including the one from LoadWWWImage.
  EXPECT_TRUE(Eval<bool>("bad == nil and bad_sprite == nil and L.GetPngByte(nil) == ''"));
  EXPECT_EQ(log_.Count("LuaUtils.LoadImage:"), 2u);
}

TEST_F(ScriptUtilsTest, RandomItemAndConversions) {
  Run(R"(
    E = Native.ExtensionMethod
    empty = E.RandomItem({})
    seen = {}
    for i = 1, 300 do local v = E.RandomItem({"a", "b", "c"}); seen[v] = (seen[v] or 0) + 1 end
  )");
  EXPECT_TRUE(Eval<bool>("empty == nil"));
  EXPECT_EQ(log_.Count("ExtensionMethod.RandomItem: the list is empty"), 1u);
  // About 100 picks of each letter are expected in 300. The limit of 50 is some six standard
  // deviations below that, so chance alone hardly ever fails the test.
  EXPECT_TRUE(Eval<bool>("seen.a > 50 and seen.b > 50 and seen.c > 50 and seen.a + seen.b + seen.c == 300"));

  struct Case {
    const char* call;
    const char* result;  // Lua expression of the expected value, or nullptr for an error
  };
  // ToInt takes whole numbers and decimal text, even with spaces around it, but raises for
  // fractions, hex, empty text and 4294967296, which does not fit 32 bits. ToFloat(0.1) must equal
  // Lua's 64-bit 0.1, which a 32-bit float simply widened would not.
  const Case cases[] = {
      {"E.ToInt(3.0)", "3"},   {"E.ToInt(3)", "3"},        {"E.ToInt('42')", "42"},
      {"E.ToInt('3.0')", "3"}, {"E.ToInt(-2.0)", "-2"},    {"E.ToInt(' 7 ')", "7"},
      {"E.ToInt(3.5)", nullptr}, {"E.ToInt('x')", nullptr}, {"E.ToInt('')", nullptr},
      {"E.ToInt(4294967296)", nullptr}, {"E.ToInt('0x10')", nullptr}, {"E.ToInt({})", nullptr},
      {"E.ToFloat('2.5')", "2.5"}, {"E.ToFloat(1)", "1.0"}, {"E.ToFloat(0.1)", "0.1"},
      {"E.ToFloat('nan')", nullptr}, {"E.ToFloat('1e999')", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.result) {
      EXPECT_TRUE(Eval<bool>(std::string(c.call) + " == " + c.result));
      if (std::string(c.call).starts_with("E.ToInt")) {
        // Lua holds 3 == 3.0 to be true, so the subtype is checked separately.
        EXPECT_TRUE(Eval<bool>("math.type(" + std::string(c.call) + ") == 'integer'"));
      }
    } else {
      // The inner brackets keep just the first result of pcall, which is false when the call
      // raised.
      EXPECT_FALSE(Eval<bool>("(pcall(function() return " + std::string(c.call) + " end))"));
    }
  }
}

TEST_F(ScriptUtilsTest, CanvasGroupIsAddedOnceAndNeverHandedBackDestroyed) {
  Run(R"(
    E = Native.ExtensionMethod
    g1 = E.GetCanvasGroup(go.transform)
    g2 = E.GetCanvasGroup(go.transform)
    E.SetAlpha(go.transform, 0.25)
  )");
  EXPECT_TRUE(Eval<bool>("g1 == g2"));
  // Two calls leave a single component on the object, so the second one found the first one's
  // group.
  EXPECT_EQ(button_object_->GetComponents<torvo::CanvasGroup>().size(), 1u);
  EXPECT_FLOAT_EQ(button_object_->GetComponent<torvo::CanvasGroup>()->alpha(), 0.25f);
  Run("T.Object.Destroy(g1)");
  // Destroy takes effect with the passing frame, so the step comes before the next lookup.
  Step();
  // The remembered group is now dead, so a new one is added and faded. The count of 1 at the end
  // shows that its entry replaced the old one.
  Run("g3 = E.GetCanvasGroup(go.transform); fade = E.DOAlpha(go.transform, 0, 0.1)");
  EXPECT_TRUE(Eval<bool>("not T.IsNull(g3) and T.IsNull(g1)"));
  ASSERT_TRUE(StepUntil("fade:IsComplete()"));
  EXPECT_FLOAT_EQ(button_object_->GetComponent<torvo::CanvasGroup>()->alpha(), 0.0f);
  EXPECT_EQ(ExtensionMethod::CanvasGroupDictCount(), 1u);
}

TEST_F(ScriptUtilsTest, EngineObjectNullTest) {
  Run(R"(
    X = Native.TorvoEngineObjectExtention
    gone = T.SceneObject.New("Gone")
    T.Object.Destroy(gone)
  )");
  // The object is tested after a frame has passed, when its destruction is complete.
  Step();
  // Both nil and a destroyed object are null. A plain table is not an engine object, and it counts
  // as not null.
  EXPECT_TRUE(Eval<bool>("X.IsNull(nil) and X.IsNull(gone) and not X.IsNull(go) and not X.IsNull({})"));
}

}  // namespace
