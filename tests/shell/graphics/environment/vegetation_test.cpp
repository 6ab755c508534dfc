// The vegetation set-up (levels, lightmaps, the editor's own combine, the singleton's lifetime),
// the wind's and the height fog's global values, and the terrain's shader switch.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/environment/height_fog.h"
#include "graphics/environment/image_datas.h"
#include "graphics/environment/terrain_renderer.h"
#include "graphics/environment/vegetation_edit.h"
#include "graphics/environment/vegetation_setup.h"
#include "graphics/environment/wind.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/graphics_setup.h"
#include "render_fixture.h"
#include "vegetation_fixture.h"
#include "water_fixture.h"

namespace {

using namespace torvo;
using Vantrel::CombinedGrassMesh;
using Vantrel::DetailInfo;
using Vantrel::GraphicsOptimizer;
using Vantrel::VegetationQuality;
using Vantrel::VegetationSetup;
using vegetation_test::BakeLightmaps;
using vegetation_test::GrassMaterial;
using vegetation_test::PaintGrass;

class VegetationTest : public torvo::testing::RenderTest {
 protected:
  /// An area with `quads` painted quads of one material on lightmap 0.
  std::shared_ptr<SceneObject> Area(int quads = 3) {
    auto area = world_->CreateObject("Meadow");
    auto material = GrassMaterial();
    for (int i = 0; i < quads; ++i) PaintGrass(*world_, *area, "g" + std::to_string(i), {float(i), 0, 0}, material);
    return area;
  }
  static std::vector<bool> Shown(const SceneObject& area) {
    std::vector<bool> shown;
    for (const auto& c : area.GetComponentsInChildren<CombinedGrassMesh>(true)) shown.push_back(c->object()->active_self());
    return shown;
  }
  water_test::FreshShell shell_;
};

// The level written before the area loads is applied at its start; later writes reach it, also
// through the quality tiers' fan-out.
TEST_F(VegetationTest, LevelLowBeforeLoadKeepsCombinedGrassHidden) {
  BakeLightmaps(1);
  auto area = Area();
  ASSERT_TRUE(GraphicsOptimizer::OptimizeGrass(area));
  VegetationQuality::SetQualityLevel(VegetationQuality::Quality::Low);
  area->AddComponent<VegetationSetup>();
  Step();
  EXPECT_EQ(Shown(*area), std::vector<bool>{false});
  Vantrel::GraphicsSetup::SetQualityLevel(2);  // Low detail: vegetation High
  EXPECT_EQ(Shown(*area), std::vector<bool>{true});
  Vantrel::GraphicsSetup::SetQualityLevel(1);  // Lowest: vegetation Low
  EXPECT_EQ(Shown(*area), std::vector<bool>{false});
}

// Outside the editor the combined meshes come with the scene: each whose index names a scene
// lightmap gets that lightmap; -1 or an index beyond the lightmaps keeps the material's own.
TEST_F(VegetationTest, CombinedGrassTakesItsLightmapWhenTheIndexIsValid) {
  BakeLightmaps(2);
  auto area = world_->CreateObject("Meadow");
  area->SetActive(false);
  auto keep = std::make_shared<Texture2D>("own", 1, 1);
  std::vector<std::shared_ptr<Material>> materials;
  for (const int index : {0, 1, -1, 2}) {
    auto o = world_->CreateObject("part" + std::to_string(index), area.get());
    o->AddComponent<CombinedGrassMesh>()->lightmapIndex = index;
    o->AddComponent<MeshFilter>()->mesh = vegetation_test::GrassQuad();
    auto m = std::make_shared<Material>(Shader::Find("Hidden/Vantrel/Nature/CombinedGrass (Transparent Cutout)"));
    m->SetTexture("_LightMap", keep);
    o->AddComponent<MeshRenderer>()->set_shared_material(m);
    materials.push_back(m);
  }
  area->AddComponent<VegetationSetup>();
  area->SetActive(true);
  Step();
  const auto& maps = LightmapSettings::Get().lightmaps;
  EXPECT_EQ(materials[0]->GetTexture("_LightMap").texture, maps[0].color);
  EXPECT_EQ(materials[1]->GetTexture("_LightMap").texture, maps[1].color);
  EXPECT_EQ(materials[2]->GetTexture("_LightMap").texture, keep);
  EXPECT_EQ(materials[3]->GetTexture("_LightMap").texture, keep);
  EXPECT_EQ(Shown(*area), (std::vector<bool>{true, true, true, true}));
}

// Inside the editor the set-up combines the painted grass itself and removes it; a combine that
// fails (here: one bad lightmap index) leaves the painted grass, the only grass there is. Painted
// grass is never static, so that static batching leaves it to the combine.
TEST_F(VegetationTest, EditorCombinesAtStartAndKeepsPaintedGrassWhenThatFails) {
  world_->application().set_platform(Platform::kEditor);
  BakeLightmaps(1);
  for (const bool bad : {false, true}) {
    auto area = Area(4);
    area->SetActive(false);
    if (bad) area->GetComponentsInChildren<MeshRenderer>(true)[2]->lightmap_index = -1;
    area->AddComponent<VegetationSetup>();
    area->SetActive(true);
    for (const auto& info : area->GetComponentsInChildren<DetailInfo>(true)) EXPECT_FALSE(info->object()->is_static());
    Step();
    EXPECT_EQ(area->GetComponentsInChildren<DetailInfo>(true).size(), bad ? 4u : 0u) << bad;
    EXPECT_EQ(Shown(*area), bad ? std::vector<bool>{} : std::vector<bool>{true}) << bad;
    world_->DestroyImmediate(area);
  }
}

// The singleton is a weak reference: once its scene is gone it reads null, and a level change
// reaches nothing (rather than an area that no longer exists).
TEST_F(VegetationTest, InstanceReadsNullAfterItsSceneUnloads) {
  BakeLightmaps(1);
  auto area = Area();
  area->AddComponent<VegetationSetup>();
  Step();
  EXPECT_EQ(VegetationSetup::Instance().get(), area->GetComponent<VegetationSetup>().get());
  world_->LoadScene("next");
  EXPECT_EQ(VegetationSetup::Instance(), nullptr);
  VegetationQuality::SetQualityLevel(VegetationQuality::Quality::Low);
  VegetationQuality::SetQualityLevel(VegetationQuality::Quality::High);
  Step();
}

// "_Wind" on a virtual clock: the swing is sin(t x frequency) x strength, so with the defaults
// it stays within +-0.5 and reaches both ends over one period of 2π seconds.
TEST_F(VegetationTest, WindSwingStaysInRange) {
  auto o = world_->CreateObject("Wind");
  o->transform().set_euler_angles({0, 90, 0});
  o->AddComponent<Vantrel::Wind>();
  const int wind = PropertyToID("_Wind");
  float low = 1, high = -1;
  for (int frame = 0; frame < 200; ++frame) {
    Step(1, 0.05);
    const Vec4 w = ShaderGlobals::GetVector(wind);
    ASSERT_NEAR(w.w, 0.5f * std::sin(world_->time().time()), 1e-4f) << "frame " << frame;
    ASSERT_LE(std::abs(w.w), 0.5f);
    EXPECT_NEAR(glm::length(Vec3(w) - Vec3(1, 0, 0)), 0.0f, 1e-5f) << "the wind blows along its forward";
    low = std::min(low, w.w);
    high = std::max(high, w.w);
  }
  EXPECT_LT(low, -0.49f);
  EXPECT_GT(high, 0.49f);
}

// The gusts need a noise texture: without one only "_Wind" is published and "GRASS_WIND" stays
// off; giving one switches it on with the gust values; disabling the wind switches it off.
TEST_F(VegetationTest, GustKeywordFollowsTheNoiseTexture) {
  auto wind = world_->CreateObject("Wind")->AddComponent<Vantrel::Wind>();
  Step();
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("GRASS_WIND"));
  auto noise = std::make_shared<Texture2D>("noise", 4, 4);
  wind->SetGrassNoise(noise);
  Step();
  EXPECT_TRUE(ShaderGlobals::IsKeywordEnabled("GRASS_WIND"));
  EXPECT_EQ(ShaderGlobals::GetTexture(PropertyToID("_GrassNoiseTex")).texture, noise);
  const Vec4 gusts = ShaderGlobals::GetVector(PropertyToID("_GrassNoise"));
  EXPECT_NEAR(gusts.x, 0.2f, 1e-6f);
  EXPECT_NEAR(gusts.y, 1.0f / 50.0f, 1e-6f);
  EXPECT_NEAR(gusts.z, 0.5f, 1e-6f);
  EXPECT_NEAR(gusts.w, 2.0f, 1e-6f);
  wind->noiseScale = 0;  // no tile size: a flat sample, not an infinite inverse
  Step();
  EXPECT_EQ(ShaderGlobals::GetVector(PropertyToID("_GrassNoise")).y, 0.0f);
  wind->set_enabled(false);
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("GRASS_WIND"));
  wind->set_enabled(true);
  wind->SetGrassNoise(nullptr);
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("GRASS_WIND"));
}

