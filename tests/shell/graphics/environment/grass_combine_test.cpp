// The grass combine: parts of at most 20000 vertices per material and lightmap, vertices in the
// space of the root they hang under, the combined material, and every check made before the old
// combined grass is replaced.
#include <gtest/gtest.h>

#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/grass_markers.h"
#include "render_fixture.h"
#include "vegetation_fixture.h"
#include "water_fixture.h"

namespace {

using namespace torvo;
using Vantrel::CombinedGrassMesh;
using Vantrel::GraphicsOptimizer;
using vegetation_test::BakeLightmaps;
using vegetation_test::GrassMaterial;
using vegetation_test::GrassQuad;
using vegetation_test::PaintGrass;

class GrassCombineTest : public torvo::testing::RenderTest {
 protected:
  std::vector<std::shared_ptr<CombinedGrassMesh>> Combined() const {
    return area_->GetComponentsInChildren<CombinedGrassMesh>(true);
  }
  water_test::FreshShell shell_;
  std::shared_ptr<SceneObject> area_ = world_->CreateObject("Meadow");
};

// 5000 four-vertex quads fill one part of exactly 20000 vertices; the 5001st starts a second.
TEST_F(GrassCombineTest, PartsHoldAtMostTwentyThousandVertices) {
  struct Case {
    int quads;
    std::vector<std::size_t> vertices;  // per combined part
  };
  BakeLightmaps(1);
  auto material = GrassMaterial();
  int painted = 0;
  for (const Case& c : {Case{5000, {20000}}, Case{5001, {20000, 4}}}) {
    for (; painted < c.quads; ++painted)
      PaintGrass(*world_, *area_, "g" + std::to_string(painted), {float(painted % 100), 0, float(painted / 100)}, material);
    ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_)) << c.quads;
    std::vector<std::size_t> got;
    for (const auto& part : Combined()) {
      const auto& mesh = part->object()->GetComponent<MeshFilter>()->mesh;
      got.push_back(mesh->positions.size());
      EXPECT_EQ(mesh->triangles().size(), mesh->positions.size() / 2 * 3);
      EXPECT_TRUE(mesh->Validate().ok()) << mesh->Validate();
    }
    EXPECT_EQ(got, c.vertices) << c.quads << " quads (the earlier combine replaced, not kept beside)";
  }
}

// The combined part hangs under the root, so its vertices are in the root's space: where the
// painted quad stood in the world, however the root is placed; the second UV set addresses the
// quad's area of the lightmap; the material is the combined replacement with the grass's values.
TEST_F(GrassCombineTest, CombinedGrassStandsWhereThePaintedGrassStood) {
  BakeLightmaps(2);
  world_->layers().SetName(9, "Vegetation");
  area_->transform().set_position({10, 2, -4});
  area_->transform().set_euler_angles({0, 90, 0});
  auto material = GrassMaterial();
  auto painted = PaintGrass(*world_, *area_, "tuft", {13, 2, 1}, material, 1);
  painted->transform().set_local_scale({2, 3, 1});
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_));

  auto combined = Combined();
  ASSERT_EQ(combined.size(), 1u);
  SceneObject& part = *combined[0]->object();
  EXPECT_EQ(part.name(), "__CombinedMeshes__");
  EXPECT_EQ(part.parent(), area_.get());
  EXPECT_FALSE(part.active_self()) << "the vegetation level decides when it shows";
  EXPECT_EQ(combined[0]->lightmapIndex, 1);
  EXPECT_EQ(part.layer(), 9);
  const auto& mesh = part.GetComponent<MeshFilter>()->mesh;
  const auto quad = GrassQuad();
  for (std::size_t v = 0; v < 4; ++v) {
    const Vec3 want = Vec3(painted->transform().local_to_world() * Vec4(quad->positions[v], 1));
    const Vec3 got = Vec3(part.transform().local_to_world() * Vec4(mesh->positions[v], 1));
    EXPECT_NEAR(glm::length(got - want), 0.0f, 1e-4f) << "vertex " << v;
    EXPECT_NEAR(mesh->uv1[v].x, quad->uv0[v].x * 0.5f + 0.1f, 1e-6f);
    EXPECT_NEAR(mesh->uv1[v].y, quad->uv0[v].y * 0.25f + 0.2f, 1e-6f);
    EXPECT_EQ(mesh->colors[v], quad->colors[v]);
  }
  auto renderer = part.GetComponent<MeshRenderer>();
  EXPECT_EQ(renderer->lightmap_index, 1);
  const Material& m = *renderer->shared_material();
  EXPECT_EQ(m.shader()->name(), "Hidden/Vantrel/Nature/CombinedGrass (Transparent Cutout)");
  EXPECT_EQ(m.name(), "meadow");
  EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.3f);
  EXPECT_EQ(m.GetColor("_IllumColor"), Color(0.9f, 0.8f, 0.7f, 1.0f));
  EXPECT_EQ(m.GetTexture("_MainTex"), material->GetTexture("_MainTex"));
  EXPECT_EQ(m.GetTexture("_LightMap").texture, LightmapSettings::Get().lightmaps[1].color);
  EXPECT_TRUE(painted->GetComponent<MeshRenderer>()->enabled()) << "the painted grass is not changed";
}

