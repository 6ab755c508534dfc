#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "torvo/anim/curve.h"
#include "torvo/anim/gradient.h"

namespace torvo {
namespace {

// (0, 0) leaving with slope 2, (2, 1) arriving flat. Between them, by the cubic Hermite basis:
//   t = 0.5 (s = 0.25): h10*2*2 + h01*1 = 0.140625*4 + 0.15625 = 0.71875
//   t = 1.0 (s = 0.50): 0.125*4 + 0.5                        = 1.0
//   t = 1.5 (s = 0.75): 0.046875*4 + 0.84375                 = 1.03125
AnimationCurve Bump(CurveWrapMode pre, CurveWrapMode post) {
  return AnimationCurve({{2.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 2.0f}}, pre, post);
}

TEST(CurveTest, EvaluatesAtKeysBetweenKeysAndPastBothEndsForEachWrapMode) {
  using W = CurveWrapMode;
  struct Case {
    W pre, post;
    float time, expected;
  };
  const Case cases[] = {
      // at the keys and between them, whatever the wraps
      {W::kClamp, W::kClamp, 0.0f, 0.0f},     {W::kClamp, W::kClamp, 2.0f, 1.0f},
      {W::kClamp, W::kClamp, 0.5f, 0.71875f}, {W::kClamp, W::kClamp, 1.0f, 1.0f},
      {W::kClamp, W::kClamp, 1.5f, 1.03125f},
      // clamp: the end keys' values
      {W::kClamp, W::kClamp, -1.0f, 0.0f},    {W::kClamp, W::kClamp, 7.0f, 1.0f},
      // loop: 2.5 and -1.5 both land on 0.5; 4 lands on the first key
      {W::kLoop, W::kLoop, 2.5f, 0.71875f},   {W::kLoop, W::kLoop, -1.5f, 0.71875f},
      {W::kLoop, W::kLoop, 4.0f, 0.0f},
      // ping-pong: 2.5 runs back to 1.5, -0.5 reflects to 0.5, 5 runs back to 1.0
      {W::kPingPong, W::kPingPong, 2.5f, 1.03125f}, {W::kPingPong, W::kPingPong, -0.5f, 0.71875f},
      {W::kPingPong, W::kPingPong, 5.0f, 1.0f},
      // each end keeps its own mode
      {W::kLoop, W::kClamp, -1.5f, 0.71875f}, {W::kLoop, W::kClamp, 2.5f, 1.0f},
      {W::kClamp, W::kPingPong, -0.5f, 0.0f}, {W::kClamp, W::kPingPong, 2.5f, 1.03125f},
  };
  for (const Case& c : cases) {
    const AnimationCurve curve = Bump(c.pre, c.post);
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f)
        << "t=" << c.time << " pre=" << ToString(c.pre) << " post=" << ToString(c.post);
  }
}

TEST(CurveTest, ChoosesTheSegmentAroundTheTimeAndStepsOnInfiniteTangents) {
  AnimationCurve curve = Bump(CurveWrapMode::kClamp, CurveWrapMode::kClamp);
  EXPECT_EQ(curve.AddKey({3.0f, 5.0f, 0.0f, 0.0f}), 2);
  EXPECT_NEAR(curve.Evaluate(2.5f), 3.0f, 1e-5f);  // flat tangents: halfway between 1 and 5
  EXPECT_NEAR(curve.Evaluate(0.5f), 0.71875f, 1e-5f);

  const float inf = std::numeric_limits<float>::infinity();
  AnimationCurve step({{0.0f, 2.0f, 0.0f, inf}, {1.0f, 4.0f, 0.0f, 0.0f}});
  EXPECT_EQ(step.Evaluate(0.99f), 2.0f);
  EXPECT_EQ(step.Evaluate(1.0f), 4.0f);

  EXPECT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
  EXPECT_EQ(AnimationCurve({{1.0f, 7.0f}}).Evaluate(-3.0f), 7.0f);
  EXPECT_NEAR(AnimationCurve::Linear(0, 10, 4, 30).Evaluate(1.0f), 15.0f, 1e-5f);
  EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(CurveTest, WrapModesReadAndWriteByName) {
  CurveWrapMode mode = CurveWrapMode::kClamp;
  EXPECT_TRUE(ParseWrapMode("pingpong", &mode));
  EXPECT_EQ(mode, CurveWrapMode::kPingPong);
  EXPECT_FALSE(ParseWrapMode("bounce", &mode));
  EXPECT_EQ(mode, CurveWrapMode::kPingPong);
  EXPECT_EQ(ToString(CurveWrapMode::kLoop), "loop");
}

TEST(GradientTest, BlendsOrPicksColourAndAlphaKeysApart) {
  Gradient g({{Color(0, 0, 1), 1.0f}, {Color(1, 0, 0), 0.0f}}, {{1.0f, 0.0f}, {0.0f, 0.5f}});
  struct Case {
    GradientMode mode;
    float time;
    Color expected;
  };
  const Case cases[] = {
      {GradientMode::kBlend, 0.0f, Color(1, 0, 0, 1)},
      {GradientMode::kBlend, 0.25f, Color(0.75f, 0, 0.25f, 0.5f)},
      {GradientMode::kBlend, 0.75f, Color(0.25f, 0, 0.75f, 0.0f)},  // past the last alpha key
      {GradientMode::kBlend, 2.0f, Color(0, 0, 1, 0)},              // time clamped to 1
      {GradientMode::kFixed, 0.25f, Color(0, 0, 1, 0)},             // the keys at or after 0.25
      {GradientMode::kFixed, 0.0f, Color(1, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    g.mode = c.mode;
    const Color got = g.Evaluate(c.time);
    const std::string where = "t=" + std::to_string(c.time) + " " + std::string(ToString(c.mode));
    EXPECT_NEAR(got.r, c.expected.r, 1e-5f) << where;
    EXPECT_NEAR(got.g, c.expected.g, 1e-5f) << where;
    EXPECT_NEAR(got.b, c.expected.b, 1e-5f) << where;
    EXPECT_NEAR(got.a, c.expected.a, 1e-5f) << where;
  }
  EXPECT_EQ(Gradient().Evaluate(0.3f), Color(1, 1, 1, 1));
}

}  // namespace
}  // namespace torvo
