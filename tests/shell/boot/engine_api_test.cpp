// A game builds its scenes from Lua in the VM the shell gives it: objects with engine
// components, materials and their keywords, fog, scene loads that keep what was kept, copies of
// objects, resources, and the pointer.
#include <gtest/gtest.h>

#include "boot/shell_boot.h"
#include "launch/shell_services.h"
#include "luahost/total_manager.h"
#include "test_world.h"
#include "torvo/render/render_settings.h"
#include "torvo/ui/event_system.h"

namespace {

// Runs a script in the VM that ShellBoot::Wire sets up, lets it leave its findings in the Lua
// global result, and checks them from C++ together with the render settings it changed. A second
// script then reads pointer state that C++ puts in through the current event system. Shell
// services and render settings are reached through statics, not through the fixture, so the
// destructor releases the first and resets the second.
class EngineApiTest : public torvo::testing::WorldTest {
 protected:
  ~EngineApiTest() override {
    ShellServices::Release();
    torvo::RenderSettings::Reset();
  }
};

TEST_F(EngineApiTest, ScriptsBuildAndChangeAScene) {
  ShellBoot::Wire();
  auto& lua = TotalManager::GetInstance()->LuaEnv();
  lua.Run(R"(
    local T = Native.Torvo
    local root = T.SceneObject("Level")
    local camera = T.SceneObject("Camera"):AddComponent("Camera")
    camera.fieldOfView = 50
    local cube = T.SceneObject("Cube")
    cube.transform:SetParent(root.transform, false)
    local renderer = cube:AddComponent("MeshRenderer")
    local material = T.Material(T.Shader.Find("Torvo/Unlit/Color"))
    material:SetColor("_Color", T.Color(1, 0, 0, 1))
    material:EnableKeyword("GLOW_ON")
    renderer.material = material
    local copy = T.Material(material)
    copy:DisableKeyword("GLOW_ON")
    result = {
      fov = camera.fieldOfView,
      red = renderer.material:GetColor("_Color").r,
      glow = material:IsKeywordEnabled("GLOW_ON"),
      copyGlow = copy:IsKeywordEnabled("GLOW_ON"),
      copyRed = copy:GetColor("_Color").r,
    }
    T.RenderSettings.fog = true
    T.RenderSettings.fogMode = 0
    T.RenderSettings.fogEndDistance = 80

    local twin = T.Object.Instantiate(root)
    twin.name = "Twin"
    local twinCube = twin.transform:Find("Cube")
    result.twinHasCube = twinCube ~= nil and twinCube.gameObject:GetComponent("MeshRenderer").material == material
    local kept = T.SceneObject("Kept")
    T.SceneManager.KeepAcrossLoads(kept)
    T.SceneManager.LoadScene("Next")
    result.scene = T.SceneManager.activeSceneName
    result.keptAlive = not T.IsNull(kept)
    result.levelGone = T.IsNull(root)
    result.missing = T.Resources.Load("no/such/asset") == nil
    result.badType = pcall(T.Resources.Load, "x", "no-such-type")
    result.badMaterial = pcall(T.Material, T.Resources.Load("no/such/asset"))
  )", "scene");
  // The script copies the material while GLOW_ON is enabled and then disables it on the copy. True
  // for glow and false for copyGlow therefore show separate keyword sets, while copyRed shows that
  // the colour was carried over.
  torvo::lua::Ref result = lua.Global("result");
  EXPECT_EQ(result.Get<double>("fov"), 50.0);
  EXPECT_EQ(result.Get<double>("red"), 1.0);
  EXPECT_TRUE(result.Get<bool>("glow"));
  EXPECT_FALSE(result.Get<bool>("copyGlow"));
  EXPECT_EQ(result.Get<double>("copyRed"), 1.0);
  EXPECT_TRUE(torvo::RenderSettings::Get().fog);
  // The script assigns the plain number 0, which has to arrive as this enumerator.
  EXPECT_EQ(torvo::RenderSettings::Get().fog_mode, torvo::FogMode::kLinear);
  EXPECT_EQ(torvo::RenderSettings::Get().fog_end_distance, 80.0f);
  // True only if the cloned child holds the very same material, so Instantiate shares materials
  // between the twin and its source.
  EXPECT_TRUE(result.Get<bool>("twinHasCube"));
  EXPECT_EQ(result.Get<std::string>("scene"), "Next");
  EXPECT_TRUE(result.Get<bool>("keptAlive"));
  // The Lua variable root still holds its reference after the load. IsNull answers for the engine
  // object behind it, which went with the first scene because only kept was passed to
  // KeepAcrossLoads.
  EXPECT_TRUE(result.Get<bool>("levelGone"));
  EXPECT_TRUE(result.Get<bool>("missing"));
  // Only the first value of pcall is stored, so false means the call raised an error. An unknown
  // type name raises, whereas a missing asset just gives nil.
  EXPECT_FALSE(result.Get<bool>("badType"));
  EXPECT_FALSE(result.Get<bool>("badMaterial"));
  // A number that is no fog mode is refused with an error.
  EXPECT_THROW(lua.Run("Native.Torvo.RenderSettings.fogMode = 7", "bad"), torvo::lua::Error);

  // After the load, which took the first scene's objects.
  world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  ASSERT_NE(torvo::EventSystem::current(), nullptr);
  torvo::EventSystem::current()->PointerDown({120.0f, 80.0f});
  lua.Run(R"(
    local p = Native.Torvo.Input.mousePosition
    pointer = { x = p.x, y = p.y, down = Native.Torvo.Input.GetMouseButton(0), other = Native.Torvo.Input.GetMouseButton(3) })",
          "input");
  torvo::lua::Ref pointer = lua.Global("pointer");
  EXPECT_EQ(pointer.Get<double>("x"), 120.0);
  EXPECT_EQ(pointer.Get<double>("y"), 80.0);
  // PointerDown was given no button and shows up as button 0; asking for button 3 answers false
  // instead of raising.
  EXPECT_TRUE(pointer.Get<bool>("down"));
  EXPECT_FALSE(pointer.Get<bool>("other"));
  torvo::EventSystem::current()->PointerUp({120.0f, 80.0f});
  EXPECT_FALSE(lua.Eval<bool>("return Native.Torvo.Input.GetMouseButton(0)"));
}

}  // namespace
