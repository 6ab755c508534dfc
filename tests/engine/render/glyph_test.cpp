/*
 * Opens atlases from the font file found on the machine, asks for glyphs by code point and checks
 * what comes back; checks that need a font are skipped when no suitable one is found. A first
 * request rasterises and places a glyph, a later one returns the same record. A missing font shows
 * up as a status from Open, a full atlas as a null glyph.
 */
#include <gtest/gtest.h>

#include "torvo/core/log.h"
#include "torvo/render/render.h"

namespace torvo {
namespace {

TEST(GlyphAtlasTest, CjkGlyphRasterisesIntoTheAtlas) {
  const std::string font = GlyphAtlas::DefaultFontPath();
  if (font.find("wqy") == std::string::npos) GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";
  auto opened = GlyphAtlas::Open(font, 32, 256);
  ASSERT_TRUE(opened.ok()) << opened.status();
  auto& atlas = *opened;
  const Glyph* g = atlas->GetGlyph(U'\u4E2D');  // 中
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->pixels.width, 8);
  EXPECT_GT(g->pixels.height, 8);
  EXPECT_GT(g->advance, 16.0f);
  int covered = 0;
  for (int y = 0; y < static_cast<int>(g->pixels.height); ++y)
    for (int x = 0; x < static_cast<int>(g->pixels.width); ++x)
      covered += atlas->Coverage(static_cast<int>(g->pixels.x) + x, static_cast<int>(g->pixels.y) + y) > 128;
  EXPECT_GT(covered, 20);
  // The texture carries the same coverage, and a second glyph lands elsewhere.
  const Glyph* h = atlas->GetGlyph(U'\u6587');  // 文
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->pixels.Overlaps(g->pixels));
  // The same pointer shows that the glyph was cached and that adding the second one did not move
  // it.
  EXPECT_EQ(atlas->GetGlyph(U'\u4E2D'), g);
}

TEST(GlyphAtlasTest, MissingFontAndFullAtlasAreReported) {
  LogCapture log;
  auto missing = GlyphAtlas::Open("/nonexistent/font.ttf", 16, 256);
  EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(missing.status().detail(), "glyph atlas: cannot open font /nonexistent/font.ttf");
  const std::string font = GlyphAtlas::DefaultFontPath();
  if (font.empty()) GTEST_SKIP() << "no font installed";
  auto opened = GlyphAtlas::Open(font, 48, 64);
  ASSERT_TRUE(opened.ok()) << opened.status();
  auto& tiny = *opened;
  int placed = 0;
  // Letters of 48 pixels in a 64-pixel atlas leave room for only a few.
  for (char32_t c = U'A'; c <= U'Z'; ++c) placed += tiny->GetGlyph(c) != nullptr;
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 26);  // the rest did not fit and came back null
  EXPECT_EQ(log.Count("Torvo.GlyphAtlas: atlas of 64 pixels full"), 1u);
}

}  // namespace
}  // namespace torvo
