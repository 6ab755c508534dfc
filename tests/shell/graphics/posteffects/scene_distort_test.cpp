// Screen transitions: the live distort object from its template, the fade-in, the held
// fade-out and Close on the virtual clock; the ring drawn on llvmpipe; SceneFade; Displacement.
#include <cmath>
#include <fstream>

#include "graphics/posteffects/displacement.h"
#include "graphics/posteffects/scene_distort.h"
#include "post_fixture.h"
#include "torvo/assets/resources.h"

namespace post_test {
namespace {

/// The template "Base/Prefabs/SceneDistort" in a resource folder of the test's own.
template <class Base>
class DistortScene : public Base {
 protected:
  DistortScene() {
    // The directories must exist first, since an ofstream does not create them. The stream is a
    // temporary, so the template is flushed and closed at the end of its statement, before the
    // root is pointed at the folder.
    std::filesystem::create_directories(this->persistent_ / "res/Base/Prefabs");
    std::ofstream(this->persistent_ / "res/Base/Prefabs/SceneDistort.prefab") << R"({"roots": [{
      "name": "Template",
      "components": [{"type": "SceneDistort", "fields": {"fadeInTime": 1.0, "fadeOutTime": 1.0, "width": 0.08,
        "distortRadius": {"curve": [[0, 0, 0.3], [1, 0.3, 0.3]]}, "distortStrength": {"curve": [[0, 0, 0.05], [1, 0.05, 0.05]]}}}]}]})";
    Resources::Shared().SetRoot(this->persistent_ / "res");
  }
  // The resource root is shared by the process, so it is cleared here to keep later tests from
  // finding this template.
  ~DistortScene() override { Resources::Shared().SetRoot({}); }

  /// The chart as the main camera, and an empty "UICamera" above it.
  std::shared_ptr<Camera> Cameras() {
    auto chart = this->Chart();
    chart->object()->set_tag("MainCamera");
    // The base class depends on the template parameter, hence this-> for its members and the
    // template keyword before AddComponent.
    auto ui = this->world_->CreateObject("UICamera")->template AddComponent<Camera>();
    ui->depth = 5;
    ui->clear_flags = CameraClearFlags::kDepth;
    // With nothing to cull in and only depth cleared, this camera leaves the chart's colours
    // alone, so a change in the picture comes from the transition.
    ui->culling_mask = 0;
    return ui;
  }
};

using DistortTest = DistortScene<PostRecordingTest>;
using DistortGlesTest = DistortScene<PostGlesTest>;

TEST_F(DistortTest, AFadeOutAskedDuringTheFadeInFollowsItAndEndsOnTime) {
  auto ui = Cameras();
  SceneDistort::FadeIn();
  auto distort = SceneDistort::Live();
  ASSERT_TRUE(distort);
  EXPECT_EQ(distort->object()->name(), "SceneDistort");
  auto renderer = ui->object()->GetComponent<SceneDistortRenderer>();
  ASSERT_TRUE(renderer);
  EXPECT_TRUE(renderer->enabled());
  EXPECT_EQ(distort->state(), SceneDistort::FadeState::FadeIn);

  Step(15, 1.0 / 30.0);  // half-way through the one-second fade-in
  SceneDistort::FadeOut();
  // The request is held while the fade-in runs: the state does not change at the half-way point.
  EXPECT_EQ(distort->state(), SceneDistort::FadeState::FadeIn);
  // The fade-in completes (progress 1) and the fade-out starts by itself.
  EXPECT_TRUE(StepUntil([&] { return distort->state() == SceneDistort::FadeState::FadeOut; }, 40));
  // The progress is still the full 1 when the fade-out begins, so the radius is the curve's end
  // value, 0.3.
  EXPECT_FLOAT_EQ(distort->currentProgress(), 1.0f);
  EXPECT_NEAR(distort->distort_material()->GetFloat("_Radius"), 0.3f, 1e-5);
  // One second of fade-out later the object is gone from view.
  Step(29, 1.0 / 30.0);
  // 29 frames of 1/30 s make about 0.97 s, just short of the second. The two frames that follow
  // reach about 1.03 s, which leaves room for rounding in the summed steps.
  EXPECT_TRUE(distort->object()->active_self());
  Step(2, 1.0 / 30.0);
  EXPECT_FALSE(distort->object()->active_self());
  EXPECT_FALSE(renderer->enabled());
}

TEST_F(DistortTest, CloseHidesThePictureAndStopsTheRenderer) {
  auto ui = Cameras();
  SceneDistort::FadeIn();
  Step();
  auto renderer = ui->object()->GetComponent<SceneDistortRenderer>();
  ASSERT_TRUE(renderer && renderer->enabled());
  SceneDistort::Close();
  EXPECT_FALSE(SceneDistort::Live()->object()->active_self());
  // Left enabled, it would draw the material (its picture gone) over the UI camera each frame.
  EXPECT_FALSE(renderer->enabled());
  // Drops what the fade-in frame recorded, so the loop sees only blits made after Close.
  recording().ClearOps();
  Step();
  for (const RecordedOp* op : recording().OpsOf(RecordedKind::kBlit)) EXPECT_NE(op->shader, SceneDistort::kShaderName);
}

