/*
 * Checks the conversions between world, viewport and screen space, the matrices a camera computes
 * or is given, and rendering by hand. Most checks compare numbers on a camera that never draws;
 * the last test instead reads the draws recorded by the device, including the view matrix each was
 * made with. Projection and view follow one pattern: a matrix set by hand stays in force until its
 * reset, after which the camera computes its own again.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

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
    // A viewport point's z is the distance along the camera's forward axis, so a point 7 units
    // straight ahead must give (0.5, 0.5, 7) in both projections.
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
  // Screen points count from the corner of the whole screen, not of the rect: x = 640 + 640 / 2 =
  // 960 and y = 720 / 2 = 360.
  const Vec3 s = cam->WorldToScreenPoint({0, 0, 5});
  EXPECT_NEAR(s.x, 960.0f, 1e-2f);
  EXPECT_NEAR(s.y, 360.0f, 1e-2f);
  const Ray r = cam->ScreenPointToRay({960.0f, 720.0f});  // top edge of the view
  EXPECT_NEAR(Angle(r.direction, Vec3(0, 0, 1)), 30.0f, 1e-2f);  // half of the 60 degree field of view
  cam->target_texture = RenderTexture::Create({200, 100});
  // The rect now applies to the texture's size: half of 200 is 100.
  EXPECT_EQ(cam->pixel_width(), 100);
}

TEST_F(CameraTest, CustomProjectionStaysUntilReset) {
  auto cam = MakeCamera("Cam");
  const Mat4 automatic = cam->projection_matrix();
  Mat4 custom = automatic;
  custom[0][0] *= 2.0f;
  cam->set_projection_matrix(custom);
  // Has no effect while the custom matrix is set; it shows only after the reset, which is why the
  // result then differs from the first automatic matrix.
  cam->field_of_view = 90.0f;
  EXPECT_EQ(cam->projection_matrix(), custom);
  cam->ResetProjectionMatrix();
  EXPECT_NE(cam->projection_matrix(), automatic);  // the new field of view
  EXPECT_EQ(cam->projection_matrix(), cam->NonCustomProjection());
}

TEST_F(CameraTest, ObliqueProjectionPutsTheNearPlaneOnTheClipPlane) {
  auto cam = MakeCamera("Cam", {0, 0, 0});
  // A plane 4 units ahead in camera space (camera space looks down -z): z = -4, normal toward -z.
  const Vec4 plane(0.0f, 0.0f, -1.0f, -4.0f);
  const Mat4 oblique = cam->CalculateObliqueMatrix(plane);
  for (Vec3 p : {Vec3(0, 0, -4), Vec3(1, 0.5f, -4), Vec3(-2, 1, -4)}) {
    // Points on the plane must land at a depth of -1 after the divide, where OpenGL's clip space
    // has its near plane. For (0, 0, -4) the plane equation gives 4 - 4 = 0.
    const Vec4 clip = oblique * Vec4(p, 1.0f);
    EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-3f) << p.x << "," << p.y;
  }
  const Vec4 beyond = oblique * Vec4(0, 0, -10, 1);
  EXPECT_GT(beyond.z / beyond.w, -1.0f);  // still drawn
}

TEST_F(CameraTest, DisabledCameraRendersByHandWithItsOwnView) {
  auto viewer = MakeCamera("Viewer");
  auto mirror = MakeCamera("Mirror", {0, 0, 5});
  mirror->set_enabled(false);
  MakeQuad("Quad", {0, 0, 0}, ColorMaterial(Color::Red(), "quad"));
  Step();
  EXPECT_EQ(device_->OpsOf(RecordedKind::kDraw).size(), 1u);  // only the enabled camera

  // Seen from z = 5 looking along +z the quad is behind; the mirrored view looks back at it.
  device_->ClearOps();
  mirror->Render();
  EXPECT_TRUE(device_->OpsOf(RecordedKind::kDraw).empty());
  // Multiplied on the left, the flip acts after the world has been brought into camera space, so
  // it negates depth there and what was behind the camera comes to lie in front.
  const Mat4 flip = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  mirror->set_world_to_camera_matrix(flip * mirror->world_to_camera_matrix());  // looks back along -z
  mirror->Render();
  ASSERT_EQ(device_->OpsOf(RecordedKind::kDraw).size(), 1u);
  EXPECT_EQ(device_->OpsOf(RecordedKind::kDraw)[0]->view, mirror->world_to_camera_matrix());
  mirror->ResetWorldToCameraMatrix();
  // The recorded draw keeps the flipped view, so the matrix after the reset has to differ from it.
  EXPECT_NE(mirror->world_to_camera_matrix(), device_->OpsOf(RecordedKind::kDraw)[0]->view);
}

}  // namespace
}  // namespace torvo
