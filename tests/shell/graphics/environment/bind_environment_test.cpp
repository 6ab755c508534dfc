// Scripts reach the water, the custom depth and the scene copy's haze under their names.
#include <gtest/gtest.h>

#include "bindings/bind_environment.h"
#include "graphics/characters/custom_depth.h"
#include "graphics/environment/height_fog.h"
#include "graphics/environment/vegetation_setup.h"
#include "graphics/environment/water.h"
#include "graphics/quality/grass_markers.h"
#include "vegetation_fixture.h"
#include "render_fixture.h"
#include "torvo/lua/lua.h"
#include "water_fixture.h"

namespace {

using namespace torvo;

// Runs Lua scripts against live scene objects and checks that the bindings reach the C++
// components behind them. Each test binds a new Lua state, passes scene objects in as globals and
// runs one script. It then reads the outcome from two sides: the components themselves, and the
// globals the script left behind.
class BindEnvironmentTest : public torvo::testing::RenderTest {
 protected:
  water_test::FreshShell shell_;
};

TEST_F(BindEnvironmentTest, ScriptsPlaceAndDriveTheWater) {
  lua::State lua;
  lua::BindCore(lua);
  Vantrel::BindEnvironment(lua);
  lua::BindComponents(lua);
  auto water = water_test::MakeWater(*world_, 0.0f, 10.0f, [](Vantrel::Water::Water& w) { w.IsRefractive = true; });
  auto cam = world_->CreateObject("Cam");
  lua.SetGlobal("lake", SharedFrom(water->object()));
  lua.SetGlobal("cam", cam);
  lua.Run(R"(
    local W = Native.Vantrel.Water
    local water = lake:GetComponent("Water")
    water.CurrentMode = W.Water.WaterMode.Low
    W.WaterQuality.QualityLevel = W.WaterQuality.Quality.Low
    level = W.WaterQuality.QualityLevel
    depth = cam:AddComponent("CustomDepthRenderer")
    depth.resolutionScale = 4
    depth.IsNeedRender = true
    haze = cam:AddComponent("HeatDistortion") ~= nil
    under = Native.UnderWater.IsUnderWater
  )", "lake");
  EXPECT_EQ(water->CurrentMode(), Vantrel::Water::WaterMode::Low);
  // The script read this back after assigning Low, so the static property is tested in both
  // directions; Low arrives in Lua as the number 0.
  EXPECT_EQ(lua.Eval<int>("return level"), 0);
  auto depth = cam->GetComponent<Vantrel::CustomDepthRenderer>();
  ASSERT_TRUE(depth);
  EXPECT_EQ(depth->resolutionScale, 4);
  EXPECT_TRUE(depth->IsNeedRender());
  EXPECT_TRUE(lua.Eval<bool>("return haze"));
  EXPECT_FALSE(lua.Eval<bool>("return under"));
}

// The vegetation: the scripts combine an area's grass, reach its set-up and edit the fog.
TEST_F(BindEnvironmentTest, ScriptsCombineGrassAndEditTheFog) {
  lua::State lua;
  lua::BindCore(lua);
  Vantrel::BindEnvironment(lua);
  lua::BindComponents(lua);
  // Must come before the script: OptimizeGrass refuses an area while the scene has no baked
  // lightmaps, and `combined` would be false.
  vegetation_test::BakeLightmaps(1);
  auto area = world_->CreateObject("Meadow");
  vegetation_test::PaintGrass(*world_, *area, "tuft", {0, 0, 0}, vegetation_test::GrassMaterial());
  lua.SetGlobal("area", area);
  lua.Run(R"(
    local V = Native.Vantrel
    combined = V.GraphicsOptimizer.OptimizeGrass(area)
    area:AddComponent("VegetationSetup")
    V.VegetationSetup.Instance:ApplyQualityLevel(1)  -- High
    fog = area:AddComponent("HeightFog")
    fog.heightRange = -2
    range = fog.heightRange
    kind = V.Vegetation.Prototype()._shapeMode == V.Vegetation.ShapeMode.Single
  )", "meadow");
  EXPECT_TRUE(lua.Eval<bool>("return combined"));
  // The argument true includes inactive objects. A combined part is created inactive, so finding
  // it must not depend on the quality level having shown it.
  auto parts = area->GetComponentsInChildren<Vantrel::CombinedGrassMesh>(true);
  ASSERT_EQ(parts.size(), 1u);
  // Combining alone leaves the part hidden; the script's later ApplyQualityLevel(1) is what
  // switches it on.
  EXPECT_TRUE(parts[0]->object()->active_self());
  EXPECT_EQ(Vantrel::VegetationSetup::Instance(), area->GetComponent<Vantrel::VegetationSetup>());
  // A negative range is raised to zero: the script writes -2 and reads back 0.
  EXPECT_EQ(lua.Eval<float>("return range"), 0.0f);
  EXPECT_TRUE(lua.Eval<bool>("return kind"));
}

}  // namespace
