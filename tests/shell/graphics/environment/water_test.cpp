// The water: its reflection on the GPU (a cube above mirrored, nothing below the plane), one
// plane for mirror and clip, no reflection from below, the recursion guard, the quality registry
// and the sizes of its textures.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "graphics/characters/custom_depth.h"
#include "graphics/environment/water_quality.h"
#include "graphics/posteffects/scene2texture_handler.h"
#include "graphics/quality/feature_quality.h"
#include "render_fixture.h"
#include "water_fixture.h"

namespace {

using namespace torvo;
using Vantrel::Water::Water;
using Vantrel::Water::WaterMode;
using Vantrel::Water::WaterQuality;
using water_test::MakeCube;
using water_test::MakeWater;

class WaterTest : public torvo::testing::RenderTest {
 protected:
  /// The main camera 2 units above the water at y = 0, looking along +z and a little down.
  std::shared_ptr<Camera> MainCamera(Vec3 position = {0, 2, -6}) {
    auto cam = MakeCamera("Main Camera", position);
    cam->object()->set_tag("MainCamera");
    cam->transform().set_euler_angles({15, 0, 0});
    return cam;
  }
  /// Reflections drawn (their target cleared) since the last ClearOps.
  int ReflectionRenders() const {
    int n = 0;
    for (const RecordedOp* op : device_->OpsOf(RecordedKind::kClear)) n += op->target.starts_with("__WaterReflection");
    return n;
  }
  water_test::FreshShell shell_;
};

// With an offset, the mirror and the clip are one plane: a point on it is where the reflection
// camera sees it from the viewer's place, and on the near plane of the oblique projection.
TEST_F(WaterTest, MirrorAndClipAreOnePlane) {
  auto cam = MainCamera();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) { w.m_ClipPlaneOffset = 0.5f; });
  Step();
  auto refl = water->ReflectionCameraFor(*cam);
  ASSERT_TRUE(refl);
  EXPECT_EQ(water->ReflectionPlane(), Vec4(0, 1, 0, -0.5f));
  for (const Vec3 p : {Vec3(0, 0.5f, 3), Vec3(-2, 0.5f, 6), Vec3(1.5f, 0.5f, 10)}) {
    const Vec4 seen = cam->world_to_camera_matrix() * Vec4(p, 1);
    const Vec4 mirrored = refl->world_to_camera_matrix() * Vec4(p, 1);
    EXPECT_NEAR(glm::length(Vec3(seen - mirrored)), 0.0f, 1e-4f) << "on the mirror plane";
    const Vec4 clip = refl->projection_matrix() * mirrored;
    EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-3f) << "on the clip plane";
  }
  // A point above the plane mirrors to its image below it.
  const Vec4 image = refl->world_to_camera_matrix() * Vec4(0, 1.5f, 4, 1);
  const Vec4 below = cam->world_to_camera_matrix() * Vec4(0, -0.5f, 4, 1);
  EXPECT_NEAR(glm::length(Vec3(image - below)), 0.0f, 1e-4f);
}

TEST_F(WaterTest, ReflectsOncePerCameraWithCullingInvertedAndTheMainCamerasFogOff) {
  auto cam = MainCamera();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) { w.m_ReflectLayers = -1; });  // its own layer too
  MakeCube(*world_, "Cube", {0, 1, 3}, Color::Red());
  RenderSettings::Get().fog = true;
  Step();
  device_->ClearOps();
  Step();
  EXPECT_EQ(ReflectionRenders(), 1) << "the water the reflection camera sees renders no reflection";
  bool cube_mirrored = false;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw)) {
    if (!op->target.starts_with("__WaterReflection")) continue;
    EXPECT_TRUE(op->invert_culling) << op->material;
    EXPECT_FALSE(op->HasKeyword("FOG_EXP2")) << "fog off for the main camera's reflection";
    cube_mirrored |= op->material == "Cube";
  }
  EXPECT_TRUE(cube_mirrored);
  EXPECT_TRUE(RenderSettings::Get().fog) << "given back";
  EXPECT_FALSE(Graphics::invert_culling());
  const RecordedOp* surface = nullptr;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->material.starts_with("lake") && op->target.empty()) surface = op;
  ASSERT_TRUE(surface);
  ASSERT_TRUE(surface->Value("_ReflectionTex"));
  EXPECT_EQ(surface->Value("_ReflectionTex")->texture.render_texture, water->reflection_texture());
  EXPECT_EQ(water->reflection_texture()->width(), 256);
}

