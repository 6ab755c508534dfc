/*
 * Checks how strings become lines, glyph boxes and quads, and how fonts and UTF-8 are read. Text
 * is created under the canvas with a given rectangle, and the layout is read from it after each
 * change of text, size or alignment, which must bring it up to date without a frame in between.
 * Most expectations are counts or are measured from the font itself, so they do not depend on
 * exact glyph widths.
 */
#include <gtest/gtest.h>

#include "torvo/ui/text.h"
#include "ui_fixture.h"

namespace torvo {
namespace {

class TextTest : public testing::UiTest {
 protected:
  // Sets the rectangle before the text; the component is added first because the size goes to the
  // rectangle then found on its object.
  std::shared_ptr<Text> MakeText(const std::string& s, Vec2 size) {
    auto o = world_->CreateObject("text", canvas_->object());
    auto t = o->AddComponent<Text>();
    RectTransform::Of(*o)->set_size_delta(size);
    t->set_text(s);
    return t;
  }
  // Measures in a rectangle wide enough to keep short strings on one line.
  float WidthOf(const std::string& s) {
    auto t = MakeText(s, {1000, 100});
    return t->preferred_width();
  }
};

TEST_F(TextTest, WrapsAndColoursWithOneQuadPerCharacter) {
  ASSERT_NE(Font::Default(), nullptr) << "fonts-dejavu-core and fonts-wqy-microhei are needed";
  float two_words = WidthOf("aaa bbb");
  // One unit more than the first two words need, so rounding cannot break them apart while the
  // third word still has to wrap.
  auto t = MakeText("aaa <color=#FF000080>bbb</color> ccc\nddd <color=red>e</color>", {two_words + 1.0f, 200});
  const TextLayout& l = t->layout();
  ASSERT_EQ(l.lines.size(), 3u);  // "aaa bbb " | "ccc" | "ddd e"
  EXPECT_EQ(l.lines[0].glyph_count, 8u);
  EXPECT_EQ(l.lines[1].glyph_count, 3u);
  VertexHelper vh;
  t->BuildMesh(vh);
  EXPECT_EQ(vh.vertex_count(), 4 * 16);  // 16 characters; tags and the line break give none
  EXPECT_EQ(vh.index_count(), 6 * 16);
  // Each character owns four vertices in text order, spaces included, so character n starts at
  // vertex 4 * n. The first b is number 4, after "aaa" and a space, and the hex alpha 80 is 128.
  EXPECT_EQ(vh.GetVertex(4 * 4).color, Color::FromBytes(255, 0, 0, 128));  // the first b
  EXPECT_EQ(vh.GetVertex(4 * 7).color, Color::White());                    // the space after bbb
  EXPECT_EQ(vh.GetVertex(4 * 15).color, Color::Red());
  // Lines go down the rectangle.
  EXPECT_GT(l.lines[0].baseline, l.lines[1].baseline);
  EXPECT_GT(l.lines[1].baseline, l.lines[2].baseline);
  // The preferred height takes the wrapping at the current width into account, so it equals the
  // height of the three lines.
  EXPECT_NEAR(t->preferred_height(), l.height, 1e-3f);
}

TEST_F(TextTest, CjkTextHasRealAdvancesAndBreaksBetweenCharacters) {
  ASSERT_NE(Font::Default(), nullptr);
  auto t = MakeText("你好世界", {1000, 100});
  const TextLayout& l = t->layout();
  ASSERT_EQ(l.glyphs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GT(l.glyphs[i].box.width, 0.0f);
    // A negative face would mean that no loaded font has the character.
    EXPECT_GE(l.glyphs[i].face, 0);
    if (i > 0) {
      EXPECT_GT(l.glyphs[i].box.x, l.glyphs[i - 1].box.x);
    }
  }
  float w = t->preferred_width();
  EXPECT_GT(w, 4.0f * 10.0f);
  // Room for 2.4 of the four equally wide characters, so the line has to break after the second
  // although there is no space.
  RectTransform::Of(*t->object())->set_size_delta({w * 0.6f, 100});
  EXPECT_EQ(t->layout().lines.size(), 2u);
}

TEST_F(TextTest, AlignmentTruncationAndLiteralTags) {
  ASSERT_NE(Font::Default(), nullptr);
  auto t = MakeText("ab", {200, 100});
  float w = t->preferred_width();
  struct Case {
    TextAnchor anchor;
    float expected_left;
  };
  const Case cases[] = {{TextAnchor::kUpperLeft, -100.0f},
                        {TextAnchor::kMiddleCenter, -w / 2},
                        {TextAnchor::kLowerRight, 100.0f - w}};
  for (const auto& c : cases) {
    t->set_alignment(c.anchor);
    const TextLine& line = t->layout().lines.at(0);
    // The box begins where the ink does. Taking off the bearing gives the pen position, which is
    // what alignment places at the edge.
    float left = t->layout().glyphs[0].box.x - Font::Default()->Glyph(U'a', t->font_size()).bearing_x;
    EXPECT_NEAR(left, c.expected_left, 0.01f);
    EXPECT_NEAR(line.width, w, 0.01f);
  }
  // Only the lines that fit stay; a tag that does not parse is text.
  t->set_alignment(TextAnchor::kUpperLeft);
  t->set_text("one\ntwo\nthree");
  // One and a half line heights hold one whole line, so truncation drops two of three. The 14 has
  // to equal the size the text has by default.
  RectTransform::Of(*t->object())->set_size_delta({200, Font::Default()->Metrics(14).line_height * 1.5f});
  EXPECT_EQ(t->layout().lines.size(), 1u);
  t->set_vertical_overflow(VerticalWrapMode::kOverflow);
  EXPECT_EQ(t->layout().lines.size(), 3u);
  t->set_text("<color=#GG0000>x</colour>");
  // Neither the bad colour nor the misspelt closing tag is recognised, so all their characters are
  // laid out.
  EXPECT_EQ(t->layout().glyphs.size(), std::string("<color=#GG0000>x</colour>").size());
  t->set_support_rich_text(false);
  t->set_text("<b>x</b>");
  // With rich text off even a valid tag is shown: 3 + 1 + 4 characters.
  EXPECT_EQ(t->layout().glyphs.size(), 8u);
}

TEST_F(TextTest, ALayoutAskedForBeforeCreationIsMadeAgainWithTheFont) {
  // As a template does it: the text is set, and read, on an object that is not active yet.
  auto o = world_->CreateObject("early", canvas_->object());
  o->SetActive(false);
  auto t = o->AddComponent<Text>();
  RectTransform::Ensure(*o)->set_size_delta({300, 60});
  t->set_text("early words");
  EXPECT_TRUE(t->layout().glyphs.empty());  // no font before creation
  o->SetActive(true);
  // The empty layout read earlier must not be kept; activation has to make it stale. The count
  // includes the space.
  EXPECT_EQ(t->layout().glyphs.size(), 11u);
}

// The size of a quad is its height and may be a share of the font size; the width is a multiple of
// that height, not of the font size. At font size 20 the first is 10 high and 200% of that, 20,
// wide; in the last a bare 2 means twice the height.
TEST_F(TextTest, QuadSizesMayBeShareOfTheFontSize) {
  auto t = MakeText("<quad size=50% width=200%/><quad size=10 width=50%/><quad size=x width=2/>", {500, 100});
  t->set_font_size(20);
  const auto& g = t->layout().glyphs;
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].box.size(), Vec2(20.0f, 10.0f));
  EXPECT_EQ(g[1].box.size(), Vec2(5.0f, 10.0f));
  EXPECT_EQ(g[2].box.size(), Vec2(40.0f, 20.0f));  // a size that does not read is the font size
}

