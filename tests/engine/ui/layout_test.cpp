/*
 * Checks where UI elements end up and what they draw: rectangles derived from anchors, the canvas
 * scale, the meshes of partly filled images and the slider's fill. Elements are built under the
 * fixture's canvas, changed through their setters and read back at once, without stepping a frame,
 * so a change has to be visible to the very next read. Expected numbers follow from the parent's
 * size, with the origin at its centre.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "torvo/ui/slider.h"
#include "ui_fixture.h"

namespace torvo {
namespace {

class LayoutTest : public testing::UiTest {};

TEST_F(LayoutTest, AnchorsFollowTheParentAndKeepTheTransformInStep) {
  auto parent = AddImage("parent", nullptr, {0, 0}, {200, 100});
  auto stretch = AddImage("stretch", parent->object(), {0, 0}, {-20, -20});
  stretch->rect_transform().set_anchor_min({0, 0});
  stretch->rect_transform().set_anchor_max({1, 1});
  auto corner = AddImage("corner", parent->object(), {-10, -10}, {10, 10});
  corner->rect_transform().set_anchor_min({1, 1});
  corner->rect_transform().set_anchor_max({1, 1});
  corner->rect_transform().set_anchored_position({-10, -10});

  // With anchors on opposite corners the size is the parent's plus the delta: 200 - 20 by 100 -
  // 20.
  EXPECT_EQ(stretch->rect_transform().rect(), (Rect{-90, -40, 180, 80}));
  // The parent's upper right corner is at (100, 50), and the offset of -10 on both axes gives (90,
  // 40).
  EXPECT_EQ(corner->transform().local_position(), Vec3(90, 40, 0));

  parent->rect_transform().set_size_delta({300, 100});
  EXPECT_EQ(stretch->rect_transform().rect().width, 280.0f);
  EXPECT_EQ(corner->transform().local_position(), Vec3(140, 40, 0));

  // A move made through the Transform (a tween, say) is read back as the anchored position.
  corner->transform().set_local_position({100, 0, 5});
  EXPECT_EQ(corner->rect_transform().anchored_position(), Vec2(-50, -50));
  // The corner moves from (150, 50) to (100, 50) while the offset of (-50, -50) is kept, which
  // gives (50, 0). The z value of 5 is no part of the anchoring and must survive.
  parent->rect_transform().set_size_delta({200, 100});
  EXPECT_EQ(corner->transform().local_position(), Vec3(50, 0, 5));
}

TEST_F(LayoutTest, CanvasScalesWithTheScreen) {
  canvas_->scale_mode = ScaleMode::kScaleWithScreenSize;
  canvas_->reference_resolution = {400, 300};
  // Mode and resolution are plain fields, so the layout is run by hand before the factor is read.
  // The 800 by 600 screen is twice the reference on both axes, hence 2.
  canvas_->UpdateLayout();
  EXPECT_FLOAT_EQ(canvas_->scale_factor(), 2.0f);
  EXPECT_EQ(RectTransform::Of(*canvas_->object())->rect().size(), Vec2(400, 300));
  // The screen corner is (400, 300) from the centre, and dividing by the factor gives (200, 150).
  EXPECT_EQ(canvas_->ScreenToCanvas({800, 600}), Vec2(200, 150));
  auto img = AddImage("img", nullptr, {100, 0}, {20, 20});
  std::vector<RaycastResult> hits = events_->RaycastAll({600, 300});  // canvas (100, 0)
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].graphic, img);
}

// Area of the triangles of a mesh.
float Area(const VertexHelper& vh) {
  float area = 0.0f;
  const auto& v = vh.vertices();
  const auto& ix = vh.indices();
  // Written as i + 2 < size because size - 2 would wrap around for an empty mesh, which a fill
  // amount of zero may produce.
  for (std::size_t i = 0; i + 2 < ix.size(); i += 3) {
    Vec3 a = v[ix[i]].position, b = v[ix[i + 1]].position, c = v[ix[i + 2]].position;
    // Half the cross product of two edges. The absolute value makes the result independent of
    // winding, and overlapping triangles count twice, so a mesh that covers a spot two times shows
    // up as too much area.
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  return area;
}

// Runs one image through fill methods, origins and directions and compares the mesh area with the
// share of the 100 by 100 square: an amount of 0.125 has to cover 1250.
TEST_F(LayoutTest, FilledImagesCoverTheFilledFraction) {
  struct Case {
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
  };
  const Case cases[] = {
      {FillMethod::kHorizontal, 0, true, 0.3f}, {FillMethod::kVertical, 1, true, 0.6f},
      {FillMethod::kRadial90, 0, true, 0.5f},   {FillMethod::kRadial90, 2, false, 0.5f},
      {FillMethod::kRadial180, 1, true, 0.5f},  {FillMethod::kRadial180, 3, false, 0.5f},
      {FillMethod::kRadial360, 0, true, 0.125f}, {FillMethod::kRadial360, 1, false, 0.25f},
      {FillMethod::kRadial360, 2, false, 0.75f}, {FillMethod::kRadial360, 3, true, 0.0f},
  };
  auto img = AddImage("fill", nullptr, {0, 0}, {100, 100});
  img->set_type(ImageType::kFilled);
  for (const auto& c : cases) {
    // Packs the case into one number for the failure message, method in the hundreds, origin in
    // the tens and direction in the units.
    SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.origin * 10 + (c.clockwise ? 1 : 0));
    img->set_fill_method(c.method);
    img->set_fill_origin(c.origin);
    img->set_fill_clockwise(c.clockwise);
    img->set_fill_amount(c.amount);
    VertexHelper vh;
    img->BuildMesh(vh);
    // A radial sweep covers its share of the area when it ends on a corner or an edge's middle;
    // the cases above are chosen so.
    EXPECT_NEAR(Area(vh), 10000.0f * c.amount, 1.0f);
    for (const auto& v : vh.vertices()) {
      EXPECT_GE(v.position.x, -50.001f);
      EXPECT_LE(v.position.x, 50.001f);
      // Texture coordinates follow the position, -50 to 0 and 50 to 1, so a partial fill cuts the
      // picture off instead of squeezing it.
      EXPECT_NEAR(v.uv0.x, (v.position.x + 50.0f) / 100.0f, 1e-5f);
    }
  }
  // Which side is kept: a horizontal fill from the right keeps the right part.
  img->set_fill_method(FillMethod::kHorizontal);
  img->set_fill_origin(1);
  img->set_fill_amount(0.25f);
  VertexHelper vh;
  img->BuildMesh(vh);
  // An empty mesh would pass the loop below without a single check. A quarter kept on the right
  // spans 25 to 50.
  ASSERT_EQ(vh.vertex_count(), 4);
  for (const auto& v : vh.vertices()) EXPECT_GE(v.position.x, 24.999f);
}

// The track runs from -100 to 100, so the pointer at 50 means 150 / 200 = 0.75. The listener hears
// the value as stored, 1 for the 7 passed in, and hears nothing when a click is ignored or a NaN
// refused; the final list proves both.
TEST_F(LayoutTest, SliderShowsItsValueAndFollowsThePointer) {
  auto track = AddImage("track", nullptr, {0, 0}, {200, 20});
  auto fill = AddImage("fill", track->object(), {0, 0}, {0, 0});
  fill->rect_transform().set_anchor_min({0, 0});
  auto slider = track->object()->AddComponent<Slider>();
  slider->set_fill_rect(RectTransform::Of(*fill->object()));
  std::vector<float> seen;
  slider->AddListener([&](float v) { seen.push_back(v); });
  slider->set_value(0.25f);
  EXPECT_EQ(fill->rect_transform().rect().width, 50.0f);
  slider->set_value(7.0f);
  EXPECT_EQ(slider->value(), 1.0f);
  events_->PointerDown(Screen({50, 0}));  // three quarters along the track
  EXPECT_FLOAT_EQ(slider->value(), 0.75f);
  events_->PointerUp(Screen({50, 0}));
  slider->interactable = false;
  // The left end would set 0 if the slider still took input.
  events_->Click(Screen({-100, 0}));
  EXPECT_FLOAT_EQ(slider->value(), 0.75f);
  slider->set_value(std::nanf(""));
  EXPECT_FLOAT_EQ(slider->value(), 0.75f);
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f, 0.75f}));
}

}  // namespace
}  // namespace torvo
