// torvo-pack bakes a scene's navigation mesh into the scene's bundle; the scene loaded from that
// bundle answers navigation queries from the baked mesh without baking at run time.
#include <gtest/gtest.h>

#include "test_world.h"
#include "tool_run.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/storage_name.h"
#include "torvo/assets/template.h"
#include "torvo/files/files.h"
#include "torvo/nav/navigation.h"
#include "torvo/render/render.h"
#include "torvo/render/render_assets.h"

namespace torvo {
namespace {

namespace fs = std::filesystem;

// The slab mesh goes into the "meshes" bundle, not the one of the scene that refers to it, so
// whoever loads the arena must have both bundles open.
constexpr const char* kProject = R"({
  "content": "content",
  "scripts": {"lua": "lua"},
  "config": {"BundleKey": "TorvoFixtureBundleKey+0123456789Z"},
  "bundles": [
    {"name": "scenes/arena.torvo", "files": ["scenes/arena.torvo"]},
    {"name": "scenes/plain.torvo", "files": ["scenes/plain.torvo"]},
    {"name": "meshes", "files": ["meshes/*"]}
  ]
})";

// The west floor and the pillar are built-in cubes; the east floor, area 31, is the project's
// own mesh, a flat 10 x 20 m quad.
constexpr const char* kArena = R"({
  // comments are allowed in the source; the packed copy drops them
  "roots": [
    {"name": "Navigation", "components": [{"type": "NavigationMesh", "fields": {"agentRadius": 0.4}}]},
    {"name": "West", "transform": {"position": [-5, -0.1, 0], "scale": [10, 0.2, 20]},
     "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
    {"name": "East", "components": [{"type": "NavigationArea", "fields": {"area": 31}},
      {"type": "MeshFilter", "fields": {"mesh": {"asset": "meshes/slab"}}}, {"type": "MeshRenderer"}]},
    {"name": "Pillar", "transform": {"position": [-5, 1.5, 0], "scale": [1.5, 3, 1.5]},
     "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
  ]
})";
// The winding makes the quad face up: for triangle 0, 2, 1 the edges (10, 0, 20) x (10, 0, 0) give
// (0, 200, 0). Its edge at x = 0 meets the west floor, whose top is at -0.1 + 0.2 / 2 = 0.
constexpr const char* kSlab = R"({"positions": [0, 0, -10, 10, 0, -10, 10, 0, 10, 0, 0, 10], "submeshes": [[0, 2, 1, 0, 3, 2]]})";
constexpr const char* kPlain = R"({"roots": [{"name": "Nothing to walk on"}]})";

// A failed ASSERT_TRUE returns from this function alone: the test is marked failed, but the caller
// runs on.
void Write(const fs::path& file, std::string_view text) {
  ASSERT_TRUE(files::CreateFolders(file.parent_path()));
  ASSERT_TRUE(files::WriteFileAtomic(file, text));
}

class NavPackTest : public testing::WorldTest {
 protected:
  // gtest constructs the fixture anew for each test, so the registrations precede every LoadAsset
  // and LoadSceneDocument here.
  NavPackTest() {
    RegisterRenderAssetDecoders();
    RegisterRenderComponents();
    RegisterNavComponents();
  }
  // Writes the whole project afresh on each call, so one test can pack several arenas in turn;
  // only the arena's text varies. The result is the tool's success, and its messages are left in
  // pack.log.
  bool Build(const char* arena) {
    Write(dir_ / "project.json", kProject);
    Write(dir_ / "content/scenes/arena.torvo", arena);
    Write(dir_ / "content/scenes/plain.torvo", kPlain);
    Write(dir_ / "content/meshes/slab.mesh", kSlab);
    Write(dir_ / "lua/Launch.lua", "");
    return testing::Pack(dir_ / "project.json", dir_ / "out", dir_ / "pack.log");
  }
  // Packed files are named by StorageName, not by the bundle's name in the project. ASSERT macros
  // need a void function, so a failure is recorded here and null returned for the caller to assert
  // on.
  std::shared_ptr<AssetBundle> Open(const std::string& bundle) {
    auto opened = AssetBundle::OpenFile(dir_ / "out/builtin" / StorageName(bundle));
    EXPECT_TRUE(opened.ok()) << opened.status();
    return opened.ok() ? *opened : nullptr;
  }
  testing::TempDir dir_;
};

