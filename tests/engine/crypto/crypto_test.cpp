/*
 * Checks Base64 in both directions and the hex, MD5 and SHA-256 helpers against known results.
 * Damaged Base64 must be refused with a detail that gives the position of the first bad character.
 */
#include <gtest/gtest.h>

#include "torvo/crypto/base64.h"
#include "torvo/crypto/digest.h"

namespace torvo {
namespace {

TEST(Base64Test, KnownValuesBothWays) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The "f" to "foobar" cases go through the three padding lengths. The last case has bytes ff fe
  // 00, which split into the six-bit values 63, 63, 56 and 0, written "//4A"; its explicit length
  // keeps the zero byte.
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                        Case{std::string("\xff\xfe\x00", 3), "//4A"}}) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    auto decoded = Base64Decode(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.status();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
  }
}

TEST(Base64Test, DamagedTextNamesTheFault) {
  struct Case {
    const char* text;
    const char* detail;
  };
  // The length is judged before the characters. Padding may stand only in the last two places of
  // the last group, and once it has begun nothing else may follow, so "Zg=A" fails at 3.
  for (const Case& c : {Case{"Zg=", "Base64 length is not a multiple of four"},
                        Case{"Z*==", "invalid Base64 character at 1"},
                        Case{"Zg==Zg==", "invalid Base64 character at 2"},  // padding before the end
                        Case{"Z===", "invalid Base64 character at 1"},
                        Case{"Zg=A", "invalid Base64 character at 3"},
                        Case{"Zm9 ", "invalid Base64 character at 3"}}) {
    auto decoded = Base64Decode(c.text);
    EXPECT_EQ(decoded.status().code(), StatusCode::kDamaged) << c.text;
    EXPECT_EQ(decoded.status().detail(), c.detail) << c.text;
  }
}

TEST(DigestTest, KnownValues) {
  EXPECT_EQ(HexText(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(Md5Hex(std::string_view()), "d41d8cd98f00b204e9800998ecf8427e");
  // The text and byte-span overloads must agree on the same seven bytes.
  EXPECT_EQ(Md5Hex(std::string_view("ui/main")), Md5Hex(std::span<const std::uint8_t>(
                                                       reinterpret_cast<const std::uint8_t*>("ui/main"), 7)));
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace torvo
