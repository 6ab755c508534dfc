/*
 * Builds small canvases, steps the world and inspects the recorded draws, picking out the UI ones
 * by shader name. One test follows an image through a mask and a group on an overlay canvas, and
 * the other follows text on a camera canvas into that camera's target. The fixture's helpers
 * create the canvas first, since graphics are added beneath it.
 */
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "torvo/ui/text.h"

namespace torvo {
namespace {

class UiDrawTest : public testing::RenderTest {
 protected:
  std::shared_ptr<Canvas> MakeCanvas(RenderMode mode = RenderMode::kScreenSpaceOverlay) {
    auto o = world_->CreateObject("Canvas");
    auto c = o->AddComponent<Canvas>();
    c->render_mode = mode;
    return c;
  }
  template <class T>
  std::shared_ptr<T> Add(SceneObject& parent, const std::string& name, Vec2 size) {
    // Creates the child under its parent, adds the component, and then sizes the rectangle, making
    // sure there is a RectTransform to size.
    auto o = world_->CreateObject(name, &parent);
    auto g = o->AddComponent<T>();
    RectTransform::Ensure(*o)->set_size_delta(size);
    return g;
  }
};

TEST_F(UiDrawTest, OverlayImageCarriesTextureGroupAlphaAndMask) {
  MakeCamera("Cam");
  auto canvas = MakeCanvas();
  auto panel = world_->CreateObject("Panel", canvas->object());
  RectTransform::Ensure(*panel)->set_size_delta({100, 50});
  panel->AddComponent<RectMask2D>();
  panel->AddComponent<CanvasGroup>()->set_alpha(0.5f);
  auto tex = std::make_shared<Texture2D>("icons", 8, 8);
  // The icon is larger than its 100 by 50 panel, so the mask has something to cut off.
  auto image = Add<Image>(*panel, "Icon", {200, 200});
  image->set_sprite(Sprite::FromTexture(tex));

  Step();

  std::vector<const RecordedOp*> ui;
  for (const auto* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->shader == "Torvo/UI/Default") ui.push_back(op);
  ASSERT_EQ(ui.size(), 1u);
  const RecordedOp& op = *ui[0];
  EXPECT_EQ(op.target, "");  // the screen, after the camera
  EXPECT_EQ(op.Value("_MainTex")->texture.texture, tex);
  // The group's alpha of 0.5 reaches the shader through the w component of the colour.
  EXPECT_FLOAT_EQ(op.Value("_Color")->v.w, 0.5f);
  EXPECT_TRUE(op.HasKeyword("UI_CLIP_RECT"));
  // The rectangle is given as minimum x and y, then maximum x and y. A centred 100 by 50 panel
  // reaches 50 and 25 to either side of the middle.
  EXPECT_EQ(op.Value("_ClipRect")->v, Vec4(-50, -25, 50, 25));  // the panel in canvas space

  // A group at alpha 0 draws nothing.
  panel->GetComponent<CanvasGroup>()->set_alpha(0.0f);
  // Drops the first frame's draws, which include the visible icon, so the loop below sees only the
  // second frame.
  device_->ClearOps();
  Step();
  for (const auto* d : device_->OpsOf(RecordedKind::kDraw)) EXPECT_NE(d->shader, "Torvo/UI/Default");
}

TEST_F(UiDrawTest, CameraCanvasTextDrawsInsideItsCameraWithAtlasUvs) {
  if (!Font::Default()) GTEST_SKIP() << "no font installed";
  auto cam = MakeCamera("UiCam");
  // The named target lets the test tell drawing inside the camera from drawing to the screen,
  // whose target name is empty.
  cam->target_texture = RenderTexture::Create({1280, 720, 24}, "UiTarget");
  auto canvas = MakeCanvas(RenderMode::kScreenSpaceCamera);
  canvas->world_camera = cam->object()->weak_from_this();
  auto text = Add<Text>(*canvas->object(), "Label", {400, 60});
  text->set_font_size(24);
  text->set_text("Hi \xe4\xb8\xad\xe6\x96\x87");  // Latin and CJK, two faces of the default font

  Step();

  std::vector<const RecordedOp*> glyph_draws;
  for (const auto* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->shader == "Torvo/UI/Text") glyph_draws.push_back(op);
  // One draw per glyph atlas: the Latin face and the CJK fallback when both exist.
  ASSERT_EQ(glyph_draws.size(), static_cast<std::size_t>(std::min(2, Font::Default()->face_count())));
  for (const auto* op : glyph_draws) {
    EXPECT_EQ(op->target, "UiTarget");
    const auto& atlas = op->Value("_MainTex")->texture.texture;
    ASSERT_TRUE(atlas);
    int covered = 0;
    // Counts the non-zero bytes, so a bound atlas that no glyph was ever written into fails.
    for (std::uint8_t b : atlas->pixels()) covered += b > 0;
    EXPECT_GT(covered, 0) << atlas->name();
  }
}

}  // namespace
}  // namespace torvo
