// Where the widgets draw: effects in front of or behind a camera canvas by sorting order on the
// recording device, and real frames on llvmpipe for the link text's inline images (stills and
// a sticker) and the empty hit area.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "render_fixture.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "ui/link_image_text.h"
#include "ui/widgets.h"

namespace torvo {
namespace {

// --- draw order on the recording device ----------------------------------------------------------

class OrderDrawTest : public testing::RenderTest {
 protected:
  /// A transparent quad in front of the camera whose material is named `name`.
  std::shared_ptr<SceneObject> Effect(const std::string& name, float z) {
    auto m = ColorMaterial(Color::White(), name);
    m->set_render_queue(3000);
    return SharedFrom(MakeQuad(name, {0, 0, z}, m)->object());
  }
  /// The draws' material names (UI draws as "UI"), in order.
  std::vector<std::string> Order() {
    std::vector<std::string> out;
    for (const auto* op : device_->OpsOf(RecordedKind::kDraw))
      out.push_back(op->shader == "Torvo/UI/Default" ? "UI" : op->material);
    return out;
  }
};

TEST_F(OrderDrawTest, EffectsDrawBehindOrInFrontOfTheirCameraCanvasBySortingOrder) {
  auto cam = MakeCamera("Cam");
  auto canvas = world_->CreateObject("Panel")->AddComponent<Canvas>();
  canvas->render_mode = RenderMode::kScreenSpaceCamera;
  canvas->world_camera = cam->object()->weak_from_this();
  canvas->sorting_order = 10;
  auto panel = world_->CreateObject("Back", canvas->object())->AddComponent<Image>();
  RectTransform::Of(*panel->object())->set_size_delta({200, 200});

  // Farther ones would draw first by distance alone: the orders must win.
  auto below = Effect("below", 0.0f)->AddComponent<OrderInLayer>();
  below->mPanel = canvas;
  below->set_layoutType(OrderInLayer::LayoutType::Below);
  auto above = Effect("above", 3.0f)->AddComponent<OrderInLayer>();
  above->mPanel = canvas;
  above->set_layoutType(OrderInLayer::LayoutType::Above);
  Effect("plain", 1.0f);  // order 0: behind the panel, as before
  Step();
  EXPECT_EQ(Order(), (std::vector<std::string>{"plain", "below", "UI", "above"}));

  // The panel moves up past both: its effects follow when told.
  canvas->sorting_order = 20;
  above->OnPanelChange(20);
  below->OnPanelChange(20);
  device_->ClearOps();
  Step();
  EXPECT_EQ(Order(), (std::vector<std::string>{"plain", "below", "UI", "above"}));
  // Without being told, a fixed order ends up behind the raised panel.
  canvas->sorting_order = 40;
  device_->ClearOps();
  Step();
  EXPECT_EQ(Order(), (std::vector<std::string>{"plain", "below", "above", "UI"}));
}

TEST_F(OrderDrawTest, AnEffectUnderACanvasStaysInFrontOfIt) {
  auto cam = MakeCamera("Cam");
  auto canvas = world_->CreateObject("Panel")->AddComponent<Canvas>();
  canvas->render_mode = RenderMode::kScreenSpaceCamera;
  canvas->world_camera = cam->object()->weak_from_this();
  canvas->sorting_order = 5;
  auto panel = world_->CreateObject("Back", canvas->object())->AddComponent<Image>();
  RectTransform::Of(*panel->object())->set_size_delta({200, 200});
  auto sparks = Effect("sparks", 0.0f);
  sparks->transform().SetParent(&canvas->transform(), true);
  sparks->AddComponent<UIEffectOrderInLayer>();
  Step();
  EXPECT_EQ(Order(), (std::vector<std::string>{"UI", "sparks"}));
}

// --- real frames -----------------------------------------------------------------------------------

std::shared_ptr<Sprite> Solid(const std::string& name, Color c) {
  auto t = std::make_shared<Texture2D>(name, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) t->SetPixel(x, y, c);
  return std::make_shared<Sprite>(name, t, Rect{0, 0, 4, 4});
}

class WidgetPixelTest : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    if (!device_) return;
    BlueCamera();
    canvas_ = world_->CreateObject("Canvas")->AddComponent<Canvas>();
    LinkImageText::ImageTexthEvent = [](const std::shared_ptr<Object>& image, const std::string& id) {
      static const auto red = Solid("40", Color::Red()), green = Solid("41", Color(0, 1, 0, 1));
      std::static_pointer_cast<Image>(image)->set_sprite(id == "41" ? green : red);
    };
  }
  void TearDown() override {
    LinkImageText::ImageTexthEvent = [](const std::shared_ptr<Object>&, const std::string&) {};
    GlesTest::TearDown();
  }
  /// Pixels of the frame whose colour is close to `c`.
  int Count(const Texture2D& frame, Color c) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const Color p = frame.GetPixel(x, y);
        n += std::abs(p.r - c.r) < 0.1f && std::abs(p.g - c.g) < 0.1f && std::abs(p.b - c.b) < 0.1f;
      }
    return n;
  }
  std::shared_ptr<Canvas> canvas_;
};

TEST_F(WidgetPixelTest, AnInlineStickerShowsOverItsPlaceholderAndTurnsOver) {
  auto hit = world_->CreateObject("HitArea", canvas_->object())->AddComponent<PellEmptyImage>();
  RectTransform::Of(*hit->object())->set_size_delta({64, 48});  // the whole screen, drawing nothing
  auto text = world_->CreateObject("Chat", canvas_->object())->AddComponent<LinkImageText>();
  RectTransform::Of(*text->object())->set_size_delta({64, 48});
  text->set_text("<quad name=40 size=16 width=1 frame=2,0.5/>");
  Step();
  auto frame = Read();
  ASSERT_TRUE(frame);
  // The 16 x 16 image: its box starts at the top-left corner, 6 units lower than the box.
  const int red = Count(*frame, Color::Red());
  EXPECT_GE(red, 14 * 14);
  EXPECT_LE(red, 17 * 17);
  EXPECT_GE(Count(*frame, Color::Blue()), 64 * 48 - 17 * 17);  // the hit area draws nothing
  ExpectColor(Pixel(*frame, 8, 48 - 14), Color::Red(), "inside the image");
  Step(12, 0.05);  // past the first frame's half second, not yet past the second's
  ASSERT_NE(text->sticker(40), nullptr);
  EXPECT_EQ(text->sticker(40)->currentFrame(), 1);
  EXPECT_EQ(text->images_pool().at(0).Get()->sprite()->name(), "41");
  frame = Read();
  EXPECT_EQ(Count(*frame, Color::Red()), 0);
  EXPECT_GE(Count(*frame, Color(0, 1, 0, 1)), 14 * 14);
}

}  // namespace
}  // namespace torvo
