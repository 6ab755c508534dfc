// LuaUtils' navigation operations driven by a Lua script over the demo's navigation scene: a
// floor of areas 0 and 31 with a pillar, baked on the first query.
#include <gtest/gtest.h>

#include "bindings/bind_shell.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/files/files.h"
#include "torvo/lua/lua.h"
#include "torvo/nav/navigation.h"
#include "torvo/render/render.h"
#include "torvo/render/render_assets.h"

namespace {

// Loads the demo scene into the test world and binds the script modules. Render and navigation
// types are registered before the scene is loaded, so that the document's components can be
// created by then.
class NavScriptTest : public torvo::testing::WorldTest {
 protected:
  NavScriptTest() {
    torvo::RegisterRenderAssetDecoders();
    torvo::RegisterRenderComponents();
    torvo::RegisterNavComponents();
    const auto folder = torvo::testing::SourceDir() / "demo/scenes";
    auto text = torvo::files::ReadText(folder / "navigation.torvo");
    EXPECT_TRUE(text.ok());
    auto parsed = torvo::Template::Parse(torvo::AssetType::kScene, "navigation", text.value_or(""));
    EXPECT_TRUE(parsed.ok()) << parsed.status();
    auto doc = parsed.value_or(nullptr);
    auto resources = std::make_shared<torvo::Resources>(folder);
    // The scene's own folder is searched first, then the built-in render assets. The lambda holds
    // the shared pointer by value, which keeps the resources alive as long as the document can
    // look names up.
    doc->lookup = [resources](std::string_view name, std::optional<torvo::AssetType> type) {
      if (auto found = resources->Load(name, type)) return found;
      return torvo::FindBuiltinRenderAsset(name, type);
    };
    // The lookup has to be in place before this call, which resolves the scene's asset references.
    torvo::LoadSceneDocument(*world_, *doc);
    torvo::lua::BindCore(lua_);
    BindShell(lua_);
  }
  // Releases the shell services while lua_ is still alive, since members are destroyed after this
  // body.
  ~NavScriptTest() override { ShellServices::Release(); }
  torvo::lua::State lua_;
};

// The floor west of x = 0 is area 0 and the floor east of it is area 31, so a mask of one area
// stops a sample or walk at x = 0. Area 31 uses the top bit of a 32-bit mask, where signed and
// unsigned readings differ; -1 and 0xFFFFFFFF both select all areas.
TEST_F(NavScriptTest, ScriptSamplesWalksAndMasksAreaThirtyOne) {
  // Bit numbers wrap and are joined by OR: 37 falls on bit 5 again, so {0, 5, 37} gives 1 + 32 =
  // 33, and -33 falls on bit 31. The point at x = 200 lies 190.5 from the floor's edge at 9.5,
  // beyond the short sampling range and within the long one. The walk from x = -9 stops at about
  // -6.15, which is the distance 2.85 checked last. Comparing far.x with itself detects NaN, the
  // one value unequal to itself.
  lua_.Run(R"(
    local U, V3 = Native.LuaUtils, Native.Torvo.Vector3
    local function near(v, x, y, z, slack)
      return math.abs(v.x - x) <= slack and math.abs(v.y - y) <= 0.15 and math.abs(v.z - z) <= slack
    end
    local function same(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end

    -- Layer masks: bit (n mod 32), never a shift outside 0..31.
    assert(U.LeftOperation({0, 5, 37}) == 33)
    assert(U.LeftOperation({31}) == 1 << 31)
    assert(U.LeftOperation({-1}) == 1 << 31)
    assert(U.LeftOperation({-33, 64}) == (1 << 31) | 1)
    assert(U.LeftOperation({}) == 0)
    local east, west = U.LeftOperation({31}), U.LeftOperation({0})

    -- Sampling: within 50 and 300 units; area 31 by its own bit; the position itself when none.
    assert(near(U.NavMeshSamplePosition(V3(4, 1, -2), east), 4, 0, -2, 0.01))
    assert(near(U.NavMeshSamplePosition(V3(4, 1, -2), west), 0, 0, -2, 0.5))
    assert(near(U.NavMeshSamplePosition(V3(4, 1, -2), -1), 4, 0, -2, 0.01))
    assert(same(U.NavMeshSamplePosition(V3(200, 0, 0), -1), V3(200, 0, 0)))
    assert(near(U.NavMeshSampleLongPosition(V3(200, 0, 0), -1), 9.5, 0, 0, 0.3))
    assert(same(U.NavMeshSampleLongPosition(V3(4, 1, -2), 0), V3(4, 1, -2)))

    -- Walks: stopped by the pillar; a clear way answers the target; off the mesh, the start.
    assert(near(U.NavMeshRaycast(V3(-9, 0, 0), V3(-1, 0, 0), -1), -6.15, 0, 0, 0.3))
    assert(same(U.NavMeshRaycast(V3(-9, 0, 3), V3(-1, 0.1, 3), 0xFFFFFFFF), V3(-1, 0.1, 3)))
    assert(near(U.NavMeshRaycast(V3(-5, 0, 6), V3(5, 0, 6), west), 0, 0, 6, 0.3))
    assert(same(U.NavMeshRaycast(V3(-5, 0, 6), V3(5, 0, 6), west | east), V3(5, 0, 6)))
    assert(same(U.NavMeshRaycast(V3(-5, 20, 0), V3(0, 0, 0), -1), V3(-5, 20, 0)))
    assert(same(U.NavMeshRaycast(V3(5, 0, 6), V3(-5, 0, 6), west), V3(5, 0, 6)))

    -- Infinite and NaN ends never answer NaN.
    local far = U.NavMeshRaycast(V3(-9, 0, 6), V3(math.huge, 0, 6), -1)
    assert(far.x == far.x and near(far, 9.5, 0, 6, 0.3))
    assert(same(U.NavMeshRaycast(V3(-9, 0, 6), V3(0 / 0, 0, 6), -1), V3(-9, 0, 6)))

    -- The engine layer: the scene's mesh holds both areas, and area 31 comes back unsigned.
    local nav = Native.Torvo.SceneObject.Find("Navigation"):GetComponent("NavigationMesh")
    assert(nav.mesh.areas == (1 << 31) | 1)
    assert(Native.Torvo.Navigation.SamplePosition(V3(200, 0, 0), 50, -1) == nil)
    local hit = Native.Torvo.Navigation.Raycast(V3(-9, 0, 0), V3(-1, 0, 0), -1)
    assert(hit.hit and hit.startedOnMesh and math.abs(hit.distance - 2.85) < 0.3)
  )", "nav");
}

TEST_F(NavScriptTest, MasksOutsideThirtyTwoBitsAreRefusedByName) {
  // The two masks lie one step outside the accepted range: 1 << 32 is just above 0xFFFFFFFF, and
  // -(1 << 31) - 1 is just below the smallest signed 32-bit value.
  for (const char* call : {"Native.LuaUtils.NavMeshSamplePosition(Native.Torvo.Vector3(0, 0, 0), 1 << 32)",
                           "Native.LuaUtils.NavMeshRaycast(Native.Torvo.Vector3(0, 0, 0), Native.Torvo.Vector3(1, 0, 0), -(1 << 31) - 1)"}) {
    SCOPED_TRACE(call);
    try {
      lua_.Run(call, "mask");
      // ADD_FAILURE records the miss and lets the loop go on to the other call. An exception of
      // another type is not caught and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const torvo::lua::Error& e) {
      EXPECT_NE(e.message().find("mask outside 32 bits"), std::string::npos) << e.message();
    }
  }
}

}  // namespace
