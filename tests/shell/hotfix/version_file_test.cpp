/*
 * Feeds version file texts to ParseHotFixVersion and compares the entries, the version and the
 * error it returns. The first line holds the version and a full flag, and each later line
 * describes one file. The line writers are checked against the same format by reading their output
 * back. The last tests cover the texts for sizes and plain numbers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "hotfix/hot_fix_version.h"
#include "hotfix/size_string.h"

namespace {

TEST(VersionFileTest, ReadsEntriesInOrderWithOptionalFields) {
  // Spaces around fields are dropped, the blank line is skipped and the sixth field of "ccc" is
  // ignored. Five of the entry lines hold only four different names, hence the count of 4.
  auto r = ParseHotFixVersion(
      " 1000010 , true\n"
      "aaa,m1,10\n"
      "\n"
      "bbb,m2, 20 ,True\n"
      "ccc,m3,30,false,1,ignored\n"
      "ddd,m4,40,False,2\n"
      "aaa,other,99\n");
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.version.ResVersion, 1000010);
  EXPECT_TRUE(r.version.IsResFull);
  ASSERT_EQ(r.version.Count(), 4u);
  const auto& f = r.version.Files();
  EXPECT_EQ(f[0].Name, "aaa");
  EXPECT_EQ(f[0].MD5, "m1");  // the first line of a name wins
  EXPECT_FALSE(f[0].Local);
  EXPECT_FALSE(f[0].IsMaJia);
  EXPECT_EQ(f[1].Size, 20);
  EXPECT_TRUE(f[1].Local);
  EXPECT_TRUE(f[2].IsMaJia);
  EXPECT_FALSE(f[3].IsMaJia);  // only "1" marks
  EXPECT_TRUE(r.anyMaJia);
}

TEST(VersionFileTest, EmptyFileIsVersionZeroWithoutError) {
  auto r = ParseHotFixVersion("");
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.version.ResVersion, 0);
  EXPECT_FALSE(r.version.IsResFull);
  EXPECT_EQ(r.version.Count(), 0u);
  // The last line needs no newline at its end.
  auto one_line = ParseHotFixVersion("1000009,True");
  EXPECT_TRUE(one_line.error.empty());
  EXPECT_EQ(one_line.version.ResVersion, 1000009);
}

TEST(VersionFileTest, BadLinesStopReadingAndKeepEarlierEntries) {
  struct Case {
    const char* text;
    std::size_t kept;
  } cases[] = {
      {"1000009\naaa,m,1\n", 0},                  // first line with one field
      {"1000009,True\naaa,m,1\nbbb,m\n", 1},      // entry with two fields
      {"1000009,True\naaa,m,x\n", 0},             // size not a number
      {"1000009,yes\n", 0},                       // not a boolean
      {"1000009,True\naaa,m,1,maybe\n", 0},       // Local not a boolean
      {"99999999999,True\n", 0},                  // beyond 32 bits
      {"1000009,True\nok,m,1\n../x,m,1\n", 1},    // a name that leaves the folder
      {"1000009,True\na/b,m,1\n", 0},
      {"1000009,True\n..,m,1\n", 0},
  };
  // Entries read before the bad line stay, but the version is reset even if the first line was
  // good: the second case keeps "aaa" and still reports version 0. A caller therefore has to check
  // error and not the count.
  for (const auto& c : cases) {
    auto r = ParseHotFixVersion(c.text);
    EXPECT_FALSE(r.error.empty()) << c.text;
    EXPECT_EQ(r.version.ResVersion, 0) << c.text;
    EXPECT_FALSE(r.version.IsResFull) << c.text;
    EXPECT_EQ(r.version.Count(), c.kept) << c.text;
  }
}

TEST(VersionFileTest, WrittenLinesReadBack) {
  HotFixFile f{"abc", "MD5x", 42, true, true};
  // The three writers differ in how many fields they keep. The first writes all five, the second
  // drops the last mark, and the third drops Local as well; a dropped field reads back as false.
  EXPECT_EQ(KeptEntryLine(f), "abc,MD5x,42,True,1\n");
  EXPECT_EQ(FetchedEntryLine(f), "abc,MD5x,42,True\n");
  EXPECT_EQ(BackgroundEntryLine(f), "abc,MD5x,42\n");
  // The parser takes the first line as the version, so an entry can't be parsed without one before
  // it.
  auto r = ParseHotFixVersion("1,False\n" + KeptEntryLine(f));
  ASSERT_EQ(r.version.Count(), 1u);
  EXPECT_TRUE(r.version.Files()[0].IsMaJia);
}

TEST(SizeStringTest, Examples) {
  // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in KB, and 1023.999
  // rounds to "1024KB". KB and MB lose trailing zeros, as in "1.5KB", while GB keeps two decimals,
  // as in "1.00GB". Zero and negative sizes give "0B".
  struct Case {
    double size;
    const char* text;
  } cases[] = {{0, "0B"},           {-5, "0B"},          {512, "512B"},        {1023, "1023B"},
               {1024, "1KB"},       {1536, "1.5KB"},     {1048575, "1024KB"},  {1048576, "1MB"},
               {1073741824, "1.00GB"}, {1610612736, "1.50GB"}, {2621440, "2.5MB"}, {1100, "1.07KB"}};
  for (const auto& c : cases) EXPECT_EQ(HotFixSizeString(c.size), c.text) << c.size;
}

// Every digit of the gigabytes is kept, up to the largest double (texts from Python's "%.2f").
TEST(SizeStringTest, HugeSizesKeepEveryDigit) {
  // 1e69 divided by 2^30 has 60 digits before the point, so the text's length must not be limited
  // to that of everyday sizes.
  EXPECT_EQ(HotFixSizeString(1e69), "931322574615478583175164071404594114197766789837295148072960.00GB");
  EXPECT_EQ(HotFixSizeString(std::numeric_limits<double>::max()),
      "167423219872854250310480057943336997924438274955232624522333477440436613541123027690304032"
      "184897808517832736441413296818951444073477260938629943455293343883926095357701695786860068"
      "785110851124808262911167419640293628520552910140667265102788183953006076438190605626183719"
      "130397942773345747264478380032.00GB");
}

// The download report's numbers: digits only, however round the value.
TEST(SizeStringTest, NumberTextNeverUsesExponents) {
  EXPECT_EQ(HotFixNumberText(1000000), "1000000");
  EXPECT_EQ(HotFixNumberText(300000000), "300000000");
  EXPECT_EQ(HotFixNumberText(0), "0");
  EXPECT_EQ(HotFixNumberText(1.5), "1.5");
}

}  // namespace
