// The text and image widgets: sticker timing, the UV writer, the sorting-order keepers, the
// rising-text loop, drag-to-spin, the pulse, the frame-rate display and the empty hit area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/render/renderer.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "ui/widgets.h"

namespace {

using torvo::Vec2;
using torvo::Vec3;

// All sprites share one 64 x 64 page, so a rectangle divided by 64 gives its texture coordinates:
// x 32 becomes u 0.5. Tests tell sprites apart by pointer.
std::shared_ptr<torvo::Sprite> MakeSprite(const std::string& name, torvo::Rect rect = {0, 0, 64, 64}) {
  static auto page = std::make_shared<torvo::Texture2D>("page", 64, 64);
  return std::make_shared<torvo::Sprite>(name, page, rect);
}

class WidgetsTest : public torvo::testing::WorldTest {
 protected:
  WidgetsTest() {
    world_->application().set_screen_size(800, 600);
    canvas_ = world_->CreateObject("Canvas")->AddComponent<torvo::Canvas>();
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  }
  // The world goes first, while the fixture's members still exist, and the shell services are
  // released after the components that lived in it.
  ~WidgetsTest() override {
    world_.reset();
    ShellServices::Release();
  }
  // Without a parent the object goes directly under the canvas.
  std::shared_ptr<torvo::SceneObject> Ui(const std::string& name, torvo::SceneObject* parent = nullptr) {
    return world_->CreateObject(name, parent ? parent : canvas_->object());
  }
  std::shared_ptr<torvo::Canvas> canvas_;
  std::shared_ptr<torvo::EventSystem> events_;
};

// --- Sticker ---------------------------------------------------------------------------------

struct StickerCase {
  const char* name;
  float const_time;                 // > 0: constant mode
  // The number of entries also sets how many sprites are added, even in constant mode, where the
  // values themselves play no part.
  std::vector<float> frame_times;   // one per sprite (ignored in constant mode)
  std::vector<float> updates;       // successive frame times
  // Minus 1 leaves the exact frame open; the index must still be within range.
  int frame;                        // shown at the end
  // Measured differently in the two modes: in constant mode the time left over inside the current
  // frame, in variable mode the position within the whole cycle. Negative means that only the
  // bounds are checked.
  float time;                       // currentTime at the end
};

TEST(StickerTest, TimingTable) {
  const float inf = std::numeric_limits<float>::infinity();
  // Second row: 0.25 s moves to frame 2 with 0.05 s left; adding 0.31 s gives 0.36 s, three more
  // frames, and 5 modulo 4 is frame 1 with 0.06 s. The third row shows that a frame lasting
  // exactly its time is not yet left. In the row with negative and NaN times, the first two frames
  // have no length, so 0.1 s already lies in the third.
  const StickerCase cases[] = {
      {"constant: 0.25 s over 0.1 s frames advances two and keeps 0.05", 0.1f, {0, 0, 0, 0}, {0.25f}, 2, 0.05f},
      {"constant: wraps past the last sprite", 0.1f, {0, 0, 0, 0}, {0.25f, 0.31f}, 1, 0.06f},
      {"constant: not yet a whole frame", 0.1f, {0, 0, 0, 0}, {0.1f}, 0, 0.1f},
      {"variable: 0.65 s over 0.1/0.2/0.3 wraps to 0.05, frame 0", 0, {0.1f, 0.2f, 0.3f}, {0.65f}, 0, 0.05f},
      {"variable: 0.35 s is in the third frame", 0, {0.1f, 0.2f, 0.3f}, {0.35f}, 2, 0.35f},
      {"variable: in steps", 0, {0.1f, 0.2f, 0.3f}, {0.15f, 0.1f}, 1, 0.25f},
      // Chat text supplies the times: zero, negative and huge ones must not loop for ever.
      {"variable: every time 0", 0, {0, 0, 0}, {0.5f}, 0, 0.0f},
      {"variable: negative and NaN times count as 0", 0, {-1.0f, std::nanf(""), 0.2f}, {0.1f}, 2, 0.1f},
      {"variable: a huge step wraps in one division", 0, {0.1f, 0.1f}, {1e30f}, -1, -1.0f},
      {"constant: a tiny frame time", 1e-30f, {0, 0, 0}, {1.0f}, -1, -1.0f},
      {"variable: an infinite step counts as 0", 0, {0.1f, 0.1f}, {inf}, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sticker s;
    // Zero leaves the sticker in variable mode, so one call serves both kinds of row.
    s.SetConstFrameTime(c.const_time);
    for (std::size_t i = 0; i < c.frame_times.size(); ++i) s.AddFrame(MakeSprite("f" + std::to_string(i)), c.frame_times[i]);
    for (float dt : c.updates) s.Update(dt);
    const int n = static_cast<int>(c.frame_times.size());
    // These bounds hold for each row, including the extreme ones whose exact result depends on
    // float rounding. An index outside them would read past the sprites.
    ASSERT_GE(s.currentFrame(), 0);
    ASSERT_LT(s.currentFrame(), n);
    if (c.frame >= 0) {
      EXPECT_EQ(s.currentFrame(), c.frame);
    }
    ASSERT_TRUE(std::isfinite(s.currentTime()));
    EXPECT_GE(s.currentTime(), 0.0f);
    if (c.time >= 0) {
      EXPECT_NEAR(s.currentTime(), c.time, 1e-5f);
    }
    if (c.const_time <= 0) {
      // The variable position must stay within one cycle; the small margin allows for rounding.
      EXPECT_LE(s.currentTime(), std::max(s.length(), 0.0f) + 1e-6f);
    }
  }
}

// One sticker drives several images in step and does not depend on them staying alive.
TEST_F(WidgetsTest, StickerShowsItsFrameOnEveryImageAndClearEmptiesThem) {
  auto a = Ui("A")->AddComponent<torvo::Image>();
  auto b = Ui("B")->AddComponent<torvo::Image>();
  Sticker s;
  s.Update(1.0f);  // no frames: nothing happens, nothing breaks
  s.AddImage(a);
  s.AddImage(b);
  auto f0 = MakeSprite("0"), f1 = MakeSprite("1");
  s.AddFrame(f0, 0.2f);
  s.AddFrame(f1, 0.2f);
  // Two frames of 0.2 s each: 0.3 s falls in the second. The later 0.2 s brings the position to
  // 0.5 s, which wraps at 0.4 s to 0.1 s and so returns to the first.
  s.Update(0.3f);
  EXPECT_EQ(a->sprite(), f1);
  EXPECT_EQ(b->sprite(), f1);
  world_->DestroyImmediate(b->object()->shared_from_this());
  s.Update(0.2f);  // a destroyed image is skipped
  EXPECT_EQ(a->sprite(), f0);
  // Clearing resets the timing and takes the sprite off the images that remain, so no stale
  // picture is left on screen.
  s.Clear();
  EXPECT_EQ(a->sprite(), nullptr);
  EXPECT_EQ(s.sprites().size(), 0u);
  EXPECT_FLOAT_EQ(s.length(), 0.0f);
  EXPECT_FALSE(s.IsConstFrameTime());
}

// --- MaskImage -------------------------------------------------------------------------------

TEST_F(WidgetsTest, MaskImageWritesASecondChannelAcrossTheSprite) {
  // The mask sits beside the image and acts while the image builds its mesh, which is why the test
  // calls BuildMesh on the image and not on the mask.
  auto o = Ui("Masked");
  auto image = o->AddComponent<torvo::Image>();
  auto mask = o->AddComponent<MaskImage>();
  torvo::VertexHelper vh;
  image->set_sprite(MakeSprite("whole"));  // the whole page: the first channel is copied
  image->BuildMesh(vh);
  ASSERT_EQ(vh.vertex_count(), 4);
  for (const auto& v : vh.vertices()) EXPECT_EQ(v.uv1, v.uv0);

  image->set_sprite(MakeSprite("quarter", {32, 16, 16, 32}));  // u 0.5..0.75, v 0.25..0.75
  image->BuildMesh(vh);
  for (const auto& v : vh.vertices()) {
    // The second channel stretches the sprite's own part of the page to 0 to 1: a corner at u 0.75
    // gives (0.75 - 0.5) / 0.25 = 1, and one at 0.5 gives 0.
    EXPECT_NEAR(v.uv1.x, (v.uv0.x - 0.5f) / 0.25f, 1e-5f);
    EXPECT_NEAR(v.uv1.y, (v.uv0.y - 0.25f) / 0.5f, 1e-5f);
    EXPECT_TRUE(v.uv1.x == 0.0f || v.uv1.x == 1.0f);
  }
  image->set_sprite(nullptr);  // no sprite: the zero rectangle changes nothing (no division by 0)
  image->BuildMesh(vh);
  // The helper held values of 1 from the previous sprite, so zeros here also show that nothing
  // carries over between builds.
  for (const auto& v : vh.vertices()) EXPECT_EQ(v.uv1, Vec2(0.0f));
  // With the mask disabled, the same quarter sprite that was remapped above leaves the second
  // channel at zero.
  mask->set_enabled(false);
  image->set_sprite(MakeSprite("quarter", {32, 16, 16, 32}));
  image->BuildMesh(vh);
  for (const auto& v : vh.vertices()) EXPECT_EQ(v.uv1, Vec2(0.0f));
}

// --- OrderInLayer, UIEffectOrderInLayer ------------------------------------------------------

TEST_F(WidgetsTest, OrderInLayerGivesItsRenderersTheLayoutsOrder) {
  // With the panel at order 10, Below gives 9 and Above gives 11. Depth ignores the panel and uses
  // mIndex, here 4, and so do the other two when no panel is set.
  struct Case {
    OrderInLayer::LayoutType type;
    bool panel;
    int expected;
  };
  const Case cases[] = {
      {OrderInLayer::LayoutType::Below, true, 9},
      {OrderInLayer::LayoutType::Above, true, 11},
      {OrderInLayer::LayoutType::Depth, true, 4},
      {OrderInLayer::LayoutType::Below, false, 4},
      {OrderInLayer::LayoutType::Above, false, 4},
  };
  canvas_->sorting_order = 10;
  for (const auto& c : cases) {
    // Packs both inputs into one number: the tens are the layout type and the last digit is 1 when
    // a panel is set.
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.panel);
    auto effect = world_->CreateObject("Effect");
    auto child = world_->CreateObject("Sparks", effect.get())->AddComponent<torvo::MeshRenderer>();
    auto keeper = effect->AddComponent<OrderInLayer>();
    // The index and the panel are set before the layout type, because it is the setter that works
    // out the order and applies it. The renderer sits on a child, so the order must reach down the
    // tree.
    keeper->mIndex = 4;
    if (c.panel) keeper->mPanel = canvas_;
    keeper->set_layoutType(c.type);
    EXPECT_EQ(child->sorting_order, c.expected);
    // The computed order is written back into mIndex and replaces the 4 set above.
    EXPECT_EQ(keeper->mIndex, c.expected);
  }
}

TEST_F(WidgetsTest, OrderInLayerFollowsItsPanelAndSetIndexOnlyMovesTheRenderersInPlay) {
  auto effect = world_->CreateObject("Effect");
  auto r = effect->AddComponent<torvo::MeshRenderer>();
  auto keeper = effect->AddComponent<OrderInLayer>();
  keeper->mPanel = canvas_;
  keeper->set_layoutType(OrderInLayer::LayoutType::Above);
  // The order passed in is what counts: 20 gives 21 although the canvas's own sorting order was
  // not changed.
  keeper->OnPanelChange(20);
  EXPECT_EQ(r->sorting_order, 21);
  world_->application().set_playing(true);
  // In play the offset goes to the renderers alone: 21 + 3 = 24 while mIndex stays 21. Outside
  // play the same call stores 24 in mIndex. The renderers then show 24 and not 27, because the sum
  // starts from mIndex and not from their current order.
  keeper->SetIndex(3);
  EXPECT_EQ(r->sorting_order, 24);
  EXPECT_EQ(keeper->mIndex, 21);
  world_->application().set_playing(false);
  keeper->SetIndex(3);
  EXPECT_EQ(keeper->mIndex, 24);
  EXPECT_EQ(r->sorting_order, 24);
}

// Unlike OrderInLayer, this keeper needs no call when the canvas changes; it catches up in the
// next frame.
TEST_F(WidgetsTest, UIEffectOrderInLayerStaysOneInFrontOfItsRootCanvas) {
  canvas_->sorting_order = 7;
  auto effect = world_->CreateObject("Effect", canvas_->object());
  auto r = effect->AddComponent<torvo::MeshRenderer>();
  auto keeper = effect->AddComponent<UIEffectOrderInLayer>();
  // Right after being added the renderer has the canvas's own order; the extra one comes with the
  // first frame.
  EXPECT_EQ(r->sorting_order, 7);
  Step();
  EXPECT_EQ(r->sorting_order, 8);
  canvas_->sorting_order = 30;
  Step();
  EXPECT_EQ(r->sorting_order, 31);

  // No canvas on the root: the renderers keep their order, frame after frame, until one comes.
  auto loose = world_->CreateObject("Loose");
  auto lr = loose->AddComponent<torvo::MeshRenderer>();
  lr->sorting_order = 5;
  loose->AddComponent<UIEffectOrderInLayer>();
  Step(2);
  EXPECT_EQ(lr->sorting_order, 5);
  // The keeper goes on looking for a canvas, so one added later is picked up: order 2 gives 3.
  loose->AddComponent<torvo::Canvas>()->sorting_order = 2;
  Step();
  EXPECT_EQ(lr->sorting_order, 3);
}

// --- TextAnimation ---------------------------------------------------------------------------

TEST_F(WidgetsTest, TextAnimationRaisesEachChildInTurn) {
  auto root = world_->CreateObject("Lines");
  // Kept inactive while the lines are added, since the animation starts on enabling and needs its
  // children by then.
  root->SetActive(false);
  std::vector<std::shared_ptr<torvo::SceneObject>> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(world_->CreateObject("Line" + std::to_string(i), root.get()));
  auto anim = root->AddComponent<TextAnimation>();
  anim->duration = 1.0f;
  anim->doLocalMoveY = 30;
  root->SetActive(true);  // created with its children, then enabled: the first rises
  auto y = [&](int i) { return lines[static_cast<std::size_t>(i)]->transform().local_position().y; };
  // A tolerance is needed because the positions are tweened floats.
  auto at = [&](int i, float v) { return std::abs(y(i) - v) < 1e-3f; };
  // The frame limit turns a stalled animation into a failed check instead of an endless loop.
  ASSERT_TRUE(StepUntil([&] { return at(0, 30.0f); }, 60));
  EXPECT_TRUE(at(1, 0.0f) && at(2, 0.0f));
  // The second rises while the first drops back, over the same second.
  ASSERT_TRUE(StepUntil([&] { return at(1, 30.0f); }, 60));
  EXPECT_TRUE(at(0, 0.0f) && at(2, 0.0f));
  ASSERT_TRUE(StepUntil([&] { return at(2, 30.0f); }, 60));
  EXPECT_TRUE(at(1, 0.0f));
  ASSERT_TRUE(StepUntil([&] { return at(0, 30.0f); }, 60));  // and round again
  EXPECT_TRUE(at(2, 0.0f));
  // Stopping part way must put the lines back at height 0 and leave no tween running that could
  // move them later.
  root->SetActive(false);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(y(i), 0.0f);
  EXPECT_EQ(anim->tween_count(), 0u);
}

// A single child has no neighbour to hand over to, so it has to drop back and start again by
// itself.
TEST_F(WidgetsTest, TextAnimationWithOneChildRisesAgainAndAgain) {
  auto root = world_->CreateObject("Lines");
  root->SetActive(false);
  auto line = world_->CreateObject("Only", root.get());
  root->AddComponent<TextAnimation>()->doLocalMoveY = 20;
  root->SetActive(true);
  float highest = 0.0f;
  int rises = 0;
  float last = 0.0f;
  for (int frame = 0; frame < 200; ++frame) {
    Step();
    const float yy = line->transform().local_position().y;
    // A fall of more than 5 units in one frame, out of a height of 20, marks the jump back to the
    // start; the slow rise cannot trigger it.
    if (yy < last - 5.0f) ++rises;  // snapped back for the next rise
    highest = std::max(highest, yy);
    last = yy;
  }
  EXPECT_NEAR(highest, 20.0f, 0.5f);  // the top is reached in the frame it snaps back
  EXPECT_GE(rises, 5);

  // No children: enabling, playing and stopping do nothing.
  auto empty = world_->CreateObject("Empty")->AddComponent<TextAnimation>();
  empty->Play();
  empty->Stop();
  Step();
  EXPECT_EQ(empty->tween_count(), 0u);
}

// --- SpinWithMouse ---------------------------------------------------------------------------

TEST_F(WidgetsTest, SpinWithMouseTurnsItsTargetAndReportsEveryDrag) {
  auto area = Ui("Area");
  area->AddComponent<torvo::Image>();
  torvo::RectTransform::Of(*area)->set_size_delta({200.0f, 200.0f});
  auto spin = area->AddComponent<SpinWithMouse>();
  std::vector<Vec2> deltas;
  spin->CallBack = [&](float x, float y) { deltas.emplace_back(x, y); };
  // With no threshold, the first pointer move already counts as a drag and is reported.
  events_->pixel_drag_threshold = 0.0f;
  events_->PointerDown({400, 300});
  events_->PointerMove({420, 310});  // no target yet: only reported
  auto model = world_->CreateObject("Model");
  spin->SetTarget(model->transform_ptr());
  spin->Speed = 1.0f;
  events_->PointerMove({460, 310});  // 40 px right: -20 degrees about Y
  // 40 pixels at Speed 1 turn the model by 20 degrees, and -20 reads back as 340. The earlier 20
  // pixels, dragged before there was a target, are not made up for; they would have given 330.
  EXPECT_NEAR(model->transform().local_euler_angles().y, 340.0f, 1e-2f);
  spin->Active = false;
  events_->PointerMove({500, 310});
  events_->PointerUp({500, 310});
  EXPECT_NEAR(model->transform().local_euler_angles().y, 340.0f, 1e-2f);
  // Switching Active off stops both the turning and the reporting, so the third move leaves no
  // entry.
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_EQ(deltas[0], Vec2(20.0f, 10.0f));
  EXPECT_EQ(deltas[1], Vec2(40.0f, 0.0f));
}

// --- TweenScale ------------------------------------------------------------------------------

TEST_F(WidgetsTest, TweenScalePulsesBetweenFullAndHalfSize) {
  auto o = world_->CreateObject("Pulse");
  // Starts at the small end of the pulse, so the first movement is growth. Depth stays at 1
  // because the pulse affects only the width and height.
  o->transform().set_local_scale(Vec3(0.5f, 0.5f, 1.0f));
  o->AddComponent<TweenScale>();
  // Each half of the pulse takes 0.7 s, cut here into 21 frames. The first call needs one frame
  // more, since the tween has to be started before it can advance.
  Step(22, 0.7 / 21);
  EXPECT_NEAR(o->transform().local_scale().x, 1.0f, 1e-3f);
  Step(21, 0.7 / 21);
  EXPECT_NEAR(o->transform().local_scale().x, 0.5f, 1e-3f);
  EXPECT_NEAR(o->transform().local_scale().z, 1.0f, 1e-3f);
  Step(21, 0.7 / 21);
  EXPECT_NEAR(o->transform().local_scale().x, 1.0f, 1e-3f);
}

// --- FPS -------------------------------------------------------------------------------------

TEST_F(WidgetsTest, FpsMeasuresHalfSecondsAndShowsItsLabelsWithIsFps) {
  // Shared state outside the world, so it is switched off again below for the tests that follow.
  AssetDataPath::IsFps() = true;
  auto fps = world_->CreateObject("Stats")->AddComponent<FPS>();
  // The starting frame counts too: 18 frames when 0.51 s have passed.
  Step(20, 0.03);
  // 17 frames of 0.03 s make 0.51 s, the first total past half a second. Counting the starting
  // frame gives 18 / 0.51, about 35.3, and not the 33.3 that the frame time alone suggests. The
  // remaining frames are too few to complete a second measurement.
  EXPECT_NEAR(fps->Fps, 18.0f / 0.51f, 0.01f);
  for (int i = 0; i < 40; ++i) fps->AddContent("line " + std::to_string(i));
  Step();
  // Of 40 lines the last 26 remain, which are numbers 14 to 39, shown oldest first.
  EXPECT_EQ(fps->content().size(), 26u);
  EXPECT_EQ(fps->content().front(), "line 14");
  EXPECT_EQ(fps->content_label().substr(0, 14), "line 14\nline 1");
  EXPECT_EQ(fps->fps_label().substr(0, 4), "fps:");
  EXPECT_NE(fps->fps_label().find('.'), std::string::npos);
  AssetDataPath::IsFps() = false;
  Step();
  EXPECT_EQ(fps->fps_label(), "");
  world_->Destroy(fps->object()->shared_from_this());
  Step();
  // The labels are objects of their own, so destroying the FPS object has to take them along.
  EXPECT_EQ(world_->FindObject("FPS Label"), nullptr);
}

// Log is static and needs no FPS object beforehand: in screen-log mode the first call creates one,
// and outside it the text is dropped.
TEST_F(WidgetsTest, FpsLogKeepsAHundredTimedLinesInScreenLogMode) {
  FPS::Log("ignored");  // not in screen-log mode
  EXPECT_EQ(world_->FindObject("FPS"), nullptr);
  FPS::IsScreenLog = true;
  clock_->Set(1.25);
  FPS::Log("boot");
  clock_->Set(2.0);
  FPS::Log("login");
  ASSERT_NE(world_->FindObject("FPS"), nullptr);
  ASSERT_NE(world_->FindObject("FPS")->GetComponent<FPS>(), nullptr);
  ASSERT_EQ(FPS::logs().size(), 2u);
  // A line holds the text, the time and the time since the previous line, with at most one
  // decimal: 1.25 prints as 1.2, measured from 0.
  EXPECT_EQ(FPS::logs()[0], "boot,1.2差1.2");
  // 2.0 prints as 2, and the gap of 0.75 s since the first line as 0.8.
  EXPECT_EQ(FPS::logs()[1], "login,2差0.8");
  for (int i = 0; i < 150; ++i) FPS::Log("x" + std::to_string(i));
  // 152 lines were logged in all; the list stops at 100 and keeps the newest at the back.
  EXPECT_EQ(FPS::logs().size(), 100u);
  EXPECT_EQ(FPS::logs().back().substr(0, 5), "x149,");
  auto fps = world_->FindObject("FPS")->GetComponent<FPS>();
  // In this mode the content label shows the log, so ordinary content is refused, not queued for
  // later.
  fps->AddContent("not while screen-logging");
  EXPECT_TRUE(fps->content().empty());
  Step();
  EXPECT_EQ(fps->content_label().substr(0, 5), "x149,");  // newest first
  // The flag is static and would otherwise outlive this world and alter later tests.
  FPS::IsScreenLog = false;
}

// --- PellEmptyImage --------------------------------------------------------------------------

TEST_F(WidgetsTest, PellEmptyImageDrawsNothingButTakesTaps) {
  auto area = Ui("HitArea");
  auto empty = area->AddComponent<PellEmptyImage>();
  torvo::RectTransform::Of(*area)->set_size_delta({100.0f, 100.0f});
  torvo::VertexHelper vh;
  empty->BuildMesh(vh);
  // Without vertices nothing is drawn, yet the element must still be found by its rectangle when
  // the pointer is tested.
  EXPECT_EQ(vh.vertex_count(), 0);
  Step();
  auto hits = events_->RaycastAll({400, 300});
  // Must stop the test here, because reading the front of an empty list is undefined.
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().object, area);
}

}  // namespace
