/*
 * Exercises the static pool of temporary render textures: a released texture goes back to the pool
 * and is handed out again for an equal description with its sampling state reset, while one in use
 * is not. TickTemporaryPool ages released textures and drops them at the end of the lifetime.
 * Misuse is logged and leaves the pool usable.
 */
#include <gtest/gtest.h>

#include "render_fixture.h"

namespace torvo {
namespace {

// The pool is static and outlives a test, so it is reset on both sides.
class PoolTest : public ::testing::Test {
 protected:
  PoolTest() { testing::ResetRenderState(); }
  ~PoolTest() override { testing::ResetRenderState(); }
  LogCapture log_;
};

TEST_F(PoolTest, ReleasedTextureOfSameDescriptionIsHandedBack) {
  auto a = RenderTexture::GetTemporary(256, 128, 24, RenderTextureFormat::kDefault);
  RenderTexture::ReleaseTemporary(a);
  // kDefault and kARGB32 are the same format.
  auto b = RenderTexture::GetTemporary(256, 128, 24, RenderTextureFormat::kARGB32);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b->is_temporary());
  EXPECT_EQ(RenderTexture::TemporaryCount(), 1u);
}

TEST_F(PoolTest, DifferentDescriptionOrTextureInUseGivesANewOne) {
  auto base = RenderTexture::GetTemporary(64, 64, 0, RenderTextureFormat::kARGB32);
  auto in_use = RenderTexture::GetTemporary(64, 64, 0, RenderTextureFormat::kARGB32);
  EXPECT_NE(base, in_use);  // base was never released
  RenderTexture::ReleaseTemporary(base);
  struct Case {
    int w, h, depth;
    RenderTextureFormat format;
    int msaa;
  };
  // Each row departs from the 64 x 64 base in one field: width, depth, format, then sample count.
  // The free base must not be matched by mistake.
  const Case cases[] = {{32, 64, 0, RenderTextureFormat::kARGB32, 1},
                        {64, 64, 24, RenderTextureFormat::kARGB32, 1},
                        {64, 64, 0, RenderTextureFormat::kRGB111110Float, 1},
                        {64, 64, 0, RenderTextureFormat::kARGB32, 4}};
  for (const Case& c : cases) {
    auto t = RenderTexture::GetTemporary(c.w, c.h, c.depth, c.format, c.msaa);
    EXPECT_NE(t, base) << c.w << "x" << c.h << " " << ToString(c.format);
    RenderTexture::ReleaseTemporary(t);
  }
}

TEST_F(PoolTest, SamplingStateIsResetOnReuse) {
  auto a = RenderTexture::GetTemporary(16, 16);
  a->set_filter_mode(FilterMode::kPoint);
  a->set_wrap_mode(WrapMode::kRepeat);
  RenderTexture::ReleaseTemporary(a);
  auto b = RenderTexture::GetTemporary(16, 16);
  ASSERT_EQ(a, b);
  EXPECT_EQ(b->filter_mode(), FilterMode::kBilinear);
  EXPECT_EQ(b->wrap_mode(), WrapMode::kClamp);
}

TEST_F(PoolTest, UnusedTexturesAreFreedAfterTheLifetime) {
  RenderTexture::SetTemporaryLifetime(3);
  auto a = RenderTexture::GetTemporary(16, 16);
  auto held = RenderTexture::GetTemporary(16, 16);
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::TickTemporaryPool();
  RenderTexture::TickTemporaryPool();
  EXPECT_EQ(RenderTexture::TemporaryCount(), 2u);
  // With a lifetime of 3, two ticks keep the released texture and the third frees it, so the count
  // goes from 2 to 1.
  RenderTexture::TickTemporaryPool();
  EXPECT_EQ(RenderTexture::TemporaryCount(), 1u);  // `held` is in use and stays
  EXPECT_FALSE(a->is_temporary());
  // `a` still owns its object, so a new texture cannot land at the same address and compare equal
  // by chance.
  EXPECT_NE(RenderTexture::GetTemporary(16, 16), a);
}

TEST_F(PoolTest, ReleasingTwiceOrAForeignTextureIsAnErrorNotACorruption) {
  auto a = RenderTexture::GetTemporary(16, 16);
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(a);
  auto own = RenderTexture::Create({16, 16});
  RenderTexture::ReleaseTemporary(own);
  EXPECT_EQ(log_.Count("Torvo.RenderTexture.ReleaseTemporary: released twice"), 1u);
  EXPECT_EQ(log_.Count("Torvo.RenderTexture.ReleaseTemporary: not a temporary texture"), 1u);
  // The double release must not hand the texture out twice.
  auto b = RenderTexture::GetTemporary(16, 16);
  // Had the second release listed `a` again, `b` and `c` would be the same texture.
  auto c = RenderTexture::GetTemporary(16, 16);
  EXPECT_NE(b, c);
}

}  // namespace
}  // namespace torvo