// One unusable lightmap index (negative, or beyond the scene's lightmaps) stops the combine
// before anything is replaced: the grass combined before stays, and nothing new is made.
TEST_F(GrassCombineTest, BadLightmapIndexKeepsTheOldGrass) {
  BakeLightmaps(1);
  auto material = GrassMaterial();
  PaintGrass(*world_, *area_, "good", {0, 0, 0}, material);
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_));
  const auto before = Combined();
  ASSERT_EQ(before.size(), 1u);

  for (const int bad : {-1, 1}) {
    auto wrong = PaintGrass(*world_, *area_, "wrong" + std::to_string(bad), {2, 0, 0}, material, bad);
    log_.Clear();
    EXPECT_FALSE(GraphicsOptimizer::OptimizeGrass(area_)) << bad;
    EXPECT_TRUE(log_.Contains("Invalid lightmap index: wrong" + std::to_string(bad))) << bad;
    EXPECT_EQ(Combined(), before) << "index " << bad << ": the old combined grass stays";
    EXPECT_FALSE(IsNull(before[0]->object()->GetComponent<MeshFilter>()->mesh));
    world_->DestroyImmediate(wrong);
  }
}

// What stops or thins the combine without losing grass: no baked lightmaps (a warning; the old
// grass stays), no painted grass left (a scene whose grass was combined before), and meshes that
// are not grass quads, which would overflow the index space kept for quads (skipped, named).
TEST_F(GrassCombineTest, ChecksBeforeReplacing) {
  BakeLightmaps(1);
  auto material = GrassMaterial();
  auto good = PaintGrass(*world_, *area_, "good", {0, 0, 0}, material);
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_));
  const auto before = Combined();

  LightmapSettings::Get().lightmaps.clear();
  EXPECT_FALSE(GraphicsOptimizer::OptimizeGrass(area_));
  EXPECT_TRUE(log_.Contains("Grass Combing need the baked lightmaps!...没有烘焙图"));
  EXPECT_EQ(Combined(), before);
  BakeLightmaps(1);

  good->SetActive(false);
  EXPECT_FALSE(GraphicsOptimizer::OptimizeGrass(area_));
  EXPECT_EQ(Combined(), before) << "nothing to stand for: the combined grass stays";
  good->SetActive(true);

  auto twoSided = GrassQuad();
  twoSided->SetTriangles({0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0});  // 12 indices for 4 vertices
  auto outOfRange = GrassQuad();
  outOfRange->SetTriangles({0, 1, 2, 0, 2, 3});
  outOfRange->positions.resize(8, Vec3(0));  // 8 vertices, but only 6 indices
  for (const auto& [name, mesh] : {std::pair{"two-sided", twoSided}, std::pair{"eight", outOfRange},
                                   std::pair{"cube", Mesh::Cube()}})
    PaintGrass(*world_, *area_, name, {1, 0, 0}, material, 0, mesh);
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_));
  for (const char* name : {"two-sided", "eight", "cube"})
    EXPECT_TRUE(log_.Contains(std::string("Invalid grass mesh: ") + name)) << name;
  auto combined = Combined();
  ASSERT_EQ(combined.size(), 1u);
  EXPECT_EQ(combined[0]->object()->GetComponent<MeshFilter>()->mesh->positions.size(), 4u) << "only the good quad";
}

// Materials and lightmaps file separate groups; a material without a combined replacement is
// left out with a warning.
TEST_F(GrassCombineTest, OneGroupPerMaterialAndLightmap) {
  BakeLightmaps(2);
  auto meadow = GrassMaterial("meadow");
  auto reeds = GrassMaterial("reeds");
  reeds->set_shader(Shader::Find("Vantrel/Nature/Grass (Transparent)"));
  auto plain = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"), "plain");
  PaintGrass(*world_, *area_, "a", {0, 0, 0}, meadow, 0);
  PaintGrass(*world_, *area_, "b", {1, 0, 0}, meadow, 1);
  PaintGrass(*world_, *area_, "c", {2, 0, 0}, reeds, 0);
  PaintGrass(*world_, *area_, "d", {3, 0, 0}, meadow, 0);
  PaintGrass(*world_, *area_, "e", {4, 0, 0}, plain, 0);
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area_));
  std::vector<std::tuple<std::string, int, std::size_t>> got;
  for (const auto& c : Combined())
    got.emplace_back(c->object()->GetComponent<MeshRenderer>()->shared_material()->shader()->name(), c->lightmapIndex,
                     c->object()->GetComponent<MeshFilter>()->mesh->positions.size());
  const std::string cutout = "Hidden/Vantrel/Nature/CombinedGrass (Transparent Cutout)";
  const std::string blended = "Hidden/Vantrel/Nature/CombinedGrass (Transparent)";
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, std::size_t>>{{cutout, 0, 8}, {cutout, 1, 4}, {blended, 0, 4}}));
  EXPECT_TRUE(log_.Contains("No combined grass shader for: plain"));
}

}  // namespace