// The fog's values while enabled; a range or density edited below 0 becomes 0, and a range of 0
// still publishes a finite inverse (a sharp edge, not an infinite one).
TEST_F(VegetationTest, HeightFogPublishesFiniteValues) {
  auto fog = world_->CreateObject("Fog")->AddComponent<Vantrel::HeightFog>();
  const int id = PropertyToID("_FogHeight");
  EXPECT_TRUE(ShaderGlobals::IsKeywordEnabled("FOG_HEIGHT"));
  EXPECT_EQ(ShaderGlobals::GetVector(id), Vec4(100, 1.0f / 50, 1, 8));
  fog->SetHeightRange(-3);
  fog->SetDensity(-1);
  EXPECT_EQ(fog->heightRange(), 0.0f);
  EXPECT_EQ(fog->density(), 0.0f);
  const Vec4 v = ShaderGlobals::GetVector(id);
  EXPECT_TRUE(std::isfinite(v.y));
  EXPECT_FLOAT_EQ(v.y, 1.0f / Vantrel::HeightFog::kMinHeightRange);
  EXPECT_EQ(v.z, 0.0f);
  fog->set_enabled(false);
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("FOG_HEIGHT"));
  fog->SetHeightStart(20);
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("FOG_HEIGHT")) << "an edit of a disabled fog publishes nothing";
  fog->set_enabled(true);
  EXPECT_EQ(ShaderGlobals::GetVector(id).x, 20.0f);
}

