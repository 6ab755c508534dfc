/*
 * Pins down the small text helpers: ASCII case folding, case-blind comparison, hex digits and
 * field splitting. Each is called directly with edge values, such as the characters next to the
 * letter and digit ranges.
 */
#include <gtest/gtest.h>

#include "torvo/core/strings.h"

namespace torvo {
namespace {

TEST(StringsTest, LowerCasingTouchesAsciiLettersOnly) {
  EXPECT_EQ(AsciiLower("UI/Main_01.AB"), "ui/main_01.ab");
  EXPECT_EQ(AsciiLower("\xC3\x84rger"), "\xC3\x84rger");  // "Ärger": the UTF-8 bytes stay
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("abc", "abd"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("abc", "ab"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // neighbours of the letters are not letters
  EXPECT_EQ(HexDigitValue('7'), 7);
  EXPECT_EQ(HexDigitValue('b'), 11);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
  EXPECT_EQ(HexDigitValue('/'), -1);
}

TEST(StringsTest, SplitKeepsEmptyFields) {
  using V = std::vector<std::string_view>;
  // The number of fields is the number of separators plus one. So "a,,b" gives three, "a," gives
  // two with an empty last one, and empty text gives one empty field rather than none.
  EXPECT_EQ(SplitFields("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitFields(""), (V{""}));
  EXPECT_EQ(SplitFields("a,"), (V{"a", ""}));
  EXPECT_EQ(SplitFields("x\ny", '\n'), (V{"x", "y"}));
}

}  // namespace
}  // namespace torvo
