// Scripts driving particle systems and reaching every effect class under the names they use.
#include <gtest/gtest.h>

#include "bindings/bind_effects.h"
#include "script_contract.h"
#include "test_world.h"
#include "torvo/anim/particle_system.h"
#include "torvo/render/renderer.h"
#include "torvo/lua/lua.h"

namespace {

// Runs Lua against the effect bindings: objects made in C++ are handed to a script as globals, the
// script drives them through its own names, and the results are read back by Eval, from the log or
// on the C++ component. Both bindings must be in place before a script or the name check uses the
// state. Each test gets a fresh state, so globals such as ps or t do not carry over.
class BindEffectsTest : public torvo::testing::WorldTest {
 protected:
  BindEffectsTest() {
    Step();
    torvo::lua::BindCore(lua);
    Vantrel::BindEffects(lua);
  }
  torvo::lua::State lua;
};

TEST_F(BindEffectsTest, AScriptBurstsPausesAndClearsAParticleSystem) {
  auto fx = world_->CreateObject("Fx");
  lua.SetGlobal("fx", fx);
  // With a rate of 0 and one burst of 40 at time 0, the count is exactly 40 whatever the frame
  // time. Stop, Clear and Play start the system over after the fields are set, so the burst comes
  // from these values.
  lua.Run(R"(
    ps = fx:AddComponent("ParticleSystem")
    ps.rate = 0
    ps.burstTimes = {0}
    ps.burstCounts = {40}
    ps.startLifetime = Native.Torvo.Vector2(2, 2)
    ps.autoRandomSeed = false
    ps.randomSeed = 3
    ps:Stop()
    ps:Clear()
    ps:Play()
  )", "fx");
  Step();
  EXPECT_EQ(lua.Eval<int>("return ps.particleCount"), 40);
  lua.Run("ps:Pause()", "pause");
  EXPECT_FALSE(lua.Eval<bool>("return ps.isPlaying"));
  EXPECT_TRUE(lua.Eval<bool>("return ps.isPaused"));
  // Ninety frames of the default 1/30 s are 3 s, longer than the fixed lifetime of 2 s; particles
  // that still aged during the pause would be gone.
  Step(90);
  EXPECT_EQ(lua.Eval<int>("return ps.particleCount"), 40);  // held while paused
  lua.Run("ps:Play() ps:Clear()", "resume");
  EXPECT_TRUE(lua.Eval<bool>("return ps.isPlaying"));
  EXPECT_EQ(fx->GetComponent<torvo::ParticleSystem>()->particle_count(), 0);
  // An enumeration outside its range keeps the field.
  lua.Run("ps.shape = 9", "shape");
  // The bad value raises no script error: the assignment is logged and dropped, so the script
  // reads the old shape.
  EXPECT_EQ(lua.Eval<int>("return ps.shape"), 1);
  EXPECT_TRUE(log_.Contains("ParticleSystem field 'shape': 9 is not one of 0..2; kept 1"));
}

// A script binds a trail to its character and drives it through the base's operations.
TEST_F(BindEffectsTest, AScriptStartsAndEndsATrail) {
  auto figure = world_->CreateObject("Figure");
  auto blade = world_->CreateObject("Blade", figure.get());
  auto tip = world_->CreateObject("Tip", blade.get());
  tip->transform().set_local_position({0, 1, 0});
  auto o = world_->CreateObject("Trail", figure.get());
  o->AddComponent<torvo::MeshRenderer>();
  lua.SetGlobal("figure", figure);
  lua.SetGlobal("blade", blade);
  lua.SetGlobal("tip", tip);
  lua.SetGlobal("o", o);
  // The script runs within one frame, so IsUpdating is saved between StartTrail and EndTrail;
  // reading it afterwards would show the ended trail. The local trail is copied to the global t
  // because locals end with the chunk and the check below still needs it.
  lua.Run(R"(
    local trail = o:AddComponent("ProceduralSimpleNew")
    trail._innerPoint = blade
    trail._outerPoint = tip
    trail._time = 0.5
    local anim = figure:AddComponent("Animation")
    trail:SetHostInfo(figure.transform, anim)
    trail:StartTrail()
    started = trail.IsUpdating
    trail:EndTrail()
    trail:ClearTrail()
    t = trail
  )", "trail");
  EXPECT_TRUE(lua.Eval<bool>("return started"));
  EXPECT_NEAR(lua.Eval<float>("return t._time"), 0.5f, 1e-6f);
  EXPECT_TRUE(log_.Contains("must specify all shape points!"));  // added before its points were set
}

// The names scripts use, as they are written in the scripts.
using torvo::testing::ScriptContract;
// Each row gives a class path, the names scripts read or call on an instance, and those they
// assign, separated by spaces. A name missing from the writable list, such as isPlaying or
// baseRoatateY, is not claimed to be assignable. Spellings must match the scripts letter for
// letter, odd ones included.
const ScriptContract kContracts[] = {
    {.path = "Torvo.ParticleSystem",
     .instance = "Play Pause Stop Clear Emit Simulate isPlaying isPaused isStopped particleCount time",
     .writable = "rate burstTimes burstCounts startLifetime startSpeed startSize startColor shape gravityModifier "
                 "simulationSpace colorOverLifetime sizeOverLifetime sheetTilesX sheetTilesY randomSeed"},
    {.path = "Torvo.ParticleSystemRenderer", .instance = "sortingOrder material", .writable = "sortingOrder material"},
    {.path = "EffectDelay", .instance = "Objects DelayTime", .writable = "Objects DelayTime"},
    {.path = "TextureSheetAnimation", .instance = "tileX tileY framesPerSecond materials",
     .writable = "tileX tileY framesPerSecond"},
    {.path = "SmoothYMove", .instance = "Curve ScaleTime", .writable = "Curve ScaleTime"},
    {.path = "SmoothYRotate", .instance = "Curve ScaleTime baseRoatateY", .writable = "Curve ScaleTime"},
    {.path = "Vantrel.ChangeMaterialColor", .instance = "_color _materials", .writable = "_color"},
    {.path = "Vantrel.ScaleModifier", .instance = "scaleX scaleY scaleZ life currentLife",
     .writable = "scaleX scaleY scaleZ life"},
    {.path = "Vantrel.WeaponTrail.WeaponTrailBase",
     .instance = "SetHostInfo StartTrail EndTrail ClearTrail IsUpdating _time", .writable = "_time"},
    {.path = "Vantrel.WeaponTrail.ProceduralSimpleNew",
     .instance = "SetHostInfo StartTrail EndTrail ClearTrail IsUpdating _time _innerPoint _outerPoint _fadeoutDuration "
                 "_spreadSpeed",
     .writable = "_time _innerPoint _outerPoint _fadeoutDuration _spreadSpeed"},
    {.path = "Vantrel.WeaponTrail.ProceduralSimple",
     .instance = "SetHostInfo StartTrail EndTrail ClearTrail IsUpdating _time _shapePoints _colors _autoStart",
     .writable = "_time _shapePoints _colors _autoStart"},
    {.path = "Vantrel.WeaponTrail.WeaponTrailController", .instance = "_animationClip TrailReader"},
    {.path = "Vantrel.WeaponTrail.AutoWeaponTrailController"},
    {.path = "Vantrel.TransformModifier",
     .instance = "positionX positionY positionZ rotationX rotationY rotationZ alpha life",
     .writable = "positionX rotationY alpha life"},
};

// Comparing with an empty list, rather than checking a flag, makes a failure print the names that
// are missing.
TEST_F(BindEffectsTest, EveryNameTheScriptsUseIsBound) {
  EXPECT_EQ(torvo::testing::MissingNames(lua, kContracts), std::vector<std::string>{});
}

}  // namespace
