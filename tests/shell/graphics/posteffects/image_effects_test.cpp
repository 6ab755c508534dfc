// The single image effects and the bloom volume: the sun scattering's fade behind a wall on
// llvmpipe, the lookup rule, the curve table's last column, the classic bloom at its limits,
// depth of field on the camera's depth texture, and the volume's backup.
#include <cmath>

#include "graphics/posteffects/image_effects.h"
#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/post_effect_volume.h"
#include "graphics/posteffects/post_effects_manager.h"
#include "post_fixture.h"
#include "torvo/physics/collider.h"

namespace post_test {
namespace {

using namespace Vantrel::ImageEffect;

using EffectsTest = PostRecordingTest;
using EffectsGlesTest = PostGlesTest;

std::vector<const RecordedOp*> DrawsOf(RecordingDevice& rec, std::string_view shader) {
  std::vector<const RecordedOp*> out;
  for (const RecordedOp* op : rec.OpsOf(RecordedKind::kBlit))
    if (op->shader == shader) out.push_back(op);
  return out;
}

TEST_F(EffectsGlesTest, ASunBehindAWallFadesOutAndThenTheFrameIsCopied) {
  auto cam = Chart();
  auto sun = world_->CreateObject("Sun");
  sun->transform().set_position({0.0f, 0.0f, 15.0f});  // in the middle of the view, far behind the chart
  // A wall between the chart and the sun, inactive until the sun is to be hidden.
  auto wall = world_->CreateObject("Wall");
  wall->transform().set_position({0.0f, 0.0f, 10.0f});
  wall->AddComponent<BoxCollider>()->set_size({200.0f, 200.0f, 1.0f});
  wall->SetActive(false);
  auto plain = Frame();
  auto fx = cam->object()->AddComponent<SunScattering>();
  fx->_sunTransform = sun->transform_ptr();
  auto lit = Frame();
  ASSERT_TRUE(plain && lit);
  Keep("post-sun-scattering");
  EXPECT_GT(lit->GetPixel(kWidth / 2, kHeight / 2).r, plain->GetPixel(kWidth / 2, kHeight / 2).r + 0.5f);
  EXPECT_FLOAT_EQ(fx->_curIntensity, 1.15f);

  wall->SetActive(true);
  // 1.15 intensity units at one per second: gone after 35 frames of 1/30 s, not after 34.
  Step(34, 1.0 / 30.0);
  EXPECT_GT(fx->_curIntensity, 0.0f);
  Step(1, 1.0 / 30.0);
  EXPECT_EQ(fx->_curIntensity, 0.0f);
  auto dark = Frame();
  EXPECT_EQ(dark->pixels(), plain->pixels());
}

TEST_F(EffectsTest, TheLookupRuleIsWidthEqualsHeightSquared) {
  struct Case {
    int w, h;
    bool ok;
  };
  for (const Case& c : {Case{1024, 32, true}, Case{256, 16, true}, Case{260, 16, false}, Case{256, 8, false}}) {
    log_.Clear();
    auto lut = std::make_shared<Texture2D>("Lut" + std::to_string(c.w), c.w, c.h);
    EXPECT_EQ(ColorLutBase::CheckLutDimensions(lut), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(log_.Contains("[MirvaneColor] Lut Lut" + std::to_string(c.w) + " has invalid dimensions."), !c.ok);
  }
  EXPECT_TRUE(ColorLutBase::CheckLutDimensions(nullptr));

  // An invalid table copies the frame instead of drawing with it.
  auto cam = world_->CreateObject("Cam")->AddComponent<Camera>();
  auto fx = cam->object()->AddComponent<ColorLutEffect>();
  fx->_lutTexture = std::make_shared<Texture2D>("Bad", 260, 16);
  Step();
  EXPECT_TRUE(DrawsOf(recording(), "Hidden/Vantrel/Image Effects/Mirvane Color Base").empty());
  EXPECT_EQ(DrawsOf(recording(), "Hidden/Torvo/Blit").size(), 1u);
  fx->_lutTexture = std::make_shared<Texture2D>("Good", 256, 16);
  recording().ClearOps();
  Step();
  EXPECT_EQ(DrawsOf(recording(), "Hidden/Vantrel/Image Effects/Mirvane Color Base").size(), 1u);
}

TEST_F(EffectsTest, SaturationIsLimitedAndTheCurveTableReachesWhite) {
  ColorSaturation sat;
  sat.SetSaturation(7.0f);
  EXPECT_EQ(sat._saturation, 5.0f);
  sat.SetSaturation(-1.0f);
  EXPECT_EQ(sat._saturation, 0.0f);

  auto cam = world_->CreateObject("Cam")->AddComponent<Camera>();
  auto cc = cam->object()->AddComponent<ColorCorrection>();
  Step();
  const auto& table = cc->rgb_channel_texture();
  ASSERT_TRUE(table);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(table->GetPixel(255, row).r, 1.0f) << row;  // white stays white
    EXPECT_EQ(table->GetPixel(0, row).r, 0.0f) << row;
    EXPECT_NEAR(table->GetPixel(128, row).r, 128.0f / 255.0f, 1.0f / 255.0f) << row;
  }
  // A lookup on the same object switches the curves off.
  cam->object()->AddComponent<ColorLutEffect>();
  Step();
  EXPECT_FALSE(cc->enabled());
}

TEST_F(EffectsTest, TheClassicBloomStaysFiniteAtThresholdOneAndCopiesAtIntensityZero) {
  auto cam = world_->CreateObject("Cam")->AddComponent<Camera>();
  auto bloom = cam->object()->AddComponent<Bloom>();
  bloom->_threshhold = 1.0f;
  Step();
  const auto draws = DrawsOf(recording(), BloomClassicBase::kShaderName);
  ASSERT_EQ(draws.size(), 4u);  // threshold, two blurs, composite
  EXPECT_EQ(draws[0]->pass, 1);
  EXPECT_EQ(draws[3]->pass, 0);
  EXPECT_EQ(draws[0]->target_desc.width, 1280 / 4);
  const float scale = draws[0]->Value("_Parameter")->v.w;
  EXPECT_TRUE(std::isfinite(scale));
  EXPECT_EQ(scale, 100.0f);

  bloom->_intensity = 0.0f;
  recording().ClearOps();
  Step();
  EXPECT_TRUE(DrawsOf(recording(), BloomClassicBase::kShaderName).empty());
  EXPECT_EQ(DrawsOf(recording(), "Hidden/Torvo/Blit").size(), 1u);

  // The glow composes with its own pass and no tint.
  auto glow_cam = world_->CreateObject("Glow")->AddComponent<Camera>();
  glow_cam->depth = 2;
  glow_cam->object()->AddComponent<GlowEffect>();
  recording().ClearOps();
  Step();
  const auto glow = DrawsOf(recording(), BloomClassicBase::kShaderName);
  ASSERT_EQ(glow.size(), 4u);
  EXPECT_EQ(glow[3]->pass, 3);
  EXPECT_NEAR(glow[0]->Value("_Parameter")->v.w, 1.5f, 1e-6);
}

TEST_F(EffectsTest, DepthOfFieldReadsTheCamerasDepthTexture) {
  auto o = world_->CreateObject("Cam");
  auto cam = o->AddComponent<Camera>();
  auto target = world_->CreateObject("Target");
  target->transform().set_position({0, 0, 12});
  auto dof = o->AddComponent<DepthOfField>();
  dof->_focalObject = target->transform_ptr();
  dof->_smoothness = 0.2f;
  Patch("Box", 0, 0, 1, 1, {1, 1, 1, 1});
  Step();
  EXPECT_TRUE(cam->depth_texture);
  // The depth draw comes first, into a depth target of the camera's size.
  std::vector<const RecordedOp*> depth;
  for (const RecordedOp* op : recording().OpsOf(RecordedKind::kDraw))
    if (op->shader == "Hidden/Torvo/DepthOnly") depth.push_back(op);
  ASSERT_EQ(depth.size(), 1u);
  EXPECT_EQ(depth[0]->target_desc.format, RenderTextureFormat::kDepth);
  const auto draws = DrawsOf(recording(), "Hidden/Vantrel/Image Effects/DOF");
  ASSERT_EQ(draws.size(), 3u);  // two blurs and the composite
  const RecordedOp& composite = *draws.back();
  EXPECT_EQ(composite.pass, 0);
  EXPECT_NEAR(composite.Value("_Parameter")->v.x, 12.0f, 1e-4);  // the target from the camera
  EXPECT_NEAR(composite.Value("_Parameter")->v.y, 20.0f, 1e-4);
  const ShaderValue* tex = composite.Value("_CameraDepthTexture");
  ASSERT_TRUE(tex);
  EXPECT_FALSE(tex->texture.empty());
  // After the camera nothing holds the pooled depth texture.
  EXPECT_TRUE(ShaderGlobals::GetTexture(PropertyToID("_CameraDepthTexture")).empty());
  EXPECT_EQ(RenderTexture::FreeTemporaryCount(), RenderTexture::TemporaryCount());
}

TEST_F(EffectsTest, TheVolumePutsBackWhatItReplaced) {
  auto cam_obj = world_->CreateObject("Main");
  cam_obj->set_tag("MainCamera");
  cam_obj->transform().set_position({100, 0, 0});
  auto cam = cam_obj->AddComponent<Camera>();
  auto fx = cam_obj->AddComponent<OrinPostEffect>();
  auto volume_obj = world_->CreateObject("Volume");
  auto volume = volume_obj->AddComponent<PostEffectVolume>();
  volume->bloomIntensity = 8.0f;
  volume->bloomThreshhold = 0.6f;
  Step();  // the volume starts while bloom is off

  // Entering while bloom is off changes nothing, but the camera counts as inside.
  cam_obj->transform().set_position({0, 0, 0});
  Step();
  EXPECT_TRUE(volume->inside());
  EXPECT_EQ(fx->_bloomIntensity, 0.0f);
  cam_obj->transform().set_position({100, 0, 0});
  Step();
  EXPECT_FALSE(volume->inside());

  fx->SetBloomEnabled(true);
  fx->_bloomIntensity = 3.0f;
  cam_obj->transform().set_position({0, 0, 0});
  Step();
  EXPECT_EQ(fx->_bloomIntensity, 8.0f);
  EXPECT_EQ(fx->_bloomThreshhold, 0.6f);
  cam_obj->transform().set_position({100, 0, 0});
  Step();
  // What the stack had when the camera came in, not the 0 it had when the volume started.
  EXPECT_EQ(fx->_bloomIntensity, 3.0f);
  EXPECT_EQ(fx->_bloomThreshhold, 1.0f);
}

}  // namespace
}  // namespace post_test
