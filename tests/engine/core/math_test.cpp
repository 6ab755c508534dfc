/*
 * Pins down the conventions of the math helpers: rotation order, angle ranges, rounding, ray
 * distances and repeatable random numbers. Computed floats are mostly compared with a tolerance,
 * and rotations by the angle between them or by where they turn a vector.
 */
#include <gtest/gtest.h>

#include "torvo/core/math.h"
#include "torvo/core/random.h"

namespace torvo {
namespace {

TEST(MathTest, EulerAppliesZThenXThenY) {
  // Z 90 turns +x to +y; then X 90 turns +y to +z; then Y 90 turns +z to +x.
  Vec3 v = FromEuler({90, 90, 90}) * Vec3(1, 0, 0);
  EXPECT_NEAR(v.x, 1, 1e-5);
  EXPECT_NEAR(v.y, 0, 1e-5);
  EXPECT_NEAR(v.z, 0, 1e-5);
}

TEST(MathTest, EulerQuaternionRoundTrip) {
  const Vec3 cases[] = {{10, 20, 30}, {350, 5, 179}, {-30, 200, 45}, {89, 10, 0}, {0, 0, 0}, {270, 45, 0}};
  for (const Vec3& e : cases) {
    Quat q = FromEuler(e);
    Quat back = FromEuler(ToEuler(q));
    // Different angle triples can describe one rotation, so the rotations are compared, not the
    // angles. An input of -30, for one, cannot come back as such, since results lie in [0, 360).
    EXPECT_LT(Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    Vec3 out = ToEuler(q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(out[i], 0.0f);
      EXPECT_LT(out[i], 360.0f);
    }
  }
  Vec3 e = ToEuler(FromEuler({10, 20, 30}));
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

TEST(MathTest, LookRotationPointsForward) {
  Vec3 f = LookRotation({1, 0, 1}) * Vec3(0, 0, 1);
  EXPECT_NEAR(f.x, 0.7071f, 1e-4);
  EXPECT_NEAR(f.z, 0.7071f, 1e-4);
}

TEST(MathTest, ColorGammaLinearRoundTrip) {
  Color c{0.5f, 0.2f, 0.9f, 0.3f};
  Color back = c.Linear().Gamma();
  EXPECT_NEAR(back.r, c.r, 1e-5);
  EXPECT_NEAR(back.g, c.g, 1e-5);
  // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214. Alpha is not converted, hence
  // the exact comparison below.
  EXPECT_NEAR(c.Linear().r, 0.21404f, 1e-4);
  EXPECT_EQ(back.a, c.a);
}

TEST(MathTest, ScalarHelpers) {
  // Halves round to the even neighbour.
  EXPECT_EQ(RoundToInt(2.5f), 2);
  EXPECT_EQ(RoundToInt(3.5f), 4);
  EXPECT_FLOAT_EQ(InverseLerp(2, 4, 3), 0.5f);
  // The short way from 350 to 10 passes 360, giving +20.
  EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(Repeat(-1, 3), 2);
  EXPECT_FLOAT_EQ(PingPong(4, 3), 2);
  EXPECT_EQ(NextPowerOfTwo(129), 256);
}

TEST(MathTest, RayHitsBoundsAndPlane) {
  Bounds b{{0, 0, 5}, {1, 1, 1}};
  float d = 0;
  EXPECT_TRUE(IntersectRay(b, Ray{{0, 0, 0}, {0, 0, 1}}, &d));
  // The second vector is a half size, so the near face is at z = 5 - 1 = 4.
  EXPECT_FLOAT_EQ(d, 4);
  EXPECT_FALSE(IntersectRay(b, Ray{{0, 3, 0}, {0, 0, 1}}, &d));
  Plane p = Plane::FromNormalPoint({0, 1, 0}, {0, 2, 0});
  EXPECT_TRUE(p.Raycast(Ray{{0, 5, 0}, {0, -1, 0}}, &d));
  EXPECT_FLOAT_EQ(d, 3);
}

TEST(MathTest, RandomIsSeededAndInRange) {
  Random a(42), b(42);
  for (int i = 0; i < 1000; ++i) {
    int v = a.Range(3, 7);
    EXPECT_EQ(v, b.Range(3, 7));
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 7);
    float f = a.Range(-1.0f, 1.0f);
    // Drawn only to keep both generators in step; otherwise the next integers would differ.
    b.Range(-1.0f, 1.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
  }
}

}  // namespace
}  // namespace torvo