TEST_F(WaterTest, ACameraBelowTheSurfaceRendersNoReflectionNorDepth) {
  auto cam = MainCamera({0, -1, -6});
  cam->object()->AddComponent<Vantrel::CustomDepthRenderer>();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) {
    w.IsRefractive = true;
    w.useDepth = true;
  });
  device_->ClearOps();
  Step(2);
  EXPECT_EQ(ReflectionRenders(), 0);
  EXPECT_FALSE(water->ReflectionCameraFor(*cam));
  EXPECT_EQ(cam->object()->GetComponent<Vantrel::CustomDepthRenderer>()->render_count(), 0);
  // Back above: both.
  cam->transform().set_position({0, 2, -6});
  device_->ClearOps();
  Step();
  EXPECT_EQ(ReflectionRenders(), 1);
  EXPECT_EQ(cam->object()->GetComponent<Vantrel::CustomDepthRenderer>()->render_count(), 1);
}

TEST_F(WaterTest, KeywordsFollowTheSettingsAndTheQualityLevel) {
  MainCamera();
  auto refractive = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) {
    w.IsRefractive = true;
    w.useDepth = true;
  });
  auto plain = MakeWater(*world_, 0.0f, 20.0f);
  Step();
  auto keywords = [](const Water& w) {
    const Material& m = *w.object()->GetComponent<MeshRenderer>()->shared_material();
    return std::make_pair(m.IsKeywordEnabled("REFRACTIVE"), m.IsKeywordEnabled("USE_DEPTH"));
  };
  EXPECT_EQ(keywords(*refractive), std::make_pair(true, true));
  EXPECT_EQ(keywords(*plain), std::make_pair(false, false));
  EXPECT_EQ(WaterQuality::Registered().size(), 2u);
  // The main camera got a custom depth renderer from the refractive water with depth.
  ASSERT_TRUE(world_->FindObject("Main Camera")->GetComponent<Vantrel::CustomDepthRenderer>());

  // Low through the quality tiers' holder: no depth variant, no depth requests.
  Vantrel::WaterQuality::SetQualityLevel(Vantrel::WaterQuality::Quality::Low);
  EXPECT_EQ(refractive->CurrentMode(), WaterMode::Low);
  EXPECT_EQ(keywords(*refractive), std::make_pair(true, false));
  auto depth = world_->FindObject("Main Camera")->GetComponent<Vantrel::CustomDepthRenderer>();
  const int renders = depth->render_count();
  world_->FindObject("Main Camera")->transform().set_position({0, 2.5f, -6});
  Step();
  EXPECT_EQ(depth->render_count(), renders) << "no depth request at the low level";
  // The same value again does nothing (a mode set by hand stays).
  refractive->SetCurrentMode(WaterMode::High);
  WaterQuality::SetQualityLevel(WaterQuality::Quality::Low);
  EXPECT_EQ(refractive->CurrentMode(), WaterMode::High);
  // A water registered later takes the current level.
  auto late = MakeWater(*world_, 0.0f, 5.0f);
  EXPECT_EQ(late->CurrentMode(), WaterMode::Low);
  world_->DestroyImmediate(SharedFrom(late->object()));
  EXPECT_EQ(WaterQuality::Registered().size(), 2u);
}

TEST_F(WaterTest, TexturesAndPrivateCamerasLiveWhileEnabled) {
  auto cam = MainCamera();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) { w.reflectResolution = Vantrel::Water::ReflectResolution::Size512; });
  Step();
  ASSERT_TRUE(water->reflection_texture());
  EXPECT_EQ(water->reflection_texture()->width(), 512);
  EXPECT_EQ(water->reflection_texture()->height(), 512);
  auto refl = water->ReflectionCameraFor(*cam);
  ASSERT_TRUE(refl);
  EXPECT_EQ(refl->object()->name(), "Water Refl Camera id" + std::to_string(water->instance_id()) + " for " +
                                        std::to_string(cam->instance_id()));
  EXPECT_FALSE(refl->enabled());
  EXPECT_FALSE(refl->allow_hdr);
  water->set_enabled(false);
  Step();
  EXPECT_FALSE(water->reflection_texture());
  EXPECT_TRUE(IsNull(refl));
}