TEST_F(NavPackTest, PackBakesTheSceneAndTheLoadedSceneUsesIt) {
  ASSERT_TRUE(Build(kArena)) << testing::Text(dir_ / "pack.log");
  EXPECT_EQ(testing::Count(testing::Text(dir_ / "pack.log"),
                           "baked the navigation mesh of scenes/arena.torvo"), 1u) << testing::Text(dir_ / "pack.log");
  auto arena = Open("scenes/arena.torvo");
  auto meshes = Open("meshes");
  ASSERT_TRUE(arena && meshes);
  auto baked = arena->LoadAsset("Assets/scenes/arena.navmesh", AssetType::kNavMesh);
  ASSERT_TRUE(baked.ok()) << baked.status();
  auto nav_mesh = std::dynamic_pointer_cast<NavMesh>(*baked);
  ASSERT_TRUE(nav_mesh);
  // One bit per area: bit 0 for the floor without a NavigationArea, bit 31 for the east floor.
  EXPECT_EQ(nav_mesh->areas(), 1u | 1u << 31);

  // The scene as a loader of its bundle builds it: its assets from the open bundles first.
  auto scene_asset = arena->LoadAsset("Assets/scenes/arena.torvo", AssetType::kScene);
  ASSERT_TRUE(scene_asset.ok()) << scene_asset.status();
  auto scene = std::dynamic_pointer_cast<Template>(*scene_asset);
  ASSERT_TRUE(scene);
  // Set before LoadSceneDocument, which resolves the scene's assets through it: the slab comes
  // from `meshes`, "Cube" from the built-in assets. The captured pointers keep both bundles alive
  // as long as the lookup exists.
  scene->lookup = [arena, meshes](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    for (const auto& bundle : {arena, meshes})
      if (auto a = bundle->LoadAsset(name, type); a.ok()) return *a;
    return FindBuiltinRenderAsset(name, type);
  };
  LoadSceneDocument(*world_, *scene);
  auto nav = world_->FindObject("Navigation")->GetComponent<NavigationMesh>();
  ASSERT_TRUE(nav);
  // Compares pointers, not contents: a mesh baked during loading would be another object.
  EXPECT_EQ(nav->nav_mesh, nav_mesh);  // loaded, not baked anew

  // The mask admits the east floor alone. The point is straight above it, so the nearest place on
  // it keeps x = 4.
  const auto east = SampleNavigation(*world_, {4, 1, -2}, 50, 1u << 31);
  ASSERT_TRUE(east);
  EXPECT_NEAR(east->x, 4.0f, 0.01f);
  // The pillar's west face is at -5 - 1.5 / 2 = -5.75; the agent radius of 0.4 keeps the walkable
  // edge at about -6.15.
  const NavMeshRayHit blocked = RaycastNavigation(*world_, {-9, 0, 0}, {-1, 0, 0}, kAllAreas);
  EXPECT_TRUE(blocked.hit);
  EXPECT_NEAR(blocked.position.x, -6.15f, 0.3f);
  // At z = 6 the ray clears the pillar, which with the agent radius reaches only to z = 1.15, and
  // crosses x = 0, so it also shows that the two floors are joined across their differing areas.
  EXPECT_FALSE(RaycastNavigation(*world_, {-9, 0, 6}, {9, 0, 6}, kAllAreas).hit);

  // A scene without navigation is packed as it is.
  auto plain = Open("scenes/plain.torvo");
  ASSERT_TRUE(plain);
  auto plain_asset = plain->LoadAsset("Assets/scenes/plain.torvo", AssetType::kScene);
  ASSERT_TRUE(plain_asset.ok());
  // The scene loaded from this same bundle just above, so the failure means there is no mesh, not
  // an unreadable bundle.
  EXPECT_FALSE(plain->LoadAsset("Assets/scenes/plain.navmesh").ok());
}

TEST_F(NavPackTest, ABakeThatCannotBeDoneFailsTheBuildNamingTheScene) {
  struct Case {
    const char* what;
    std::string arena;
    const char* says;
  };
  // 11 is the length of "meshes/slab". Only the reference changes; Build still writes the slab
  // itself.
  const std::string missing = std::string(kArena).replace(std::string(kArena).find("meshes/slab"), 11, "meshes/gone");
  const Case cases[] = {
      {"missing mesh", missing, "'East': mesh 'meshes/gone' not found"},
      {"nothing walkable", R"({"roots": [{"name": "N", "components": [{"type": "NavigationMesh"}]}]})", "nothing walkable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Build(c.arena.c_str()));
    const std::string log = testing::Text(dir_ / "pack.log");
    EXPECT_NE(log.find("scenes/arena.torvo: navigation mesh: "), std::string::npos) << log;
    // The prefix checked above is common to both cases; this text tells the two reasons apart.
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace torvo
