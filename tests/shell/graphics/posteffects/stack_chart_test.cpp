// The stack's effects as pixels: the chart rendered on llvmpipe with and without each effect.
#include <algorithm>
#include <cmath>

#include "graphics/posteffects/orin_post_effect.h"
#include "post_fixture.h"

namespace post_test {
namespace {

using Vantrel::ImageEffect::OrinPostEffect;

// One step of an 8-bit colour channel, about 0.0039. The tolerances below are multiples of it, so
// they read as "off by so many byte values".
constexpr float kByte = 1.0f / 255.0f;

class StackChartTest : public PostGlesTest {
 protected:
  /// The chart's frame without the stack, then the stack added and `configure`d, and its frame.
  template <class F>
  std::pair<std::shared_ptr<Texture2D>, std::shared_ptr<Texture2D>> WithAndWithout(Color background, F configure) {
    auto cam = Chart(background);
    auto plain = Frame();
    // The stack joins the same camera only after the plain frame is taken, so the camera and chart
    // are shared and a difference between the two frames comes from the stack.
    auto fx = cam->object()->AddComponent<OrinPostEffect>();
    configure(*fx);
    auto post = Frame();
    return {plain, post};
  }
  // Alpha is left out: two colours that differ only in alpha count as equal here.
  static float MaxChannelDiff(const Color& a, const Color& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }
};

TEST_F(StackChartTest, BloomBrightensARingRoundTheSpotAndLeavesTheFarField) {
  auto [plain, post] = WithAndWithout(Color::Black(), [](OrinPostEffect& fx) {
    fx._bloomIntensity = 10.0f;  // adds the pyramid once
    fx._bloomSoftKnee = 0.0f;    // only what is brighter than white blooms
    fx.SetBloomEnabled(true);
  });
  ASSERT_TRUE(plain && post);
  Keep("post-bloom");
  float ring = 0.0f, far = 0.0f;
  int ring_n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The half pixel moves the sample to the pixel's centre. The ring from 4 to 9 pixels is
      // averaged, while beyond 40 pixels the single worst channel counts, so one changed pixel
      // there is enough to fail.
      const float d = std::hypot(static_cast<float>(x) + 0.5f - kSpotX, static_cast<float>(y) + 0.5f - kSpotY);
      const float diff = post->GetPixel(x, y).r - plain->GetPixel(x, y).r;
      if (d > 4.0f && d < 9.0f) {
        ring += diff;
        ++ring_n;
      }
      if (d > 40.0f) far = std::max(far, MaxChannelDiff(post->GetPixel(x, y), plain->GetPixel(x, y)));
    }
  EXPECT_GT(ring / static_cast<float>(ring_n), 20.0f * kByte) << "the ring is not brighter";
  EXPECT_LE(far, kByte) << "the far field changed";
}

TEST_F(StackChartTest, VignettingDarkensTheCorners) {
  const Color grey{0.6f, 0.6f, 0.6f, 1.0f};
  auto [plain, post] = WithAndWithout(grey, [](OrinPostEffect& fx) { fx.SetVignettingEnabled(true); });
  ASSERT_TRUE(plain && post);
  Keep("post-vignette");
  // The limit is relative to the plain frame: a corner that was 0.6 must come out at 0.42 or
  // darker.
  for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
    EXPECT_LE(post->GetPixel(x, y).r, 0.7f * plain->GetPixel(x, y).r) << x << "," << y;
  }
  // The middle of the frame (a grey stretch of the background) is left as it was.
  EXPECT_NEAR(post->GetPixel(kWidth / 2, kHeight / 2).r, plain->GetPixel(kWidth / 2, kHeight / 2).r, kByte);
}

TEST_F(StackChartTest, SaturationZeroLeavesGrey) {
  auto [plain, post] = WithAndWithout(Color::Black(), [](OrinPostEffect& fx) {
    fx._saturation = 0.0f;
    fx.SetSaturationEnable(true);
    fx.SetVignettingEnabled(false);
  });
  ASSERT_TRUE(plain && post);
  Keep("post-saturation");
  float spread = 0.0f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Color c = post->GetPixel(x, y);
      // The gap between the strongest and weakest channel is 0 for a pure grey, so the largest gap
      // in the frame shows how much colour is left.
      spread = std::max(spread, std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}));
    }
  EXPECT_LE(spread, 2.0f * kByte);
  // The red patch really was colour before.
  const Color red = plain->GetPixel(6, 14);
  // Without this check a chart that had no colour to begin with would pass the test above.
  EXPECT_GT(red.r - red.g, 0.9f);
}

/// A 16-slice strip table that maps every colour to its inverse.
std::shared_ptr<Texture2D> InvertingLut() {
  constexpr int n = 16;
  auto lut = std::make_shared<Texture2D>("Invert", n * n, n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Dividing by 15 rather than 16 makes the last entry reach exactly 1, so the table covers
        // the full range from white to black.
        const float k = 1.0f / (n - 1);
        // Blue picks the slice, red the column inside it and green the row. For b = 2, r = 3, g =
        // 0 the pixel is x = 35, y = 0 and holds (0.8, 1, 0.867).
        lut->SetPixel(b * n + r, g, {1.0f - r * k, 1.0f - g * k, 1.0f - b * k, 1.0f});
      }
  return lut;
}

TEST_F(StackChartTest, AnInvertingLookupGivesOneMinusTheColour) {
  auto lut = InvertingLut();
  auto [plain, post] = WithAndWithout(Color::Black(), [&](OrinPostEffect& fx) {
    fx._lutTexture = lut;
    fx.SetLutEnabled(true);
  });
  ASSERT_TRUE(plain && post);
  Keep("post-lookup");
  float worst = 0.0f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Color c = plain->GetPixel(x, y);
      const Color want{1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f};
      worst = std::max(worst, MaxChannelDiff(post->GetPixel(x, y), want));
    }
  // An inverse is a straight line, so blending between the 16 steps adds no error of its own; two
  // byte values are left for rounding.
  EXPECT_LE(worst, 2.0f * kByte);
}

TEST_F(StackChartTest, ALookupSwitchedOnWithoutATableCopiesTheFrame) {
  auto [plain, post] = WithAndWithout(Color::Black(), [](OrinPostEffect& fx) { fx.SetLutEnabled(true); });
  ASSERT_TRUE(plain && post);
  // Compared exactly, with no tolerance: a missing table must not shift even one byte.
  EXPECT_EQ(plain->pixels(), post->pixels());
}

}  // namespace
}  // namespace post_test
