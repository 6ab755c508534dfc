// The render components' descriptions: what a scene document sets reaches the components, and a
// copy carries it.
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/assets/template.h"
#include "torvo/render/render.h"

namespace torvo {
namespace {

class RenderComponentsTest : public testing::WorldTest {
 protected:
  // Documents name components by type, so the types have to be registered before a test
  // instantiates one.
  RenderComponentsTest() { RegisterRenderComponents(); }
};

TEST_F(RenderComponentsTest, DocumentsSetEveryRendererSlotCullingAndBones) {
  // The material list has a null in the middle and the body carries two renderers, so a reader
  // that skips empty slots or mixes up the components' fields shows up in the checks.
  auto parsed = Template::Parse(AssetType::kScene, "scene", R"({"roots": [
    {"name": "Eye", "components": [{"type": "Camera", "fields": {
      "cullingMask": -1, "invertCulling": true, "forceIntoRenderTexture": true, "layerCullDistances": [0, 50, 80]}}]},
    {"name": "Body", "children": [{"name": "Bone"}], "components": [
      {"type": "SkinnedMeshRenderer", "fields": {
        "materials": [{"asset": "red"}, null, {"asset": "blue"}], "sortingOrder": 3,
        "bones": [{"object": "Bone"}, {"object": ""}]}},
      {"type": "MeshRenderer", "fields": {"materials": [{"asset": "blue"}], "lightmapIndex": 2}}]},
    {"name": "Lamp", "components": [{"type": "Projector", "fields": {"material": {"asset": "red"}, "ignoreLayers": 32}}]}
  ]})");
  ASSERT_TRUE(parsed.ok()) << parsed.status();
  auto doc = *parsed;
  auto red = std::make_shared<Material>(nullptr, "red");
  auto blue = std::make_shared<Material>(nullptr, "blue");
  // Asset names are resolved through this callback during instantiation, so it must be in place
  // before InstantiateAll. It also checks that the fields ask for materials and not just for a
  // name.
  doc->lookup = [&](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    EXPECT_EQ(type, AssetType::kMaterial);
    return name == "red" ? red : name == "blue" ? blue : nullptr;
  };
  auto roots = doc->InstantiateAll(*world_);
  ASSERT_EQ(roots.size(), 3u);
  auto projector = roots[2]->GetComponent<Projector>();
  ASSERT_TRUE(projector);
  EXPECT_EQ(projector->material, red);
  // The document's 32 is a bit mask, 1 << 5, so it means layer 5 and not layer 32.
  EXPECT_EQ(projector->ignore_layers, 1u << 5);

  auto camera = roots[0]->GetComponent<Camera>();
  ASSERT_TRUE(camera);
  // The signed -1 of the document has to arrive as all 32 bits set, which selects every layer.
  EXPECT_EQ(camera->culling_mask, 0xFFFFFFFFu);
  EXPECT_TRUE(camera->invert_culling);
  EXPECT_TRUE(camera->force_into_render_texture);
  EXPECT_EQ(camera->layer_cull_distances[1], 50.0f);
  EXPECT_EQ(camera->layer_cull_distances[2], 80.0f);
  // The document lists three distances, which fill layers 0 to 2; the layers after them stay at
  // zero.
  EXPECT_EQ(camera->layer_cull_distances[3], 0.0f);

  // Used for the original and for its copy. An ASSERT in here leaves only the lambda, so the test
  // goes on after it.
  auto check = [&](SceneObject& body) {
    auto skinned = body.GetComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(skinned);
    ASSERT_EQ(skinned->shared_materials.size(), 3u);
    EXPECT_EQ(skinned->shared_materials[0], red);
    EXPECT_EQ(skinned->shared_materials[1], nullptr);
    EXPECT_EQ(skinned->shared_materials[2], blue);
    EXPECT_EQ(skinned->sorting_order, 3);
    ASSERT_EQ(skinned->bones.size(), 2u);
    // Compared with the child of the body passed in, so a copy whose bones still pointed into the
    // original would fail.
    EXPECT_EQ(skinned->bones[0].lock().get(), body.transform().Find("Bone"));
    EXPECT_EQ(skinned->bones[1].lock().get(), &body.transform());
    auto mesh = body.GetComponent<MeshRenderer>();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->shared_material(), blue);
    EXPECT_EQ(mesh->lightmap_index, 2);
  };
  check(*roots[1]);
  auto copy = CloneObject(*world_, *roots[1]);
  ASSERT_TRUE(copy);
  check(*copy);  // the copy's bones are its own
}

// A scene's lightmaps: its document's textures are the lightmaps while it lives; when it goes,
// it takes back only what is still its own.
TEST_F(RenderComponentsTest, SceneLightmapsHoldTheLightmapsWhileTheSceneLives) {
  // This fixture does not reset the lightmap settings, so the test does it at both ends to keep
  // its state away from others.
  LightmapSettings::Reset();
  auto parsed = Template::Parse(AssetType::kScene, "scene", R"({"roots": [
    {"name": "Baked", "components": [{"type": "SceneLightmaps", "fields": {"lightmaps": [{"asset": "a"}, {"asset": "b"}]}}]}
  ]})");
  ASSERT_TRUE(parsed.ok()) << parsed.status();
  auto a = std::make_shared<Texture2D>("a", 1, 1), b = std::make_shared<Texture2D>("b", 1, 1);
  (*parsed)->lookup = [&](std::string_view name, std::optional<AssetType>) -> std::shared_ptr<Asset> {
    return name == "a" ? a : b;
  };
  // The first round destroys the scene with its lightmaps still in place and expects an empty
  // list. The second replaces the list beforehand and expects the one new entry to survive.
  for (const bool replaced : {false, true}) {
    auto roots = (*parsed)->InstantiateAll(*world_);
    // A reference to the live settings, so it shows what instantiating the scene has just stored.
    const auto& maps = LightmapSettings::Get().lightmaps;
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].color, a);
    EXPECT_EQ(maps[1].color, b);
    // The replacement reuses the scene's own texture b, so a matching texture alone must not make
    // the scene clear the list.
    if (replaced) LightmapSettings::Get().lightmaps = {{b, nullptr}};
    // Destroys the object at once, so the component has given up its lightmaps before the next
    // line looks.
    world_->DestroyImmediate(roots[0]);
    EXPECT_EQ(LightmapSettings::Get().lightmaps.size(), replaced ? 1u : 0u) << replaced;
  }
  LightmapSettings::Reset();
}

}  // namespace
}  // namespace torvo
