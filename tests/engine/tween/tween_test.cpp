/*
 * Drives tweens against a live world and checks the values they write, the callbacks they run and
 * the way they end. The ease curves are tested as plain functions; the other tests share a fixture
 * that owns a world with one object and advances it with Step, mostly by kDt, so elapsed time is a
 * count of frames. A tween is started, configured before the next step, stepped, and then compared
 * with the position, scale or angle it should have reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_world.h"
#include "torvo/core/world.h"
#include "torvo/tween/tween.h"
#include "torvo/ui/canvas_group.h"

namespace torvo {
namespace {

// One sample of a curve: at time t the curve is expected to give the value in expected. The in-out
// rows sample at 0.25, inside their first half, because at 0.5 they all give 0.5 and could not be
// told apart.
struct EaseCase {
  Ease ease;
  float t;
  float expected;
};

// Reference values of the standard curves at a point inside the interval.
const EaseCase kEaseCases[] = {
    {Ease::kLinear, 0.5f, 0.5f},
    {Ease::kInSine, 0.5f, 0.2928932f},     {Ease::kOutSine, 0.5f, 0.7071068f},    {Ease::kInOutSine, 0.25f, 0.1464466f},
    {Ease::kInQuad, 0.5f, 0.25f},          {Ease::kOutQuad, 0.5f, 0.75f},         {Ease::kInOutQuad, 0.25f, 0.125f},
    {Ease::kInCubic, 0.5f, 0.125f},        {Ease::kOutCubic, 0.5f, 0.875f},       {Ease::kInOutCubic, 0.25f, 0.0625f},
    {Ease::kInQuart, 0.5f, 0.0625f},       {Ease::kOutQuart, 0.5f, 0.9375f},      {Ease::kInOutQuart, 0.25f, 0.03125f},
    {Ease::kInQuint, 0.5f, 0.03125f},      {Ease::kOutQuint, 0.5f, 0.96875f},     {Ease::kInOutQuint, 0.25f, 0.015625f},
    {Ease::kInExpo, 0.5f, 0.03125f},       {Ease::kOutExpo, 0.5f, 0.96875f},      {Ease::kInOutExpo, 0.25f, 0.015625f},
    {Ease::kInCirc, 0.5f, 0.1339746f},     {Ease::kOutCirc, 0.5f, 0.8660254f},    {Ease::kInOutCirc, 0.25f, 0.0669873f},
    {Ease::kInBack, 0.25f, -0.0641366f},   {Ease::kOutBack, 0.25f, 0.8174097f},   {Ease::kInOutBack, 0.25f, -0.0996818f},
    {Ease::kInElastic, 0.5f, -0.015625f},  {Ease::kOutElastic, 0.5f, 1.015625f},  {Ease::kInOutElastic, 0.25f, 0.0119694f},
    {Ease::kInBounce, 0.5f, 0.234375f},    {Ease::kOutBounce, 0.5f, 0.765625f},   {Ease::kInOutBounce, 0.25f, 0.1171875f},
};

TEST(EaseTest, EveryCurveMatchesTheStandardFormula) {
  for (const auto& c : kEaseCases) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    EXPECT_NEAR(EvaluateEase(c.ease, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(EvaluateEase(c.ease, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f);
    // The curves come in runs of in, out, in-out after the linear one, so the remainder picks the
    // third of each run: kInOutSine is 4 and (4 - 2) % 3 is 2, while kOutSine is 3 and gives 1. A
    // curve inserted out of this order breaks the test.
    bool in_out = c.ease != Ease::kLinear && (static_cast<int>(c.ease) - 2) % 3 == 2;
    if (in_out) {  // the in-out curves are point-symmetric about (0.5, 0.5)
      EXPECT_NEAR(EvaluateEase(c.ease, 0.5f), 0.5f, 1e-5f);
      // For kInOutQuad the sample is 0.125 at 0.25, so the mirrored point 0.75 must give 0.875.
      EXPECT_NEAR(EvaluateEase(c.ease, 1.0f - c.t), 1.0f - c.expected, 1e-5f);
    }
  }
  // Fails when a curve is added to the enum without a row in the table.
  EXPECT_EQ(std::size(kEaseCases), static_cast<std::size_t>(kEaseCount - 1));
}

class TweenTest : public testing::WorldTest {
 protected:
  // The object is a member initializer, so it already exists when this frame runs.
  TweenTest() { Step(); }  // the first frame measures no time
  std::shared_ptr<SceneObject> object_ = world_->CreateObject("t");
  Transform& t() { return object_->transform(); }
  static constexpr double kDt = 0.1;
};

TEST_F(TweenTest, UnknownEaseNumberFallsBackWithAnError) {
  EXPECT_EQ(EaseFromNumber(3), Ease::kOutSine);
  EXPECT_EQ(EaseFromNumber(99), kDefaultEase);
  EXPECT_TRUE(log_.Contains("unknown ease number 99"));
}

// Five steps of 0.1 s bring x halfway to 10. The next six are one more than needed: the update
// count stays at 10, which shows that the finishing frame counts as an update and the frame after
// it does not.
TEST_F(TweenTest, LinearMoveReachesTheEndAndRunsCallbacksOnce) {
  std::vector<std::string> calls;
  auto tw = DoLocalMoveX(t(), 10.0f, 1.0f);
  tw->SetEase(Ease::kLinear).OnStart([&] { calls.push_back("start"); }).OnComplete([&] { calls.push_back("complete"); });
  int updates = 0;
  tw->OnUpdate([&] { ++updates; });
  Step(5, kDt);
  EXPECT_NEAR(t().local_position().x, 5.0f, 1e-4f);
  EXPECT_TRUE(tw->IsPlaying());
  Step(6, kDt);
  EXPECT_FLOAT_EQ(t().local_position().x, 10.0f);
  EXPECT_FALSE(tw->IsPlaying());
  EXPECT_TRUE(tw->IsComplete());
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "complete"}));
  EXPECT_EQ(updates, 10);
}

// The delay uses up the first five steps. Half of the one-second run then takes the scale from 2
// to 2 + (3 - 2) * 0.5 = 2.5, which holds only if the start was read after the delay.
TEST_F(TweenTest, DelayHoldsTheStartAndReadsTheStartValueLate) {
  auto tw = DoScale(t(), Vec3(3.0f), 1.0f);
  tw->SetEase(Ease::kLinear).SetDelay(0.5f);
  Step(3, kDt);
  t().set_local_scale(Vec3(2.0f));  // moved during the delay: the tween starts from here
  Step(2, kDt);
  EXPECT_FLOAT_EQ(t().local_scale().x, 2.0f);
  Step(5, kDt);
  EXPECT_NEAR(t().local_scale().x, 2.5f, 1e-4f);
  EXPECT_TRUE(tw->IsPlaying());
}

// From (1, 2, 3) an offset of (1, 1, 1) ends at x 2 and y 3. The z value is left unchecked because
// both tweens write it.
TEST_F(TweenTest, RelativeEndIsAnOffsetFromTheStart) {
  t().set_position({1.0f, 2.0f, 3.0f});
  DoMove(t(), {1.0f, 1.0f, 1.0f}, 0.2f)->SetRelative();
  DoLocalMoveZ(t(), 0.0f, 0.2f);  // a second tween on another axis does not disturb x, y
  Step(3, kDt);
  EXPECT_NEAR(t().position().x, 2.0f, 1e-5f);
  EXPECT_NEAR(t().position().y, 3.0f, 1e-5f);
}

// A plain Kill leaves the value where the last frame put it, here 2 after two tenths of the way to
// 10, and runs no completion. Kill(true) writes the end value and completes, but a second call on
// the finished tween does nothing.
TEST_F(TweenTest, KillWithAndWithoutCompletion) {
  int completes = 0;
  auto a = DoLocalMoveY(t(), 10.0f, 1.0f);
  a->SetEase(Ease::kLinear).OnComplete([&] { ++completes; });
  Step(2, kDt);
  a->Kill();
  Step(5, kDt);
  EXPECT_NEAR(t().local_position().y, 2.0f, 1e-4f);
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_EQ(completes, 0);

  auto b = DoLocalMoveY(t(), -4.0f, 1.0f);
  b->OnComplete([&] { ++completes; });
  b->Kill(true);  // before it ever advanced
  EXPECT_FLOAT_EQ(t().local_position().y, -4.0f);
  EXPECT_EQ(completes, 1);
  b->Kill(true);
  EXPECT_EQ(completes, 1);
}

// The five steps after the destruction outlast the 0.3 s tween, so a completion would have shown
// up by then. Even Kill(true) must not report one, since the end value has no object left to go
// to.
TEST_F(TweenTest, DestroyedTargetStopsSilently) {
  int completes = 0;
  auto tw = DoScaleX(t(), 5.0f, 0.3f);
  tw->OnComplete([&] { ++completes; });
  Step(1, kDt);
  world_->DestroyImmediate(object_);
  Step(5, kDt);
  EXPECT_FALSE(tw->IsPlaying());
  EXPECT_EQ(completes, 0);
  tw->Kill(true);
  EXPECT_EQ(completes, 0);
}

// A NaN duration compares false with any elapsed time and an infinite delay would not run out, yet
// one frame must put the end value in place and stop the tween.
TEST_F(TweenTest, BadTimesFinishAtOnce) {
  auto nan = DoLocalMoveX(t(), 3.0f, std::nanf(""));
  nan->SetDelay(std::numeric_limits<float>::infinity());
  Step(1, kDt);
  EXPECT_FALSE(nan->IsPlaying());
  EXPECT_EQ(t().local_position().x, 3.0f);
}

// At time scale zero ten frames add no tween time, so x stays at 0 and the tween waits instead of
// ending.
TEST_F(TweenTest, RunsOnScaledTime) {
  world_->time().set_time_scale(0.0f);
  auto tw = DoLocalMoveX(t(), 1.0f, 0.1f);
  Step(10, kDt);
  EXPECT_EQ(t().local_position().x, 0.0f);
  world_->time().set_time_scale(1.0f);
  Step(2, kDt);
  EXPECT_FLOAT_EQ(t().local_position().x, 1.0f);
}

TEST_F(TweenTest, RotationTurnsTheShortWay) {
  t().set_local_euler_angles({0.0f, 350.0f, 0.0f});
  DoLocalRotate(t(), {0.0f, 10.0f, 0.0f}, 1.0f)->SetEase(Ease::kLinear);
  Step(5, kDt);
  float y = t().local_euler_angles().y;
  // Halfway from 350 to 10 degrees is 0 by the short way and 180 by the long one. A reading such
  // as 359.995 is turned into -0.005 so that both sides of zero pass.
  EXPECT_NEAR(y < 180.0f ? y : y - 360.0f, 0.0f, 0.01f);
}

TEST_F(TweenTest, FloatValuesAndFadeAndDelayedCall) {
  std::vector<float> values;
  auto f = DoFloat(0.0f, 1.0f, 0.2f, [&](float v) { values.push_back(v); });
  f->SetEase(Ease::kLinear);
  Step(1, kDt);
  int replaced = 0;
  // DoFloat passes its value on through the update callback, so setting another one takes the
  // place of the lambda above. That is why values keeps its single 0.5 although the tween goes on
  // to its end.
  f->OnUpdate([&] { ++replaced; });
  Step(2, kDt);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], 0.5f, 1e-5f);
  EXPECT_EQ(replaced, 1);

  auto group = object_->AddComponent<CanvasGroup>();
  DoFade(*group, 0.0f, 0.2f);
  bool called = false;
  // The 0.25 s delay falls between frames: after two steps 0.2 s have passed, and the third, at
  // 0.3 s, makes the call.
  auto delayed = DelayedCall(0.25f, [&] { called = true; });
  Step(2, kDt);
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FALSE(called);
  Step(1, kDt);
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace torvo
