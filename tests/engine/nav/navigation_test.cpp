// A scene's navigation: what a document and a live scene give the bake, and the world's queries
// over its NavigationMesh.
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/assets/template.h"
#include "torvo/nav/navigation.h"
#include "torvo/physics/physics_components.h"
#include "torvo/render/render.h"
#include "torvo/render/render_assets.h"

namespace torvo {
namespace {

// The pillar ground as a scene: the east floor sits under a turned parent that gives it area
// 31; a marker box on the west floor is left out, and a hidden box is inactive.
constexpr const char* kScene = R"({"roots": [
  {"name": "Navigation", "components": [{"type": "NavigationMesh", "fields": {"agentRadius": 0.4}}]},
  {"name": "West", "transform": {"position": [-5, -0.1, 0], "scale": [10, 0.2, 20]},
   "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
  {"name": "East", "transform": {"rotation": [0, 180, 0]},
   "components": [{"type": "NavigationArea", "fields": {"area": 31}}],
   "children": [{"name": "Floor", "transform": {"position": [-5, -0.1, 0], "scale": [10, 0.2, 20]},
     "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]}]},
  {"name": "Pillar", "transform": {"position": [-5, 1.5, 0], "scale": [1.5, 3, 1.5]},
   "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
  {"name": "Marker", "transform": {"position": [-5, 1, 6], "scale": [1, 2, 1]},
   "components": [{"type": "NavigationArea", "fields": {"ignore": true}},
                  {"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
  {"name": "Hidden", "active": false, "transform": {"position": [-5, 1, -6], "scale": [1, 2, 1]},
   "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}, {"type": "MeshRenderer"}]},
  {"name": "Unrendered", "transform": {"position": [5, 1, 6], "scale": [1, 2, 1]},
   "components": [{"type": "MeshFilter", "fields": {"mesh": {"asset": "Cube"}}}]},
  {"name": "Crate", "transform": {"position": [5, 1, -6], "scale": [1, 2, 1]},
   "components": [{"type": "MeshCollider", "fields": {"sharedMesh": {"asset": "Cube"}}}]}
]})";

class NavigationTest : public testing::WorldTest {
 protected:
  NavigationTest() {
    RegisterRenderComponents();
    RegisterPhysicsComponents();
    RegisterNavComponents();
  }
  std::shared_ptr<Template> Document(const char* json) {
    auto parsed = Template::Parse(AssetType::kScene, "ground", json);
    EXPECT_TRUE(parsed.ok()) << parsed.status();
    auto doc = parsed.value_or(nullptr);
    if (doc) doc->lookup = &FindBuiltinRenderAsset;
    return doc;
  }
};

TEST_F(NavigationTest, DocumentAndLiveSceneGiveTheSameSources) {
  auto doc = Document(kScene);
  ASSERT_TRUE(doc);
  auto from_document = CollectNavSources(*doc, doc->lookup);
  ASSERT_TRUE(from_document.ok()) << from_document.status();
  LoadSceneDocument(*world_, *doc);
  const auto live = CollectNavSources(world_->active_scene());
  // West, east, the pillar and the crate's collider: the marker is left out, the hidden box is
  // inactive, the unrendered one has no renderer.
  ASSERT_EQ(live.size(), 4u);
  ASSERT_EQ(from_document->size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ((*from_document)[i].area, live[i].area);
    EXPECT_EQ((*from_document)[i].triangles, live[i].triangles);
    ASSERT_EQ((*from_document)[i].vertices.size(), live[i].vertices.size());
    for (std::size_t v = 0; v < live[i].vertices.size(); ++v)
      EXPECT_LT(glm::length((*from_document)[i].vertices[v] - live[i].vertices[v]), 1e-4f);
  }
  EXPECT_EQ(live[1].area, 31);
  // The turned parent puts the east floor on the east side.
  float min_x = 1e9f;
  for (const Vec3& v : live[1].vertices) min_x = std::min(min_x, v.x);
  EXPECT_NEAR(min_x, 0.0f, 1e-4f);

  ASSERT_EQ(NavSettingsOf(*doc).has_value(), true);
  EXPECT_FLOAT_EQ(NavSettingsOf(*doc)->agent_radius, 0.4f);
}

TEST_F(NavigationTest, WorldQueriesBakeTheSceneOnFirstUse) {
  auto doc = Document(kScene);
  ASSERT_TRUE(doc);
  LoadSceneDocument(*world_, *doc);
  const auto east = SampleNavigation(*world_, {4, 1, -2}, 50, 1u << 31);
  ASSERT_TRUE(east);
  EXPECT_NEAR(east->x, 4.0f, 0.01f);
  EXPECT_NEAR(east->y, 0.0f, 0.15f);
  // The pillar stops a walk; the marker box, left out, does not.
  EXPECT_TRUE(RaycastNavigation(*world_, {-9, 0, 0}, {-1, 0, 0}, kAllAreas).hit);
  EXPECT_FALSE(RaycastNavigation(*world_, {-9, 0, 6}, {-1, 0, 6}, kAllAreas).hit);
  // The hidden box was not baked either; the crate, a collider only, was.
  EXPECT_FALSE(RaycastNavigation(*world_, {-9, 0, -6}, {-1, 0, -6}, kAllAreas).hit);
  const NavMeshRayHit crate = RaycastNavigation(*world_, {1, 0, -6}, {9, 0, -6}, kAllAreas);
  EXPECT_TRUE(crate.hit);
  EXPECT_NEAR(crate.position.x, 4.5f - 0.4f, 0.3f);
  const auto off = RaycastNavigation(*world_, {-5, 20, 0}, {0, 0, 0}, kAllAreas);
  EXPECT_FALSE(off.started_on_mesh);
  EXPECT_EQ(off.position, Vec3(-5, 20, 0));

  auto nav = world_->FindObject("Navigation")->GetComponent<NavigationMesh>();
  ASSERT_TRUE(nav && nav->nav_mesh);
  nav->set_enabled(false);
  EXPECT_FALSE(SampleNavigation(*world_, {4, 1, -2}, 50, kAllAreas));
}

TEST_F(NavigationTest, ASceneWithNothingWalkableSaysSoOnce) {
  auto doc = Document(R"({"roots": [{"name": "Navigation", "components": [{"type": "NavigationMesh"}]}]})");
  ASSERT_TRUE(doc);
  LoadSceneDocument(*world_, *doc);
  EXPECT_FALSE(SampleNavigation(*world_, {0, 0, 0}, 50, kAllAreas));
  EXPECT_FALSE(SampleNavigation(*world_, {0, 0, 0}, 50, kAllAreas));
  EXPECT_EQ(log_.Count("NavigationMesh on Navigation: not found: nothing walkable"), 1u);
}

TEST_F(NavigationTest, DocumentWithAnUnknownMeshNamesTheObject) {
  auto doc = Document(R"({"roots": [{"name": "A", "children": [{"name": "B", "components": [
    {"type": "MeshFilter", "fields": {"mesh": {"asset": "nowhere"}}}, {"type": "MeshRenderer"}]}]}]})");
  ASSERT_TRUE(doc);
  auto sources = CollectNavSources(*doc, doc->lookup);
  ASSERT_FALSE(sources.ok());
  EXPECT_EQ(sources.status().detail(), "'A/B': mesh 'nowhere' not found");
}

}  // namespace
}  // namespace torvo
