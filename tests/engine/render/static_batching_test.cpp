/*
 * Merges quads into one static batch mesh, renders frames on a recording device and reads the
 * recorded draws back to see which index ranges were joined. The fixture keeps the quads and the
 * batch root so that a test can move, hide or change them between frames. The tests cover how
 * ranges join and split, how vertices and lightmap areas are baked, and when renderers go back to
 * their own mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render_fixture.h"

namespace torvo {
namespace {

class StaticBatchingTest : public testing::RenderTest {
 protected:
  // The tests all render frames, so the camera is in place before any test body runs.
  StaticBatchingTest() { MakeCamera("Cam"); }

  /// Quads in a row along x, one per material given, all combined under "Batch".
  void MakeRow(const std::vector<std::shared_ptr<Material>>& materials) {
    std::vector<std::shared_ptr<SceneObject>> objects;
    for (std::size_t i = 0; i < materials.size(); ++i) {
      // Quad i sits at x = i - 1.5, so four quads stand at -1.5, -0.5, 0.5 and 1.5. Tests that
      // move a quad away use these values to put it back.
      quads.push_back(MakeQuad("Q" + std::to_string(i), {static_cast<float>(i) - 1.5f, 0, 0}, materials[i]));
      objects.push_back(SharedFrom(quads.back()->object()));
    }
    root = world_->CreateObject("Batch");
    // The count returned must equal the number of quads, which shows that none was left out of the
    // batch.
    ASSERT_EQ(CombineStaticBatches(objects, *root), static_cast<int>(materials.size()));
  }

  /// The draws of one frame as (mesh, material, first index, index count).
  std::vector<std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>> Frame() {
    // The device keeps adding to its list of operations, so draws from an earlier frame would be
    // counted again without this.
    device_->ClearOps();
    renderer_->RenderFrame();
    std::vector<std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>> out;
    for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
      out.emplace_back(op->mesh, op->material, op->first_index, op->index_count);
    // Runs at one distance come in no set order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
    return out;
  }

  // MakeRow appends here in the order of its materials, so quads[i] goes with materials[i]. A test
  // that calls it again must clear the list first.
  std::vector<std::shared_ptr<MeshRenderer>> quads;
  std::shared_ptr<SceneObject> root;
};

TEST_F(StaticBatchingTest, VisibleRangesOfOneMaterialJoinIntoOneDraw) {
  auto a = ColorMaterial(Color::Red(), "A");
  auto b = ColorMaterial(Color::Green(), "B");
  MakeRow({a, a, b, a});
  const std::string combined = ActiveStaticBatch(*quads[0])->mesh->name();
  // Ranges lie by material: A's three quads first (0..17), then B's (18..23).
  using Draw = std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>;
  // Each quad has six indices. The first, second and fourth quads use A and take 0 to 5, 6 to 11
  // and 12 to 17; the third uses B and takes 18 to 23.
  EXPECT_EQ(Frame(), (std::vector<Draw>{{combined, "A", 0, 18}, {combined, "B", 18, 6}}));

  // One out of view still keeps its run together (drawn clipped), but is not seen.
  quads[1]->object()->transform().set_position({0, 0, -20});
  // The hidden-from-view range 6 to 11 lies between two visible ones, so drawing it along costs
  // less than splitting and the count stays 18.
  EXPECT_EQ(Frame(), (std::vector<Draw>{{combined, "A", 0, 18}, {combined, "B", 18, 6}}));
  EXPECT_FALSE(quads[1]->is_visible());
  EXPECT_TRUE(quads[0]->is_visible());
  // Nor does it make a draw of its own at the end of a run.
  quads[3]->object()->transform().set_position({0, 0, -20});
  // With the second and fourth quads out of view, only the first range of A is visible. The run
  // ends at its last visible range, so the count drops from 18 to 6.
  EXPECT_EQ(Frame(), (std::vector<Draw>{{combined, "A", 0, 6}, {combined, "B", 18, 6}}));
  quads[1]->object()->transform().set_position({-0.5f, 0, 0});
  quads[3]->object()->transform().set_position({1.5f, 0, 0});

  // A hidden renderer leaves a gap: its neighbours draw on either side of it.
  quads[1]->set_enabled(false);
  // Disabling is stricter than being out of view: indices 6 to 11 must not be drawn, so A splits
  // into 0 to 5 and 12 to 17.
  EXPECT_EQ(Frame(), (std::vector<Draw>{{combined, "A", 0, 6}, {combined, "A", 12, 6}, {combined, "B", 18, 6}}));

  // Its own material copy takes a renderer out of its run, drawn with that copy.
  quads[1]->set_enabled(true);
  // Calling material() is what detaches this renderer from the shared material; the new name only
  // makes its draw easy to find. Its range still comes from the combined mesh.
  quads[3]->material()->set_name("A (own)");
  EXPECT_EQ(Frame(), (std::vector<Draw>{{combined, "A", 0, 12}, {combined, "A (own)", 12, 6}, {combined, "B", 18, 6}}));
}

TEST_F(StaticBatchingTest, VerticesAreBakedIntoTheRootsSpaceWithTheirLightmapArea) {
  auto lightmap = std::make_shared<Texture2D>("Lightmap", 4, 4);
  // Renderers refer to this list by index, so lightmap_index 0 below means this entry.
  LightmapSettings::Get().lightmaps = {{lightmap, nullptr}};
  auto left = MakeQuad("Left", {-1, 0.5f, 2}, ColorMaterial(Color::Red(), "A"));
  auto right = MakeQuad("Right", {1, 0, 0}, ColorMaterial(Color::Red(), "A"));
  // The scale here and the root's offset below make local, world and root space differ, so a
  // transform left out of the baking would show up as a distance.
  left->object()->transform().set_local_scale({2, 1, 1});
  left->lightmap_index = 0;
  left->lightmap_scale_offset = {0.5f, 0.25f, 0.5f, 0.0f};
  root = world_->CreateObject("Batch");
  root->transform().set_position({3, 0, 0});
  ASSERT_EQ(CombineStaticBatches(std::vector{SharedFrom(left->object()), SharedFrom(right->object())}, *root), 2);

  const StaticBatchPart* part = ActiveStaticBatch(*left);
  ASSERT_NE(part, nullptr);
  const Mesh& mesh = *part->mesh;
  const Mesh& quad = *left->mesh();
  const Mat4 root_to_world = root->transform().local_to_world();
  const IndexRange range = part->ranges[0];
  // Walks the batch range and the quad's own triangles in step, since baking keeps the index
  // order. Each combined vertex, taken to the world by the root, must land where the quad's own
  // transform puts the original.
  for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
    const std::uint32_t local = quad.triangles()[i - range.first];
    const Vec3 world = Vec3(left->object()->transform().local_to_world() * Vec4(quad.positions[local], 1.0f));
    const std::uint32_t v = mesh.triangles()[i];
    EXPECT_NEAR(glm::distance(Vec3(root_to_world * Vec4(mesh.positions[v], 1.0f)), world), 0.0f, 1e-5f);
    // The quad has no second UV set: the draw read zero there, scaled and offset into its area.
    EXPECT_EQ(mesh.uv1[v], Vec2(0.5f, 0.0f));
  }

  Frame();
  bool lightmapped_draw = false;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw)) {
    if (!op->HasKeyword("LIGHTMAP_ON")) continue;
    lightmapped_draw = true;
    // The vertices are already in the root's space, so the draw uses the root's matrix and not the
    // quad's.
    EXPECT_EQ(op->model, root_to_world);
    ASSERT_NE(op->Value("torvo_LightmapST"), nullptr);
    // The area is already in the UVs. Anything but scale one and offset zero here would apply it
    // twice.
    EXPECT_EQ(op->Value("torvo_LightmapST")->v, Vec4(1, 1, 0, 0));
  }
  // Guards the loop above, which would pass without checking anything if no draw had the lightmap
  // keyword.
  EXPECT_TRUE(lightmapped_draw);
}

TEST_F(StaticBatchingTest, LightmapAreasNotBakedKeepTheirRenderersApart) {
  LightmapSettings::Get().lightmaps = {{std::make_shared<Texture2D>("Lightmap", 4, 4), nullptr}};
  auto a = ColorMaterial(Color::Red(), "A");
  std::vector<std::shared_ptr<SceneObject>> objects;
  for (int i = 0; i < 3; ++i) {
    quads.push_back(MakeQuad("Q", {static_cast<float>(i), 0, 0}, a));
    quads.back()->lightmap_index = 0;
    // The first two quads share one lightmap area and the third has another.
    quads.back()->lightmap_scale_offset = {0.5f, 0.5f, i == 2 ? 0.5f : 0.0f, 0.0f};
    objects.push_back(SharedFrom(quads.back()->object()));
  }
  root = world_->CreateObject("Batch");
  StaticBatchOptions no_second_uvs;
  // Without the second UV set there is nowhere to bake the areas, so each draw has to pass its
  // area as a value, and only renderers with equal areas can share a draw.
  no_second_uvs.attributes = kVertexAllAttributes & ~kVertexUv1;
  ASSERT_EQ(CombineStaticBatches(objects, *root, no_second_uvs), 3);
  Frame();
  std::vector<std::pair<std::uint32_t, Vec4>> draws;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw)) draws.emplace_back(op->index_count, op->Value("torvo_LightmapST")->v);
  std::sort(draws.begin(), draws.end(), [](const auto& x, const auto& y) { return x.second.z < y.second.z; });
  // Two quads with the same area join into 12 indices, and the third draws its 6 alone. Sorting by
  // the x offset makes the order fixed.
  EXPECT_EQ(draws, (std::vector<std::pair<std::uint32_t, Vec4>>{{12, {0.5f, 0.5f, 0.0f, 0.0f}}, {6, {0.5f, 0.5f, 0.5f, 0.0f}}}));
}

TEST_F(StaticBatchingTest, ARendererWhoseBatchNoLongerHoldsDrawsItsOwnMesh) {
  // Three ways to end a batch: the root goes away, the filters get another mesh, or the source
  // mesh is marked as changed after combining.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"root destroyed", [this] { world_->DestroyImmediate(root); }},
      {"mesh replaced", [this] {
         for (auto& q : quads) q->object()->GetComponent<MeshFilter>()->mesh = Mesh::Quad();
       }},
      {"mesh edited", [this] {
         for (auto& q : quads) q->mesh()->MarkChanged();
       }},
  };
  for (const auto& [name, end_batch] : cases) {
    SCOPED_TRACE(name);
    // Quads left from the previous case would add their own draws to this one's counts.
    for (auto& q : quads) world_->DestroyImmediate(SharedFrom(q->object()));
    quads.clear();
    auto a = ColorMaterial(Color::Red(), "A");
    MakeRow({a, a});
    // A single draw proves the batch was working before it is ended, so the two draws afterwards
    // are the result of that step.
    ASSERT_EQ(Frame().size(), 1u);
    end_batch();
    const auto draws = Frame();
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& d : draws) EXPECT_EQ(std::get<0>(d), "Quad");
  }
}

}  // namespace
}  // namespace torvo
