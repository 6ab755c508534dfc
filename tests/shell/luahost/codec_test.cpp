/*
 * Checks the shell's byte and text codings against known values, against a plain XOR loop and by
 * round trips. The keys are static state of GameUtils, so the fixture sets them before each test,
 * and the expected cipher texts depend on them. Bundle bytes are XORed with a repeating 33-byte
 * key, and the ways of doing so, into a new string, in place or into a caller's buffer, must
 * agree. AuthCode works in both directions through one call with a flag, and the captured log
 * tells a quiet refusal from a reported one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bundles/bundle_cipher.h"
#include "luahost/game_utils.h"
#include "torvo/core/log.h"

namespace {

class CodecTest : public ::testing::Test {
 protected:
  // The first key is 33 characters long, the period that the bundle tests rely on. The third is
  // five characters, which is also how many bytes a prefixed bundle loses at its front.
  CodecTest() { GameUtils::SetKeys("0123456789abcdefghijklmnopqrstuvw", "prefix-0011", "MJ123"); }
  torvo::LogCapture log_;
};

TEST_F(CodecTest, Base64AndHexKnownValues) {
  struct Case {
    // The explicit length in the last row keeps the leading zero byte, which would otherwise end
    // the string at once.
    std::string bytes, base64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
               {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GameUtils::GetBase64(c.bytes), c.base64);
    EXPECT_EQ(GameUtils::GetBase64_Byte(c.base64), c.bytes);
  }
  // Malformed input throws instead of giving partial bytes: the first text is not a multiple of
  // four long, the second holds a character outside the alphabet.
  EXPECT_THROW(GameUtils::GetBase64_Byte("Zg="), std::invalid_argument);
  EXPECT_THROW(GameUtils::GetBase64_Byte("Z*=="), std::invalid_argument);
  EXPECT_EQ(GameUtils::GetStrX2(std::string("\x00\x0f\xa0", 3)), "000fa0");
}

TEST_F(CodecTest, DigestsMatchPublishedVectors) {
  // GetSHA256 answers hex text, while GetHMACSHA256 answers raw bytes, which is why the second
  // result goes through GetStrX2 before it is compared.
  EXPECT_EQ(GameUtils::GetSHA256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(GameUtils::GetStrX2(GameUtils::GetHMACSHA256("what do ya want for nothing?", "Jefe")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(CodecTest, BundleDecipherWithAndWithoutPrefix) {
  std::string plain = "a bundle of some length that spans more than one key length of bytes";
  std::string key = GameUtils::BundleKey();
  std::string ciphered = plain;
  // XOR undoes itself, so ciphering here with the same key must be reversed by ABDecryption.
  for (std::size_t i = 0; i < ciphered.size(); ++i) ciphered[i] = static_cast<char>(ciphered[i] ^ key[i % 33]);
  EXPECT_EQ(GameUtils::ABDecryption(ciphered, false), plain);
  // The prefix is skipped by length and not compared: PREFX is not the configured text, yet its
  // five bytes are dropped. The key starts again at its first byte after the prefix, so byte 5 of
  // the input meets key[0].
  std::string prefixed = "PREFX" + ciphered;
  std::string out = GameUtils::ABDecryption(prefixed, true);
  EXPECT_EQ(out.size(), prefixed.size() - 5);
  EXPECT_EQ(out[0], static_cast<char>(prefixed[5] ^ key[0]));
  EXPECT_EQ(out, plain);
  EXPECT_EQ(prefixed.substr(5), ciphered);  // the input is unchanged

  // In place: the same bytes, for inputs longer than the repeated key's pattern too.
  for (const std::string& input : {prefixed, prefixed + std::string(5000, 'z'), std::string("PRE")}) {
    for (bool isMaJia : {false, true}) {
      std::vector<std::uint8_t> bytes(input.begin(), input.end());
      BundleCipher::DecipherInPlace(bytes, isMaJia);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), GameUtils::ABDecryption(input, isMaJia))
          << input.size() << " " << isMaJia;
    }
  }
}

// Megabytes take the path that writes past the caches, a line at a time between ragged ends: any
// alignment of the output, a length inside a line and inside the key, with and without prefix.
TEST_F(CodecTest, LargeBundleDeciphersIntoAnyBufferAsTheReference) {
  // The 77 extra bytes make a length that ends 13 bytes into a 64-byte line and 15 bytes into the
  // 33-byte key, so neither pattern finishes evenly.
  std::string bundle((4u << 20) + 77, '\0');
  for (std::size_t i = 0; i < bundle.size(); ++i) bundle[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string& key = GameUtils::BundleKey();
  struct Case {
    std::size_t offset;
    // Offset 63 starts one byte short of a 64-byte step from the buffer's start, and the last case
    // shifts both the output and, through the prefix, the input by five.
    bool isMaJia;
  } cases[] = {{0, false}, {1, false}, {63, false}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " prefix " << c.isMaJia);
    const std::size_t skip = c.isMaJia ? GameUtils::KeyMaJia().size() : 0;
    const std::size_t n = BundleCipher::DecipheredSize(bundle.size(), c.isMaJia);
    ASSERT_EQ(n, bundle.size() - skip);
    // The buffer has 128 spare bytes filled with '#'. After deciphering, the ones before and after
    // the output must be untouched, which shows that no write left the range.
    std::string out(n + 128, '#');
    BundleCipher::DecipherInto(bundle, c.isMaJia, out.data() + c.offset);
    // Wrong bytes are counted and checked once, so a fault gives one failure instead of millions.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i)
      wrong += out[c.offset + i] != static_cast<char>(bundle[skip + i] ^ key[i % key.size()]);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(out.substr(0, c.offset), std::string(c.offset, '#'));
    EXPECT_EQ(out.substr(c.offset + n), std::string(128 - c.offset, '#'));
  }
}

TEST_F(CodecTest, AlternatePackageScrambleIsItsOwnInverse) {
  std::string bytes = std::string("\x00\x01payload\xff", 10);
  std::string copy = bytes;
  // AbKey changes its argument in place and also returns it. The first byte is zero, so XOR leaves
  // the bare key byte there, the 'M' that begins the third key.
  GameUtils::AbKey(copy);
  EXPECT_NE(copy, bytes);
  EXPECT_EQ(copy[0], 'M');
  EXPECT_EQ(GameUtils::AbKey(copy), bytes);
}

TEST_F(CodecTest, AuthCodeRoundTrips) {
  const std::string texts[] = {"plain", "with spaces and punctuation: a=b&c?d/e\\f!#%+$,{}|^[]`'\"<>;@",
                               "中文字符与English混合", "emoji 😀 and tab\t", ""};
  for (const auto& s : texts) {
    std::string code = GameUtils::AuthCode(s, true, "secret key", 3600, 1700000000);
    // The code carries no Base64 padding, so the deciphering side must cope with its absence.
    EXPECT_EQ(code.find('='), std::string::npos);
    EXPECT_EQ(GameUtils::AuthCode(code, false, "secret key", 0, 0), s) << s;
    // A wrong key is an ordinary outcome: the answer is empty and, as the check after the loop
    // shows, no error is logged.
    EXPECT_EQ(GameUtils::AuthCode(code, false, "wrong key", 0, 0), "") << s;
  }
  EXPECT_TRUE(log_.Texts(torvo::LogLevel::kError).empty());
}

// The time is an argument, so equal arguments give equal codes. One second more changes the first
// four characters as well as the whole. A different validity at the same time keeps those four and
// changes the rest.
TEST_F(CodecTest, AuthCodeIsDeterministicPerTime) {
  std::string a = GameUtils::AuthCode("hello", true, "k", 60, 1700000000);
  EXPECT_EQ(a, GameUtils::AuthCode("hello", true, "k", 60, 1700000000));
  std::string b = GameUtils::AuthCode("hello", true, "k", 60, 1700000001);
  EXPECT_NE(a.substr(0, 4), b.substr(0, 4));
  EXPECT_NE(a, b);
  // A validity whose sum with the time overflows 64 bits wraps instead of being undefined.
  std::string wrapped = GameUtils::AuthCode("hello", true, "k", INT64_MAX, 1700000000);
  EXPECT_EQ(wrapped.substr(0, 4), a.substr(0, 4));
  EXPECT_NE(wrapped, a);
}

TEST_F(CodecTest, AuthCodeDecipherEdgeCases) {
  // This text of 15 characters is handed back unchanged, and so is the longer one with quotes. The
  // third input goes on to Base64 decoding, fails there, and gives an empty answer with one logged
  // error.
  EXPECT_EQ(GameUtils::AuthCode("fifteen chars..", false, "k", 0, 0), "fifteen chars..");
  EXPECT_EQ(GameUtils::AuthCode("a \"quoted\" text of length", false, "k", 0, 0), "a \"quoted\" text of length");
  EXPECT_EQ(GameUtils::AuthCode("abcd!!!!notbase64!!!!", false, "k", 0, 0), "");
  EXPECT_EQ(log_.Count("Torvo.AuthCode:"), 1u);
}

// Cipher texts worked out apart from this code (tests/fixtures/luahost/auth_code_vectors.py,
// prefix "prefix-0011" as set above), so a mistake made alike in both directions shows.
TEST_F(CodecTest, AuthCodeMatchesFixedVectors) {
  struct Case {
    std::string text, key;
    std::int64_t validity, now;
    std::string code;
  };
  const Case cases[] = {
      {"hello", "k", 60, 1700000000, "2d5ew7l4wq1jwq99w4B-T1nDscO_w6dRw4DCp8KXAMOkwqI1T1x7w74fwpPClUXDlsKs"},
      {"hello", "secret key", 3600, 1700000000, "2d5lqgEzHh0TwhWHs9JVu4bThmazJXLbtqopd0VeshcXwlCHc5EMKzKYa2Osv9VOhH"},
      {"中文字符", "secret key", 3600, 1700000123, "6781HMPYWKjAa25Yj6OBtiDJjyeOchQeBZOXBo2TiM_EtaGoCNE5DzXqc0Jik5_VwEnLNGHtRX1Cgr5ZcnKcRCPVx0nww4jLafGbE5bYstXKnkwPxdQ8pr5Bjy_UaqDEBV"},
      {"a=b&c?d/e\\f!#%+$,{}|^[]`'\"<>;@ ~", "another-key", 0, 1234567890, "0c8ewqvDnsO9w5jDpGdCwr3Coj3Ds8KCG8K4w6hLw7TDisONPsO0En_DgxcYwpRHwq_Cv8Kww73Ck31bXggeGMOFw6rDikPCjMOowonDncOWHT3Dk8O2fAPCgxsDwqXChyjDun5TBS3Dk8OxdsK5B1nDjsOwwqhfdWnDizxkwrMMw6nDjsOcwo0jJsKLWMOGJg4yPyo2fcKgfVMVAsOLwqBW"},
      {"混合 text, 标点！", "密钥", 86400, 1999999999, "cb44w5bDusOjwp_DnTLCmk7DtkxKK8KEwr3DuwfDh38Cw5BYRSjDocKtwqfCjcOqa2fDqGN_anlrwpAPYk1ldyDCjMKOw4BdwrLDgzdWwoVgd0XClMKjw5PCk8KjO8O0w4NCKg_CrMKTw7fDlsO9w4EvwpbDkMK3woY-TMKQ"},
  };
  for (const Case& c : cases) {
    // Each row is checked in both directions. Deciphering passes 0 for validity and time, so the
    // text is recovered without the values used to make the code.
    EXPECT_EQ(GameUtils::AuthCode(c.text, true, c.key, c.validity, c.now), c.code) << c.text;
    EXPECT_EQ(GameUtils::AuthCode(c.code, false, c.key, 0, 0), c.text) << c.code;
  }
  EXPECT_TRUE(log_.Texts(torvo::LogLevel::kError).empty());
}

// The cipher writes no white space; wherever some appears, the text is refused alike.
TEST_F(CodecTest, AuthCodeRefusesWhiteSpaceInItsBase64) {
  const std::string code = GameUtils::AuthCode("hello", true, "k", 60, 1700000000);
  // Shows first that the untouched code deciphers, so the refusals below come from the inserted
  // characters.
  ASSERT_EQ(GameUtils::AuthCode(code, false, "k", 0, 0), "hello");
  struct Case {
    std::size_t at;
    std::string inserted;
  };
  // Four inserted characters leave the length unchanged modulo 4, so a length check alone would
  // miss them. The other rows cover a single space, line ends, the very end of the text and the
  // place right after the four leading characters.
  const Case cases[] = {{10, "    "}, {10, " "}, {20, "\r\n\r\n"}, {code.size(), "\n"}, {code.size(), "  \t\n"}, {4, "\t"}};
  for (const Case& c : cases) {
    // The log is emptied for each case, so a count of 1 belongs to this case.
    log_.Clear();
    std::string spaced = code;
    spaced.insert(c.at, c.inserted);
    EXPECT_EQ(GameUtils::AuthCode(spaced, false, "k", 0, 0), "") << c.at << " " << c.inserted.size();
    EXPECT_EQ(log_.Count("Torvo.AuthCode:white space in the Base64"), 1u) << c.at;
  }
}

}  // namespace
