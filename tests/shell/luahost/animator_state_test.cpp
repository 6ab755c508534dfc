// The animation component as the scripts drive it: states found through
// LuaUtils.GetAnimatorState, played, timed, faded and null-tested from Lua.
#include <gtest/gtest.h>

#include "bindings/bind_shell.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/anim/animation.h"
#include "torvo/lua/lua.h"

namespace {

// Builds a figure with a child arm and two clips on the same curve, Swing rising from 0 to 1 and
// Idle holding -1, so the arm's height tells which clip drives it. Automatic play is off, so the
// arm stays still until a script calls Play.
class AnimatorStateTest : public torvo::testing::WorldTest {
 protected:
  AnimatorStateTest() {
    figure_ = world_->CreateObject("Figure");
    arm_ = world_->CreateObject("Arm", figure_.get());
    auto swing = std::make_shared<torvo::AnimationClip>("Swing");
    EXPECT_TRUE(swing->SetCurve("Arm", "Transform", "localPosition.y", torvo::AnimationCurve::Linear(0, 0, 1, 1)));
    torvo::AnimationEvent hit;
    hit.time = 0.5f;
    hit.function_name = "Hit";
    hit.int_parameter = 7;
    swing->AddEvent(hit);
    auto idle = std::make_shared<torvo::AnimationClip>("Idle");
    EXPECT_TRUE(idle->SetCurve("Arm", "Transform", "localPosition.y", torvo::AnimationCurve::Constant(0, 1, -1)));
    auto anim = figure_->AddComponent<torvo::Animation>();
    anim->play_automatically = false;
    anim->set_clips({swing, idle});
    torvo::lua::BindCore(lua_);
    BindShell(lua_);
    lua_.SetGlobal("figure", figure_);
    Step();
  }
  // This body runs before the members are destroyed, so the services are released while lua_ and
  // the scene objects still exist.
  ~AnimatorStateTest() override { ShellServices::Release(); }

  std::shared_ptr<torvo::SceneObject> figure_, arm_;
  torvo::lua::State lua_;
};

TEST_F(AnimatorStateTest, ScriptsPlayTimeFadeAndNullTestStates) {
  // These names are Lua globals, not locals, so the chunks run later in the test can still read
  // anim, swing and hits.
  lua_.Run(R"(
    T, U = Native.Torvo, Native.LuaUtils
    anim = figure:GetComponent("Animation")
    hits = {}
    anim:AddEventListener(function(e, s) hits[#hits + 1] = s.name .. ":" .. e.functionName .. e.intParameter end)
    swing = U.GetAnimatorState(anim, "Swing")
    swing.wrapMode = T.AnimationWrapMode.Loop
    swing.speed = 2
    assert(anim:Play("Swing") and anim.isPlaying and anim:IsPlaying("Swing") and not anim:IsPlaying("Idle"))
    assert(U.GetAnimatorState(anim, "Nope") == nil and U.GetAnimatorState(nil, "Swing") == nil)
    assert(#anim.states == 2 and anim.states[2].name == "Idle" and anim:GetClipCount() == 2)
  )", "setup");
  // 0.25 s at speed 2 takes the state to time 0.5, where the rising curve puts the arm at 0.5.
  Step(1, 0.25);
  EXPECT_NEAR(lua_.Eval<float>("return swing.time"), 0.5f, 1e-5f);
  EXPECT_NEAR(arm_->transform().local_position().y, 0.5f, 1e-5f);
  Step(1, 0.25);
  // The listener joins the state's name, the event's function name and its integer, which gives
  // Swing:Hit7 for the event at 0.5.
  EXPECT_EQ(lua_.Eval<std::string>("return table.concat(hits, ',')"), "Swing:Hit7");

  // Half of the 0.5 s fade gives Idle a weight of 0.5. At its end Swing no longer plays and the
  // arm rests at Idle's -1.
  lua_.Run("assert(anim:CrossFade('Idle', 0.5))", "fade");
  Step(1, 0.25);
  EXPECT_NEAR(lua_.Eval<float>("return U.GetAnimatorState(anim, 'Idle').weight"), 0.5f, 1e-5f);
  Step(1, 0.25);
  EXPECT_FALSE(lua_.Eval<bool>("return anim:IsPlaying('Swing')"));
  EXPECT_NEAR(arm_->transform().local_position().y, -1.0f, 1e-5f);

  // A state that has faded out is still alive. Removing its clip makes the reference the script
  // already holds test as null, in both null tests.
  EXPECT_FALSE(lua_.Eval<bool>("return Native.TorvoEngineObjectExtention.IsNull(swing)"));
  lua_.Run("assert(anim:RemoveClip('Swing'))", "remove");
  EXPECT_TRUE(lua_.Eval<bool>("return Native.TorvoEngineObjectExtention.IsNull(swing) and T.IsNull(swing)"));
}

}  // namespace