// A missing file is skipped while another opens; with none left the load says so.
TEST_F(TextTest, LoadSkipsFilesThatDoNotOpenAndFailsWhenNoneDoes) {
  auto shared = Font::Default();
  ASSERT_NE(shared, nullptr);
  // Borrows the path of a font known to open. The skipped file takes no index, so the one that
  // opened is face 0.
  auto font = Font::Load({"/nonexistent/a.ttf", shared->face_path(0)});
  ASSERT_TRUE(font.ok()) << font.status();
  EXPECT_EQ((*font)->face_count(), 1);
  EXPECT_EQ((*font)->face_path(0), shared->face_path(0));

  auto none = Font::Load({"/nonexistent/a.ttf"});
  EXPECT_EQ(none.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(none.status().detail(), "no font file could be opened");
}

// Each byte that cannot be decoded gives one replacement character, and reading resumes at the
// very next byte. E4 announces three bytes but the string ends after two, so E4 and BD are
// replaced separately. Offsets tell where each character starts, which is why they jump from 1 to
// 3 over the two bytes of the accented letter.
TEST(Utf8Test, BadBytesReadAsReplacementCharacters) {
  std::vector<std::size_t> offsets;
  std::u32string s = DecodeUtf8("a\xC3\xA9\xFF\xE4\xBD", &offsets);
  EXPECT_EQ(s, (std::u32string{U'a', U'\u00E9', 0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 4, 5}));
}

}  // namespace
}  // namespace torvo