TEST_F(DistortTest, NoTemplateOrNoSourceDoesNothing) {
  // With an empty root the template cannot be found, and FadeIn must leave no live object behind.
  Resources::Shared().SetRoot({});
  Cameras();
  SceneDistort::FadeIn();
  EXPECT_FALSE(SceneDistort::Live());

  Resources::Shared().SetRoot(persistent_ / "res");
  auto ui = world_->FindObject("UICamera")->GetComponent<Camera>();
  auto hidden = world_->CreateObject("Hidden");
  auto source = hidden->AddComponent<Camera>();
  hidden->SetActive(false);
  SceneDistort::FadeIn(source, ui);
  ASSERT_TRUE(SceneDistort::Live());
  // The template is found this time, so the object exists, but its inactive source camera keeps
  // the fade from starting.
  EXPECT_EQ(SceneDistort::Live()->state(), SceneDistort::FadeState::None);
}

TEST_F(DistortGlesTest, TheRingIsDisplacedWhileTheCentreIsNot) {
  Cameras();
  auto plain = Frame();
  SceneDistort::FadeIn();
  ASSERT_TRUE(SceneDistort::Live());
  // No fade-out was asked for, so the finished fade-in goes to None and the distortion stays on
  // screen at its end values.
  StepUntil([] { return SceneDistort::Live()->state() == SceneDistort::FadeState::None; }, 60);
  auto ring = Frame();
  ASSERT_TRUE(plain && ring);
  Keep("post-transition");
  float centre = 0.0f, moved = 0.0f;
  int ring_n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Pixel centres are mapped to -0.5 .. 0.5 on both axes, so the ring is a circle in these
      // units but an ellipse on screen: radius 0.3 is 48 pixels across and 28.8 up.
      const float u = (static_cast<float>(x) + 0.5f) / kWidth - 0.5f, v = (static_cast<float>(y) + 0.5f) / kHeight - 0.5f;
      const float d = std::hypot(u, v);
      const Color a = plain->GetPixel(x, y), b = ring->GetPixel(x, y);
      const float diff = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      // The centre is judged by its worst pixel, the band from 0.26 to 0.34 around the ring by its
      // average. Much of the chart is black, and black moved onto black shows no difference.
      if (d < 0.15f) centre = std::max(centre, diff);
      if (std::abs(d - 0.3f) < 0.04f) {
        moved += diff;
        ++ring_n;
      }
    }
  // Three channels are summed, so this allows one 8-bit step of rounding in each.
  EXPECT_LE(centre, 3.0f / 255.0f);
  EXPECT_GT(moved / static_cast<float>(ring_n), 0.01f);
}

TEST_F(DistortGlesTest, SceneFadeFadesItsCameraOutOnTime) {
  auto cam = Chart();
  auto fade = cam->object()->AddComponent<SceneFade>();
  auto plain = Frame();
  fade->Fade();
  ASSERT_TRUE(fade->isFading());
  Step(15, 1.0 / 30.0);
  // Fifteen frames of 1/30 s are half a second, so the default fade lasts one second; sixteen more
  // frames carry it just past the end.
  EXPECT_NEAR(fade->currentProgress(), 0.5f, 0.02f);
  Step(16, 1.0 / 30.0);
  EXPECT_FALSE(fade->isFading());
  auto after = Frame();
  // A finished fade must leave no trace, so the frames are compared exactly.
  EXPECT_EQ(after->pixels(), plain->pixels());
}

TEST_F(DistortTest, DisplacementPublishesItsMapWhileEnabled) {
  auto o = world_->CreateObject("Displace");
  auto cam = o->AddComponent<Camera>();
  cam->orthographic = true;
  cam->orthographic_size = 12.0f;
  auto d = o->AddComponent<Displacement>();
  d->textureSize = 128;
  Step();
  ASSERT_TRUE(d->texture());
  EXPECT_EQ(d->texture()->format(), RenderTextureFormat::kRGHalf);
  EXPECT_EQ(d->texture()->width(), 128);
  // The camera renders straight into the map that is published.
  EXPECT_EQ(cam->target_texture, d->texture());
  EXPECT_TRUE(ShaderGlobals::IsKeywordEnabled("DISPLACEMENT"));
  EXPECT_EQ(ShaderGlobals::GetFloat(PropertyToID("_DisplaceCameraSize")), 12.0f);
  EXPECT_NEAR(o->transform().forward().y, -1.0f, 1e-5);  // looking straight down
  d->set_enabled(false);
  // No frame is stepped in between: disabling must clear the global keyword at once.
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("DISPLACEMENT"));

  // Without two-channel half-float targets the camera goes.
  SystemInfo::Get().render_texture_formats = {RenderTextureFormat::kARGB32};
  auto o2 = world_->CreateObject("Displace2");
  o2->AddComponent<Camera>();
  o2->AddComponent<Displacement>();
  Step();
  // The format list now lacks kRGHalf, and the whole object is switched off, not only the
  // component. The fixture's reset restores the list after the test.
  EXPECT_FALSE(o2->active_self());
}

}  // namespace
}  // namespace post_test
