/*
 * Checks static batching of a scene, the handing of distance components to a culler and the
 * warming of shader variants, first against a device that records its operations and then on a
 * GLES device. The recorded tests build small scenes under one root, run the optimizer, and read
 * back either the batch each renderer reports or the warm-up operations. The GLES tests render
 * whole frames and compare draw calls, pixels and program compilations before and after. Both
 * fixtures release the shell services at their start and end, so a test begins without services
 * from the one before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/bind_quality.h"
#include "gles_fixture.h"
#include "graphics/quality/distance_lod.h"
#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/shader_cache.h"
#include "launch/shell_services.h"
#include "render_fixture.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/resources.h"
#include "torvo/lua/lua.h"

namespace {

using Vantrel::GraphicsOptimizer;
using namespace torvo;

// Each call makes a new material, even under a name already used; renderers share one only when
// they are given the same pointer.
std::shared_ptr<Material> Lit(const std::string& name, Color c = Color::White()) {
  auto m = std::make_shared<Material>(Shader::Find("Torvo/Lit/Diffuse"), name);
  m->SetColor("_Color", c);
  return m;
}

class OptimizerTest : public torvo::testing::RenderTest {
 protected:
  OptimizerTest() {
    ShellServices::Release();
    scene = world_->CreateObject("Scene");
  }
  ~OptimizerTest() override { ShellServices::Release(); }

  // Without a parent the object goes under whatever scene points to at that moment, so a test that
  // replaces the root must do so before it adds anything.
  std::shared_ptr<MeshRenderer> Add(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                                    SceneObject* parent = nullptr) {
    auto o = world_->CreateObject(name, parent ? parent : scene.get());
    o->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    auto r = o->AddComponent<MeshRenderer>();
    r->set_shared_material(std::move(mat));
    return r;
  }
  // Lists direct children only, in child order, so an object that the combine adds under the root
  // shows up here next to the sources.
  std::vector<std::string> ChildNames() const {
    std::vector<std::string> out;
    for (const auto& c : scene->children()) out.push_back(c->name());
    return out;
  }

  std::shared_ptr<SceneObject> scene;
};

TEST_F(OptimizerTest, LightmappedSharersAreBatchedWithoutNormalsOtherLitUsersStillNeed) {
  // Without another user the shared mesh loses its normals; an unlit user outside the batched
  // layers (or anywhere else in the loaded scenes) still lights with them, so they stay.
  world_->layers().SetName(4, "Water");
  // Both passes build everything anew, because the combine may strip normals from the shared mesh
  // for good.
  for (const bool other_user : {false, true}) {
    SCOPED_TRACE(other_user ? "another lit user" : "no other user");
    scene = world_->CreateObject("Scene");
    auto shared = Mesh::Quad();
    auto mat = Lit("Baked");
    auto a = Add("A", shared, mat);
    auto b = Add("B", shared, mat);
    // Third gets no lightmap index and is expected to stay out of the batch that A and B form.
    a->lightmap_index = b->lightmap_index = 0;
    auto third = Add("Third", Mesh::Quad(), Lit("Unbaked"));
    if (other_user) {
      // The pond is created without a parent, so it lies outside the root passed to the combine
      // and can only be found by looking through the rest of the world.
      auto water = world_->CreateObject("Pond");
      water->set_layer(4);
      water->AddComponent<MeshFilter>()->mesh = shared;
      water->AddComponent<MeshRenderer>()->set_shared_material(Lit("Pond"));
    }

    GraphicsOptimizer::StaticBatchingCombine(scene);

    // The sources stay in place as children, and the combine adds one object of its own after
    // them.
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"A", "B", "Third", "16"}));
    ASSERT_NE(ActiveStaticBatch(*a), nullptr);
    ASSERT_NE(ActiveStaticBatch(*b), nullptr);
    EXPECT_EQ(ActiveStaticBatch(*a)->mesh, ActiveStaticBatch(*b)->mesh);
    EXPECT_EQ(ActiveStaticBatch(*third), nullptr);
    // A quad has four vertices, hence four normals when they are kept and none when they are
    // stripped.
    EXPECT_EQ(shared->normals.size(), other_user ? 4u : 0u);
    EXPECT_TRUE(ActiveStaticBatch(*a)->mesh->normals.empty());  // the batch carries what its renderers use
    EXPECT_EQ(third->mesh()->normals.size(), 4u);
    world_->DestroyImmediate(scene);
    // The pond is not a child of the scene, so destroying the scene leaves it behind and it needs
    // its own removal.
    if (auto pond = world_->FindObject("Pond")) world_->DestroyImmediate(pond);
  }
}

TEST_F(OptimizerTest, OnlyStillSceneryOnTheBatchedLayersIsCombined) {
  world_->layers().SetName(3, "Scene");
  world_->layers().SetName(5, "Effects");
  // Two renderers share a mesh; the second is changed by each case. Batched: how many end up
  // in a batch.
  const std::vector<std::pair<std::string, std::function<void(MeshRenderer&)>>> cases = {
      {"Scene layer", [](MeshRenderer& r) { r.object()->set_layer(3); }},
      {"Effects layer", [](MeshRenderer& r) { r.object()->set_layer(5); }},
      {"no material", [](MeshRenderer& r) { r.shared_materials.clear(); }},
      {"animated parent", [](MeshRenderer& r) { r.object()->parent()->AddComponent<Animation>(); }},
      {"inactive", [](MeshRenderer& r) { r.object()->SetActive(false); }},
  };
  // Runs parallel to the cases, one count for each. The failing cases expect 0 and not 1: once the
  // second renderer drops out, the first has no partner and is not batched either.
  const int batched[] = {2, 0, 0, 0, 0};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    scene = world_->CreateObject("Scene");
    auto mesh = Mesh::Quad();
    auto first = Add("First", mesh, Lit("M"));
    // The holder gives the second renderer a parent of its own, so the animated case can put an
    // Animation above it without also putting one above the first.
    auto holder = world_->CreateObject("Holder", scene.get());
    auto second = Add("Second", mesh, Lit("M"), holder.get());
    // The change has to come before the combine, which judges the renderers as they are when it
    // runs.
    cases[i].second(*second);
    GraphicsOptimizer::StaticBatchingCombine(scene);
    EXPECT_EQ((ActiveStaticBatch(*first) ? 1 : 0) + (ActiveStaticBatch(*second) ? 1 : 0), batched[i]);
    world_->DestroyImmediate(scene);
  }
}

TEST_F(OptimizerTest, AddLODsHandsTheActiveDistanceComponentsToTheNormCamerasCuller) {
  auto near = world_->CreateObject("Near", scene.get());
  near->AddComponent<DistanceLOD>();
  auto hidden = world_->CreateObject("Hidden", scene.get());
  hidden->AddComponent<EffectLOD>();
  hidden->SetActive(false);
  world_->CreateObject("Group", scene.get())->AddComponent<DistanceLODGroup>();

  GraphicsOptimizer::AddLODs(scene);  // no "NormCamera" yet: nothing happens
  EXPECT_TRUE(world_->FindObjectsOfType<DistanceCuller>(true).empty());

  auto camera = MakeCamera("NormCamera");
  // A value other than zero, so that the zeros expected at the end can only come from a reset.
  camera->layer_cull_distances.fill(40.0f);
  GraphicsOptimizer::StaticBatchingCombine(scene);  // ends with AddLODs
  auto culler = camera->object()->GetComponent<DistanceCuller>();
  ASSERT_NE(culler, nullptr);
  // Only the component on the active object is counted; the one on the hidden object is left out,
  // and the group goes to its own list.
  EXPECT_EQ(culler->LODs.size(), 1u);
  EXPECT_EQ(culler->LODGroups.size(), 1u);
  for (float d : camera->layer_cull_distances) EXPECT_EQ(d, 0.0f);
}

TEST_F(OptimizerTest, PreloadAllShadersWarmsEachVariantInUseOnce) {
  torvo::testing::TempDir resources;
  std::filesystem::create_directories(resources / "Shaders");
  std::ofstream(resources / "Shaders" / "folder.shader")
      << R"({"name": "Test/Folder", "passes": [{"vertex": "void main() {}", "fragment": "void main() {}"}]})";
  // The root must point at the temporary folder before the preload, which picks up the shader file
  // from its Shaders directory.
  Resources::Shared().SetRoot(resources.path());
  auto cached = std::make_shared<Shader>("Test/Cached");
  cached->set_variant_keywords({"SHADER_QUALITY_HIGH"});
  Vantrel::ShaderCache::Add(cached);
  ShaderGlobals::EnableKeyword("SHADER_QUALITY_HIGH");
  RenderSettings::Get().fog = true;
  RenderSettings::Get().fog_mode = FogMode::kLinear;
  // Gives lightmap index 0, used by the first renderer below, a lightmap to refer to.
  LightmapSettings::Get().lightmaps = {{std::make_shared<Texture2D>("Lightmap", 2, 2), nullptr}};
  Add("Baked", Mesh::Quad(), Lit("A"))->lightmap_index = 0;
  Add("Lit", Mesh::Quad(), Lit("B"));
  Add("Lit too", Mesh::Quad(), Lit("C"));  // the same variant again
  // The renderer below this inactive object is still expected among the warmed variants, so that
  // showing it later needs no new program.
  auto off = world_->CreateObject("Off", scene.get());
  off->SetActive(false);
  Add("Unlit", Mesh::Quad(), ColorMaterial(Color::Red()), off.get());

  // Drops what was recorded during the setup, so only the operations from here on are compared.
  device_->ClearOps();
  GraphicsOptimizer::PreloadAllShaders();
  // The root is global and the folder is temporary, so it is reset before any check can end the
  // test.
  Resources::Shared().SetRoot({});

  std::vector<std::pair<std::string, std::vector<std::string>>> warmed;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kWarmUp)) warmed.emplace_back(op->shader, op->keywords);
  using K = std::vector<std::string>;
  // The order is part of the check: variants used by the scene's renderers, then the shader from
  // the folder, then the cached one. Three lit renderers give two entries, since the last two need
  // the same keywords. Fog and lightmap keywords appear only on the scene's variants.
  EXPECT_EQ(warmed, (std::vector<std::pair<std::string, K>>{
                        {"Torvo/Lit/Diffuse", K{"FOG_LINEAR", "LIGHTMAP_ON", "SHADER_QUALITY_HIGH"}},
                        {"Torvo/Lit/Diffuse", K{"FOG_LINEAR", "SHADER_QUALITY_HIGH"}},
                        {"Torvo/Unlit/Color", K{"FOG_LINEAR", "SHADER_QUALITY_HIGH"}},
                        {"Test/Folder", K{"SHADER_QUALITY_HIGH"}},
                        {"Test/Cached", K{"SHADER_QUALITY_HIGH"}},
                    }));
}

TEST_F(OptimizerTest, ScriptsOptimizeTheSceneTheyLoaded) {
  auto a = Add("A", Mesh::Cube(), Lit("M"));
  auto b = Add("B", Mesh::Cube(), Lit("M"));
  lua::State lua;
  lua::BindCore(lua);
  Vantrel::BindQuality(lua);
  lua.SetGlobal("scene", scene);
  lua.Run(R"(
    local O = Native.Vantrel.GraphicsOptimizer
    O.StaticBatchingCombine(scene)
    O.AddLODs(scene)
    O.PreloadAllShaders()
  )", "optimize");
  EXPECT_NE(ActiveStaticBatch(*a), nullptr);
  EXPECT_EQ(ActiveStaticBatch(*a)->mesh, ActiveStaticBatch(*b)->mesh);
  // No operations are cleared in this test; it is enough that at least one warm-up was recorded.
  EXPECT_FALSE(device_->OpsOf(RecordedKind::kWarmUp).empty());
}

// --- on the GPU --------------------------------------------------------------------------------

class OptimizerGlesTest : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so without this check the setup
    // would go on with a world that may not exist.
    if (IsSkipped()) return;
    ShellServices::Release();
    auto sun = world_->CreateObject("Sun");
    sun->transform().set_euler_angles({50, -30, 0});
    sun->AddComponent<Light>();
    auto cam = world_->CreateObject("Cam");
    cam->transform().set_position({0, 3.5f, -5.5f});
    cam->transform().set_euler_angles({35, 0, 0});
    camera = cam->AddComponent<Camera>();
    camera->clear_flags = CameraClearFlags::kSolidColor;
    camera->background_color = Color(0.3f, 0.4f, 0.6f, 1.0f);
  }
  // Google Test calls this after a skipped SetUp too. The services go first, while the base
  // fixture is still up.
  void TearDown() override {
    ShellServices::Release();
    GlesTest::TearDown();
  }

  /// A grid of lit cubes in four materials, turned and scaled each its own way.
  std::shared_ptr<SceneObject> Props(std::shared_ptr<Shader> shader, int side) {
    auto root = world_->CreateObject("Props");
    std::vector<std::shared_ptr<Material>> mats;
    const Color colours[] = {Color(0.9f, 0.3f, 0.2f, 1), Color(0.3f, 0.8f, 0.3f, 1), Color(0.9f, 0.8f, 0.2f, 1),
                             Color(0.6f, 0.6f, 0.9f, 1)};
    for (const Color& c : colours) {
      mats.push_back(std::make_shared<Material>(shader, "Prop"));
      mats.back()->SetColor("_Color", c);
    }
    for (int i = 0; i < side * side; ++i) {
      auto o = world_->CreateObject("Prop", root.get());
      // The remainder gives the column and the integer division the row, centred on the origin.
      // With side 8, prop 10 is in column 2 and row 1, so x = (2 - 4) * 1.1 = -2.2 and z = (1 - 4)
      // * 1.1 = -3.3.
      o->transform().set_position({(i % side - side / 2.0f) * 1.1f, 0.3f, (i / side - side / 2.0f) * 1.1f});
      o->transform().set_euler_angles({0, static_cast<float>(i * 37 % 90), 0});
      o->transform().set_local_scale({0.6f, 0.4f + 0.05f * static_cast<float>(i % 7), 0.6f});
      o->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
      // The index runs 0, 3, 2, 1 and repeats, so neighbours in a row differ in material and a
      // grid of side 2 uses all four.
      o->AddComponent<MeshRenderer>()->set_shared_material(mats[static_cast<std::size_t>(i * 7 % 4)]);
    }
    return root;
  }
  // The device's counter keeps growing, so one frame's share is the difference around the render.
  int DrawCallsOfOneFrame() {
    const int before = GetGlesStats(*device_)->draw_calls;
    renderer_->RenderFrame();
    return GetGlesStats(*device_)->draw_calls - before;
  }

  std::shared_ptr<Camera> camera;
};

TEST_F(OptimizerGlesTest, BatchingCutsTheDrawCallsAndKeepsThePicture) {
  auto props = Props(Shader::Find("Torvo/Lit/Diffuse"), 8);
  const int unbatched = DrawCallsOfOneFrame();
  // The picture has to be read before the combine and the next frame, which would replace it.
  auto before = Read();
  GraphicsOptimizer::StaticBatchingCombine(props);
  const int batched = DrawCallsOfOneFrame();
  auto after = Read();
  ASSERT_TRUE(before && after);

  EXPECT_GE(unbatched, 40);  // most of the 64 props are in view
  // A ratio and not a fixed count: 50 draws before allow at most 10 after.
  EXPECT_GE(unbatched, 5 * batched) << unbatched << " draws before, " << batched << " after";
  double difference = 0.0;
  int changed = 0;
  for (int y = 0; y < before->height(); ++y)
    for (int x = 0; x < before->width(); ++x) {
      const Color a = before->GetPixel(x, y), b = after->GetPixel(x, y);
      // The mean of the three colour channels, with alpha left out: a change of 3/255 in red alone
      // counts as 1/255.
      const double d = (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
      difference += d;
      changed += d > 0.0 ? 1 : 0;
    }
  difference /= before->width() * before->height();
  // On average a pixel may move by one step of an 8-bit channel, which leaves room for rounding
  // when vertices are transformed ahead of time.
  EXPECT_LE(difference, 1.0 / 255.0) << changed << " pixels changed";
  // The picture is of the props, not of the background alone.
  int background = 0;
  const Color sky = camera->background_color;
  for (int y = 0; y < after->height(); ++y)
    for (int x = 0; x < after->width(); ++x) {
      const Color c = after->GetPixel(x, y);
      // The three channel differences are summed, so a pixel counts as sky only within about five
      // 8-bit steps in total.
      background += std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b) < 0.02f ? 1 : 0;
    }
  // At least a quarter of the picture must show something other than sky; two empty frames would
  // otherwise pass the comparison above.
  EXPECT_LT(background, after->width() * after->height() * 3 / 4);
  std::printf("%d draws before, %d after; %d pixels changed, mean difference %.5f\n", unbatched, batched, changed, difference);
}

TEST_F(OptimizerGlesTest, PreloadedShadersLeaveTheFirstFrameNothingToCompile) {
  RenderSettings::Get().fog = true;
  RenderSettings::Get().fog_mode = FogMode::kExponential;
  LightmapSettings::Get().lightmaps = {{std::make_shared<Texture2D>("Lightmap", 2, 2), nullptr}};
  // A shader copy of its own is new to the device: every program of it must be built.
  auto fresh = [] { return std::make_shared<Shader>(*Shader::Find("Torvo/Lit/Diffuse")); };
  // Builds four cubes, one of them lightmapped, and a skinned figure, all with the given shader,
  // so that one frame needs three different programs of it.
  auto scene = [&](std::shared_ptr<Shader> shader) {
    auto root = Props(shader, 2);
    root->children()[0]->GetComponent<MeshRenderer>()->lightmap_index = 0;
    // A skinned figure of the same shader draws with the skinned form of its programs.
    auto mesh = Mesh::Quad();
    // Ties each vertex fully to bone 0; the weights sum to 1, and the single bind pose and single
    // bone below match that index.
    BoneWeight whole;
    whole.index = {0, 0, 0, 0};
    whole.weight = {1.0f, 0.0f, 0.0f, 0.0f};
    mesh->bone_weights.assign(mesh->positions.size(), whole);
    mesh->bind_poses = {Mat4(1.0f)};
    // Called after the mesh's arrays have been edited directly, so that users of the mesh notice
    // the edit.
    mesh->MarkChanged();
    auto figure = world_->CreateObject("Figure", root.get());
    figure->transform().set_position({0, 0.8f, 0});
    auto skin = figure->AddComponent<SkinnedMeshRenderer>();
    skin->shared_mesh = mesh;
    skin->bones = {SharedFrom(&figure->transform())};
    skin->set_shared_material(std::make_shared<Material>(shader, "Figure"));
    return root;
  };

  // Without the preload, the first frame builds its programs.
  auto cold = scene(fresh());
  int compiled = GetGlesStats(*device_)->program_compilations;
  DrawCallsOfOneFrame();
  // Lightmapped and not, and the skinned form, all with fog.
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations - compiled, 3);
  // Removes the first set, so that the preload and the next frame deal with the second shader copy
  // alone.
  world_->DestroyImmediate(cold);

  scene(fresh());
  compiled = GetGlesStats(*device_)->program_compilations;
  GraphicsOptimizer::PreloadAllShaders();
  // A lower bound, because the preload is not limited to what this scene draws.
  EXPECT_GE(GetGlesStats(*device_)->program_compilations - compiled, 3);
  compiled = GetGlesStats(*device_)->program_compilations;
  // A frame that drew nothing would also compile nothing, so the unchanged count below needs this
  // check.
  EXPECT_GT(DrawCallsOfOneFrame(), 0);
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations, compiled);
}

}  // namespace
