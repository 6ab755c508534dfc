// The core engine types under Native.Torvo, used from scripts against a live World.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/preferences.h"
#include "torvo/lua/lua.h"

namespace torvo::lua {
namespace {

// Runs Lua chunks against the core bindings and checks both sides: asserts inside a chunk cover
// what scripts see, and C++ expectations afterwards cover what reached the World. The fixture
// binds the core into a fresh Lua state for each test, while Step advances the World's frames
// between chunks. The last test leaves the fixture out, so that no World is live when a script
// asks for one.
class LuaCoreBindingTest : public testing::WorldTest {
 protected:
  LuaCoreBindingTest() { BindCore(lua_); }
  State lua_;
};

TEST_F(LuaCoreBindingTest, ScenesAndTransformsAreDrivenFromScripts) {
  // Parenting with false keeps the child's local values, so local (0, 2, 0) under a root at (1, 2,
  // 3) ends up at (1, 4, 3). A turn of 90 degrees about y takes forward from +z to +x; the
  // tolerances absorb rounding. Multiplying a colour scales alpha too, hence a == 2 from the
  // default alpha of 1.
  lua_.Run(R"lua(
    local T = Native.Torvo
    local root = T.SceneObject("root")
    local child = T.SceneObject.New("child")
    child.transform:SetParent(root.transform, false)
    root.transform.position = T.Vector3(1, 2, 3)
    child.transform.localPosition = T.Vector3.up * 2
    assert(root.transform.childCount == 1 and root.transform:GetChild(0) == child.transform)
    assert(root.transform:Find("child") == child.transform and child.transform.parent == root.transform)
    assert(child.transform.position == T.Vector3(1, 4, 3), tostring(child.transform.position))
    child.transform.eulerAngles = T.Vector3(0, 90, 0)
    local f = child.transform.forward
    assert(math.abs(f.x - 1) < 1e-5 and math.abs(f.z) < 1e-5)
    local q = T.Quaternion.Euler(0, 90, 0) * T.Vector3.forward
    assert(math.abs(q.x - 1) < 1e-5)
    child.layer = 5
    child.tag = "Player"
    child:SetActive(false)
    assert(not child.activeSelf and child:CompareTag("Player"))
    assert(child:GetComponent("Transform") == child.transform)
    assert(T.SceneObject.Find("root") == root)
    local c = T.Color(1, 0.5, 0) * 2
    assert(c.g == 1 and c.a == 2 and tostring(T.Color.red) == "RGBA(1.000, 0.000, 0.000, 1.000)")
    local v = T.Vector3(3, 4, 0)
    assert(v.magnitude == 5 and math.abs((v / 5).x - 0.6) < 1e-6 and T.Vector3.Dot(v, T.Vector3.right) == 3)
    T.Object.Destroy(root)
  )lua", "t");
  // Destroy in the script is deferred: the root can still be found and read here, and is gone only
  // after the next Step.
  auto root = world_->FindObject("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->transform().position(), Vec3(1, 2, 3));
  EXPECT_EQ(root->children().at(0)->layer(), 5);
  Step();
  EXPECT_EQ(world_->FindObject("root"), nullptr);
}

TEST_F(LuaCoreBindingTest, LayersTagsStaticObjectsAndTheSceneTime) {
  world_->layers().SetName(8, "Role");
  // Collision is switched off for the pair (8, 0) but the script asks for (0, 8), so the setting
  // must be symmetric. The pair (8, 8) stays at its default.
  world_->layers().SetCollide(8, 0, false);
  // Frames run before the scene is loaded, so the total time and the time since the load differ.
  // Only the 0.25 seconds stepped after LoadScene count towards timeSinceLevelLoad.
  Step(2, 0.5);
  world_->LoadScene("Level");
  Step(1, 0.25);
  // Failed lookups return values instead of raising: -1 for an unknown layer name and "" for the
  // index 40. The tag search finds a alone, because b carries the same tag but is inactive.
  lua_.Run(R"lua(
    local T = Native.Torvo
    assert(T.Layers.NameToLayer("Role") == 8 and T.Layers.LayerToName(8) == "Role")
    assert(T.Layers.NameToLayer("Nothing") == -1 and T.Layers.LayerToName(40) == "")
    assert(not T.Layers.Collide(0, 8) and T.Layers.Collide(8, 8))
    assert(math.abs(T.Time.timeSinceLevelLoad - 0.25) < 1e-9, T.Time.timeSinceLevelLoad)
    assert(T.Time.time > T.Time.timeSinceLevelLoad + 0.2)
    local a, b = T.SceneObject("a"), T.SceneObject("b")
    a.tag, b.tag = "Enemy", "Enemy"
    b:SetActive(false)
    local found = T.SceneObject.FindGameObjectsWithTag("Enemy")
    assert(#found == 1 and found[1] == a)
    assert(a.isStatic == false)
    a.isStatic = true
  )lua", "t");
  EXPECT_TRUE(world_->FindObject("a")->is_static());
}

TEST_F(LuaCoreBindingTest, TimeApplicationPreferencesAndLogReadTheWorld) {
  // Sets the platform explicitly, so the result does not depend on the machine running the test.
  world_->application().set_platform(Platform::kAndroid);
  Step(3);
  lua_.SetGlobal("time", world_->time().time());
  // Without time having advanced, the comparison in the script would hold even for a binding that
  // returns 0.
  EXPECT_GT(world_->time().time(), 0.0);
  lua_.Run(R"lua(
    local T = Native.Torvo
    assert(T.Time.frameCount == 3, T.Time.frameCount)
    assert(math.abs(T.Time.time - time) < 1e-12 and math.abs(T.Time.deltaTime - 1 / 30) < 1e-6)
    T.Time.timeScale = 0.5
    T.Time.targetFrameRate = 30
    assert(T.Application.platform == T.RuntimePlatform.Android)
    T.Preferences.SetInt("UserAgreement", 1)
    T.Preferences.SetString("UserID", "u-9")
    assert(T.Preferences.GetInt("missing", 4) == 4 and T.Preferences.HasKey("UserID"))
    T.Log.Log("hello")
    T.Log.LogError(nil)
  )lua", "t");
  EXPECT_EQ(world_->time().time_scale(), 0.5f);
  EXPECT_EQ(world_->time().target_frame_rate(), 30);
  EXPECT_EQ(world_->preferences().GetInt("UserAgreement"), 1);
  EXPECT_EQ(world_->preferences().GetString("UserID"), "u-9");
  EXPECT_EQ(log_.Texts(LogLevel::kLog), std::vector<std::string>{"hello"});
  // A nil argument is logged as the text "nil" and does not raise. Comparing whole lists also
  // shows that nothing else was logged at either level.
  EXPECT_EQ(log_.Texts(LogLevel::kError), std::vector<std::string>{"nil"});
}

TEST(LuaCoreBindingNoWorldTest, ServicesWithoutAWorldFailAsLuaErrors) {
  State lua;
  BindCore(lua);
  try {
    // Binding succeeds without a World; the lookup happens when the property is read. The failure
    // must arrive as a Lua error with the chunk name, line and property.
    lua.Run("return Native.Torvo.Time.deltaTime", "t");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "t:1: error in 'deltaTime': no live World");
  }
}

}  // namespace
}  // namespace torvo::lua