TEST_F(WaterTest, OutsidePlayModeADepthCameraDrawsTheDepth) {
  world_->application().set_playing(false);
  world_->application().set_screen_size(600, 900);
  auto cam = MainCamera();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) {
    w.IsRefractive = true;
    w.useDepth = true;
  });
  MakeCube(*world_, "Rock", {0, 0, 3}, Color::Red())->set_layer(30);
  device_->ClearOps();
  Step();
  const RecordedOp* depth_draw = nullptr;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->target.starts_with("__WaterDepth")) depth_draw = op;
  ASSERT_TRUE(depth_draw);
  EXPECT_EQ(depth_draw->shader, "Hidden/Vantrel/Render Depth");
  EXPECT_EQ(depth_draw->target_desc.width, 256);
  EXPECT_EQ(depth_draw->target_desc.height, 300);
  EXPECT_FALSE(world_->FindObject("Main Camera")->GetComponent<Vantrel::CustomDepthRenderer>());
}

TEST_F(WaterTest, RefractiveWaterUsesTheSceneCopyWhileVisible) {
  MainCamera();
  auto water = MakeWater(*world_, 0.0f, 20.0f, [](Water& w) { w.IsRefractive = true; });
  Step();
  auto* handler = Vantrel::Scene2TextureHandler::Existing();
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->user_count(), 1u);
  water->object()->SetActive(false);
  EXPECT_EQ(handler->user_count(), 0u);
  EXPECT_FALSE(handler->camera());
}

// On the GPU: the red cube above the water shows in the reflection texture and, mirrored,
// below itself on the screen; the green cube under the surface is cut away by the clip plane.
class WaterGlesTest : public GlesTest {
 protected:
  water_test::FreshShell shell_;
};

TEST_F(WaterGlesTest, ACubeAboveIsMirroredAndNothingBelowThePlaneIsReflected) {
  world_->application().set_screen_size(128, 96);
  auto cam = BlueCamera();
  cam->object()->set_tag("MainCamera");
  cam->transform().set_position({0, 2.5f, -6});
  cam->transform().set_euler_angles({20, 0, 0});
  auto water = MakeWater(*world_, 0.0f, 30.0f);
  auto& m = *water->object()->GetComponent<MeshRenderer>()->shared_material();
  m.SetVector("_WaveParams", Vec4(0.9f, 0.0f, 0.0f, 0.0f));   // a still, flat mirror
  m.SetVector("_FresnelParams", Vec4(1.0f, 1.0f, 0.0f, 0.6f));  // all reflection
  MakeCube(*world_, "Red", {0, 1.2f, 3}, Color::Red());
  MakeCube(*world_, "Green", {2.5f, -1.5f, 3}, Color::Green(), 1.5f);
  Step(2);
  auto refl = Read(water->reflection_texture().get());
  auto screen = Read();
  ASSERT_TRUE(refl && screen);
  auto count = [](const Texture2D& t, auto is) {
    int n = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) n += is(t.GetPixel(x, y));
    return n;
  };
  auto red = [](const Color& c) { return c.r > 0.6f && c.g < 0.3f && c.b < 0.3f; };
  auto green = [](const Color& c) { return c.g > 0.6f && c.r < 0.3f && c.b < 0.3f; };
  EXPECT_GT(count(*refl, red), 300) << "the cube above the water is in the reflection";
  EXPECT_EQ(count(*refl, green), 0) << "nothing below the plane is reflected";
  EXPECT_EQ(count(*screen, green), 0) << "and the surface hides it";

  // On the screen the cube's mirror image lies straight below it, on the water.
  int top = -1, bottom = screen->height();
  for (int y = 0; y < screen->height(); ++y)
    if (red(screen->GetPixel(64, y))) {
      top = std::max(top, y);
      bottom = std::min(bottom, y);
    }
  ASSERT_GE(top, 0);
  const Vec3 surface = cam->WorldToScreenPoint({0, 0, 3});
  EXPECT_GT(top, surface.y) << "the cube stands above the water line";
  EXPECT_LT(bottom, surface.y) << "its image lies below it";
  int mirrored = 0;
  for (int y = 0; y < static_cast<int>(surface.y); ++y)
    for (int x = 0; x < screen->width(); ++x) mirrored += red(screen->GetPixel(x, y));
  EXPECT_GT(mirrored, 30) << "a whole image of the cube in the water, not a stray pixel";
}

}  // namespace
