// The UI post process: the UI camera drawn off-screen and laid over the screen grey, with bloom,
// the texture following the screen size, and no stale bloom once grey stops the pyramid.
#include <algorithm>

#include "graphics/posteffects/ui_post_process.h"
#include "post_fixture.h"

namespace post_test {
namespace {

using Vantrel::ImageEffect::UIPostProcess;

/// A blue scene camera and a UI camera above it that draws a red patch in the middle.
template <class Base>
class UiScene : public Base {
 protected:
  std::shared_ptr<UIPostProcess> MakeUi() {
    auto scene = this->world_->CreateObject("Scene Camera")->template AddComponent<Camera>();
    scene->clear_flags = CameraClearFlags::kSolidColor;
    scene->background_color = Color::Blue();
    scene->culling_mask = 1u;
    auto ui_obj = this->world_->CreateObject("UICamera");
    auto ui = ui_obj->template AddComponent<Camera>();
    ui->depth = 1;
    ui->orthographic = true;
    ui->orthographic_size = kHeight / 2.0f;
    ui->culling_mask = 1u << 5;
    this->Patch("Panel", 0.0f, 0.0f, 40.0f, 30.0f, {1, 0, 0, 1});
    this->world_->FindObject("Panel")->set_layer(5);
    return ui_obj->template AddComponent<UIPostProcess>();
  }
};

using UiGlesTest = UiScene<PostGlesTest>;
using UiRecordingTest = UiScene<PostRecordingTest>;

TEST_F(UiGlesTest, GreyTurnsTheUiGreyAndLeavesTheSceneBehind) {
  auto post = MakeUi();
  ASSERT_TRUE(post->ui_material());
  auto plain = Frame();
  post->SetGrayEnabled(true);
  auto grey = Frame();
  ASSERT_TRUE(plain && grey);
  Keep("post-ui-grey");
  const Color before = plain->GetPixel(kWidth / 2, kHeight / 2), after = grey->GetPixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(before.r, 0.9f);
  EXPECT_LT(before.g, 0.1f);
  EXPECT_NEAR(after.r, after.g, 2.0f / 255.0f);
  EXPECT_NEAR(after.g, after.b, 2.0f / 255.0f);
  EXPECT_GT(after.r, 0.1f);
  // Outside the panel the UI is clear: the blue scene shows through unchanged.
  EXPECT_EQ(grey->GetPixel(2, 2), plain->GetPixel(2, 2));
  EXPECT_GT(grey->GetPixel(2, 2).b, 0.9f);
}

TEST_F(UiGlesTest, BloomLightsUpRoundTheUi) {
  auto post = MakeUi();
  post->threshhold = 0.5f;
  post->intensity = 10.0f;
  auto plain = Frame();
  post->SetBloomEnabled(true);
  auto glow = Frame();
  ASSERT_TRUE(plain && glow);
  Keep("post-ui-bloom");
  // Just outside the panel's right edge (x 100 .. 103) the glow adds red over the blue.
  float gain = 0.0f;
  for (int x = 101; x < 104; ++x) gain += glow->GetPixel(x, kHeight / 2).r - plain->GetPixel(x, kHeight / 2).r;
  EXPECT_GT(gain / 3.0f, 0.05f);
}

TEST_F(UiRecordingTest, TheTextureFollowsTheScreenAndGreyDropsTheBloom) {
  auto post = MakeUi();
  post->intensity = 10.0f;
  post->SetBloomEnabled(true);
  Step();
  ASSERT_TRUE(post->render_texture());
  EXPECT_EQ(post->render_texture()->width(), 1280);
  EXPECT_EQ(post->render_texture()->format(), RenderTextureFormat::kARGBHalf);

  world_->application().set_screen_size(800, 600);
  Step();
  EXPECT_EQ(post->render_texture()->width(), 800);
  EXPECT_EQ(post->render_texture()->height(), 600);

  post->SetGrayEnabled(true);
  recording().ClearOps();
  Step();
  EXPECT_EQ(post->render_texture()->format(), RenderTextureFormat::kARGB32);
  std::vector<const RecordedOp*> ui;
  for (const RecordedOp* op : recording().OpsOf(RecordedKind::kBlit))
    if (op->shader == UIPostProcess::kShaderName) ui.push_back(op);
  ASSERT_EQ(ui.size(), 1u);  // the composite only: no pyramid
  EXPECT_EQ(ui[0]->pass, 3);
  EXPECT_TRUE(ui[0]->HasKeyword("BLOOM_ON"));  // as the property set it
  // No pooled texture from the last bloom frame is added.
  const ShaderValue* bloom = ui[0]->Value("_BloomTex");
  EXPECT_TRUE(!bloom || bloom->texture.empty());
  EXPECT_EQ(ui[0]->Value("_BloomParam")->v.x, 0.0f);

  // A field written directly switches nothing until UpdateKeywords.
  post->tonemapEnabled = true;
  EXPECT_FALSE(post->ui_material()->IsKeywordEnabled("TONEMAP_ON"));
  post->UpdateKeywords();
  EXPECT_TRUE(post->ui_material()->IsKeywordEnabled("TONEMAP_ON"));
}

TEST_F(UiRecordingTest, WithoutItsShaderTheComponentStaysInert) {
  Shader::Unregister(UIPostProcess::kShaderName);
  auto post = MakeUi();
  EXPECT_FALSE(post->ui_material());
  EXPECT_FALSE(post->enabled());
  EXPECT_TRUE(log_.Contains("Can't find shader: Hidden/Vantrel/Image Effects/UIPostProcess"));
}

}  // namespace
}  // namespace post_test
