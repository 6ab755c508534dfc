/*
 * Checks the quality part of the script bindings from the Lua side. Each test starts a fresh Lua
 * state and binds the core types, then the quality types. One test runs a script that changes
 * levels and settings, then reads the outcome both through Lua expressions and through the C++
 * statics, so values have to cross in both directions. The other compares a table of the names
 * scripts use with what is really bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "bindings/bind_quality.h"
#include "graphics/quality/benchmark.h"
#include "graphics/quality/dbop.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/graphics_setup.h"
#include "quality_fixture.h"
#include "script_contract.h"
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
  // The script gets the same object that the test holds, so a component added in Lua can be judged
  // by its effect on the C++ side.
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
  // The script wrote 2 but reads back 1. The parts use scales of their own: for the same setting
  // details stand at 1, which is Low, and post effects at 0.
  EXPECT_EQ(lua.Eval<int>("return stored"), 1);
  EXPECT_EQ(lua.Eval<int>("return detail"), 1);
  EXPECT_TRUE(lua.Eval<bool>("return lowIsOne"));
  EXPECT_EQ(lua.Eval<int>("return post"), 0);
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_MEDIUM"});
  EXPECT_FALSE(tree->active_self());  // a default component needs Medium
  EXPECT_FALSE(Vantrel::GraphicsSetup::View3D());
  EXPECT_EQ(GraphicsManager::RolePosition(), torvo::Vec3(4, 5, 6));
  EXPECT_FALSE(GraphicsManager::IsSwimming());
  // C++ calls the function that the script stored. The script set level to -1 first, so a 2 can
  // only come from this call.
  Vantrel::Benchmark::OnEndTest()(2);
  EXPECT_EQ(lua.Eval<int>("return level"), 2);

  lua.Run("Native.Vantrel.GraphicsSetup.QualityLevel = 4", "raise");
  // The tree is inactive when the level rises, so its component must still be reached while its
  // object is switched off.
  EXPECT_TRUE(tree->active_self());
  EXPECT_EQ(lua.Eval<bool>("return Native.Vantrel.ShaderCache.Find('Torvo/Unlit/Color') ~= nil"), true);
}

// The names scripts use for the quality part, as they are written in the scripts: path,
// statics, writable statics, instance members, writable instance members.
using Contract = torvo::testing::ScriptContract;
// Paths are relative to Native, and names within a column are separated by spaces. A writable name
// is listed twice, once as readable and once as writable, so a new property needs both entries.
const Contract kContracts[] = {
    {"Vantrel.GraphicsSetup", "QualityLevel View3D MaxQualityLevelCount", "QualityLevel View3D", "", ""},
    {"Vantrel.GraphicsDetails", "QualityLevel CurrentCamera OnChangeQualityLevel", "QualityLevel CurrentCamera", "", ""},
    {"Vantrel.GraphicsDetails.Quality", "Lowest Low Medium High", "", "", ""},
    {"Vantrel.ShaderQuality", "QualityLevel EnableShaderKeyword DisableShaderKeyword", "QualityLevel", "", ""},
    {"Vantrel.PostEffectsQuality", "QualityLevel OnChangeQualityLevel", "QualityLevel", "", ""},
    {"Vantrel.PostEffectsQuality.Quality", "Low Medium High Highest", "", "", ""},
    {"Vantrel.VegetationQuality", "QualityLevel", "QualityLevel", "", ""},
    {"Vantrel.WaterQuality", "QualityLevel", "QualityLevel", "", ""},
    {"Vantrel.DBOPMgr", "Instance", "", "RegisterDBOP UnregisterDBOP HandleDBOP OnGraphicsDetailsChanged", ""},
    {"Vantrel.DisableBasedOnGraphicsQuality", "", "", "_graphicsDetailsLevel", "_graphicsDetailsLevel"},
    {"Vantrel.Benchmark", "Percent OnEndTest", "OnEndTest", "StartTest OutputResult", ""},
    {"Vantrel.ShaderCache", "Add Find Clear", "", "", ""},
    {"Vantrel.GraphicsOptimizer", "StaticBatchingCombine AddLODs PreloadAllShaders", "", "", ""},
    {"GraphicsManager", "Instance Init RolePosition IsSwimming", "RolePosition IsSwimming", "", ""},
    {"MainLight", "", "", "mainLight Publish", "mainLight"},
    {"TemplateLightmapData", "", "", "renderers lightmapIndices lightmapOffsetScales", ""},
};

TEST_F(QualityTest, EveryNameTheScriptsUseIsBound) {
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  Vantrel::BindQuality(lua);
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // missing names.
  EXPECT_EQ(torvo::testing::MissingNames(lua, kContracts), std::vector<std::string>{});
}

}  // namespace