// The terrain takes the four-layer shader in place of the package's only with baked lightmaps;
// its own material instance (in play mode) goes to queue 2497 either way; the editing tool's
// object is left out of builds.
TEST_F(VegetationTest, TerrainSwitchesShaderWithLightmaps) {
  auto package = std::make_shared<Shader>("Terrain/Diffuse 4 Layers");
  ShaderPass pass;
  pass.name = "FORWARD";
  pass.vertex = "void main() { gl_Position = vec4(0.0); }\n";
  pass.fragment = "out vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n";
  package->mutable_passes().push_back(pass);
  Shader::Register(package);
  for (const int lightmaps : {0, 1}) {
    BakeLightmaps(lightmaps);
    auto o = world_->CreateObject("Terrain");
    o->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
    auto shared = std::make_shared<Material>(package, "ground");
    o->AddComponent<MeshRenderer>()->set_shared_material(shared);
    auto terrain = o->AddComponent<Vantrel::TerrainRenderer>();
    Step();
    ASSERT_TRUE(terrain->material);
    EXPECT_NE(terrain->material, shared) << "play mode adjusts the renderer's own instance";
    EXPECT_EQ(shared->shader(), package);
    EXPECT_EQ(terrain->material->shader()->name(), lightmaps ? "Vantrel/Terrain/Terrain4Layer" : "Terrain/Diffuse 4 Layers");
    EXPECT_EQ(terrain->material->render_queue(), 2497);
    EXPECT_EQ(terrain->mesh, o->GetComponent<MeshFilter>()->mesh) << "the custom depth start ran";
    world_->DestroyImmediate(o);
  }
  Shader::Unregister("Terrain/Diffuse 4 Layers");
  auto edit = world_->CreateObject("Painter")->AddComponent<Vantrel::VegetationEdit>();
  Step();
  EXPECT_EQ(edit->object()->tag(), "EditorOnly");
}

// The painting tool's built-in pictures are whole PNG images.
TEST_F(VegetationTest, ToolPicturesDecode) {
  using Vantrel::ImageDatas;
  struct Case {
    const char* name;
    std::span<const std::uint8_t> png;
    int side;
  };
  for (const Case& c : {Case{"brush", ImageDatas::_brushMask(), 32}, Case{"on", ImageDatas::_buttonOn(), 8},
                        Case{"off", ImageDatas::_buttonOff(), 8}, Case{"noise", ImageDatas::_noise(), 64}}) {
    auto t = ImageDatas::Decode(c.name, c.png);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->width(), c.side) << c.name;
    EXPECT_EQ(t->height(), c.side) << c.name;
  }
  EXPECT_NE(ImageDatas::Decode("on", ImageDatas::_buttonOn())->GetPixel(3, 3),
            ImageDatas::Decode("off", ImageDatas::_buttonOff())->GetPixel(3, 3));
}

}  // namespace
