#include <gtest/gtest.h>

#include "render_fixture.h"

namespace torvo {
namespace {

class CameraTest : public testing::RenderTest {};

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTest, ViewportPointsRoundTripForPerspectiveAndOrthographic) {
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    auto cam = MakeCamera(ortho ? "Ortho" : "Persp", {1, 2, -10});
    cam->orthographic = ortho;
    cam->transform().set_euler_angles({0, 30, 0});
    const Vec3 ahead = cam->transform().position() + cam->transform().forward() * 7.0f;
    ExpectNear(cam->WorldToViewportPoint(ahead), {0.5f, 0.5f, 7.0f});
    for (Vec3 v : {Vec3(0.1f, 0.9f, 3.0f), Vec3(0.75f, 0.2f, 40.0f)}) {
      const Vec3 world = cam->ViewportToWorldPoint(v);
      ExpectNear(cam->WorldToViewportPoint(world), v);
    }
    const Ray centre = cam->ViewportPointToRay({0.5f, 0.5f});
    ExpectNear(centre.direction, cam->transform().forward());
  }
}

TEST_F(CameraTest, ScreenPointsFollowThePixelRect) {
  auto cam = MakeCamera("Cam", {0, 0, 0});
  cam->rect = {0.5f, 0.0f, 0.5f, 1.0f};  // right half of 1280 x 720
  EXPECT_EQ(cam->pixel_width(), 640);
  EXPECT_EQ(cam->pixel_height(), 720);
  EXPECT_FLOAT_EQ(cam->aspect(), 640.0f / 720.0f);
  const Vec3 s = cam->WorldToScreenPoint({0, 0, 5});
  EXPECT_NEAR(s.x, 960.0f, 1e-2f);
  EXPECT_NEAR(s.y, 360.0f, 1e-2f);
  const Ray r = cam->ScreenPointToRay({960.0f, 720.0f});  // top edge of the view
  EXPECT_NEAR(Angle(r.direction, Vec3(0, 0, 1)), 30.0f, 1e-2f);  // half of the 60 degree field of view
  cam->target_texture = RenderTexture::Create({200, 100});
  EXPECT_EQ(cam->pixel_width(), 100);
}

TEST_F(CameraTest, CustomProjectionStaysUntilReset) {
  auto cam = MakeCamera("Cam");
  const Mat4 automatic = cam->projection_matrix();
  Mat4 custom = automatic;
  custom[0][0] *= 2.0f;
  cam->set_projection_matrix(custom);
  cam->field_of_view = 90.0f;
  EXPECT_EQ(cam->projection_matrix(), custom);
  cam->ResetProjectionMatrix();
  EXPECT_NE(cam->projection_matrix(), automatic);  // the new field of view
  EXPECT_EQ(cam->projection_matrix(), cam->NonCustomProjection());
}

}  // namespace
}  // namespace torvo
