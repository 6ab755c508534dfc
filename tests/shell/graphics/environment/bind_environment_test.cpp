// Scripts reach the water, the custom depth and the scene copy's haze under their names.
#include <gtest/gtest.h>

#include "bindings/bind_environment.h"
#include "graphics/characters/custom_depth.h"
#include "graphics/environment/water.h"
#include "render_fixture.h"
#include "torvo/lua/lua.h"
#include "water_fixture.h"

namespace {

using namespace torvo;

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
  EXPECT_EQ(lua.Eval<int>("return level"), 0);
  auto depth = cam->GetComponent<Vantrel::CustomDepthRenderer>();
  ASSERT_TRUE(depth);
  EXPECT_EQ(depth->resolutionScale, 4);
  EXPECT_TRUE(depth->IsNeedRender());
  EXPECT_TRUE(lua.Eval<bool>("return haze"));
  EXPECT_FALSE(lua.Eval<bool>("return under"));
}

}  // namespace
