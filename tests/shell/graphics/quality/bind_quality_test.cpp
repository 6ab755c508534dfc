#include <gtest/gtest.h>

#include "bindings/bind_quality.h"
#include "graphics/quality/benchmark.h"
#include "graphics/quality/dbop.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/graphics_setup.h"
#include "quality_fixture.h"
#include "torvo/lua/lua.h"

namespace {

using quality_test::QualityTest;

TEST_F(QualityTest, ScriptsSwitchQualityAtRunTime) {
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Vantrel::BindQuality(lua);
  // Binding is the scripts' start: the stored level is on before their first line.
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_HIGH"});
  EXPECT_EQ(shadow_sizes, std::vector<int>{2048});

  auto tree = world_->CreateObject("Tree");
  lua.SetGlobal("tree", tree);
  lua.Run(R"(
    local V = Native.Vantrel
    dbop = tree:AddComponent("DisableBasedOnGraphicsQuality")
    V.GraphicsSetup.QualityLevel = 2
    stored = V.GraphicsSetup.QualityLevel
    detail = V.GraphicsDetails.QualityLevel
    lowIsOne = V.GraphicsDetails.Quality.Low == 1
    post = V.PostEffectsQuality.QualityLevel
    V.GraphicsSetup.View3D = false
    Native.GraphicsManager.RolePosition = Native.Torvo.Vector3(4, 5, 6)
    Native.GraphicsManager.IsSwimming = false
    level = -1
    V.Benchmark.OnEndTest = function(l) level = l end
  )", "tour");
  EXPECT_EQ(lua.Eval<int>("return stored"), 1);
  EXPECT_EQ(lua.Eval<int>("return detail"), 1);
  EXPECT_TRUE(lua.Eval<bool>("return lowIsOne"));
  EXPECT_EQ(lua.Eval<int>("return post"), 0);
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_MEDIUM"});
  EXPECT_FALSE(tree->active_self());  // a default component needs Medium
  EXPECT_FALSE(Vantrel::GraphicsSetup::View3D());
  EXPECT_EQ(GraphicsManager::RolePosition(), torvo::Vec3(4, 5, 6));
  EXPECT_FALSE(GraphicsManager::IsSwimming());
  Vantrel::Benchmark::OnEndTest()(2);
  EXPECT_EQ(lua.Eval<int>("return level"), 2);

  lua.Run("Native.Vantrel.GraphicsSetup.QualityLevel = 4", "raise");
  EXPECT_TRUE(tree->active_self());
  EXPECT_EQ(lua.Eval<bool>("return Native.Vantrel.ShaderCache.Find('Torvo/Unlit/Color') ~= nil"), true);
}

}  // namespace
