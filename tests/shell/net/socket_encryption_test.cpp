/*
 * Two transformations are tested: a one-byte XOR whose code comes from an installed table, and AES
 * encryption in CFB mode. The table belongs to the class and not to an object, so it outlives a
 * test; each test that uses it installs its own first. Encryption is compared with the output of
 * the openssl program, which must be on the path for that test to pass.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/proto_msg.h"
#include "test_world.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"

namespace {

// The factor 37 is odd, so the 255 values all differ and a lookup at a wrong index shows as a
// wrong byte. Index 3 holds 3 * 37 + 11 = 122.
std::vector<std::int64_t> DemoTable() {
  std::vector<std::int64_t> codes;
  for (int i = 0; i < 255; ++i) codes.push_back((i * 37 + 11) % 256);
  return codes;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    out += digits;
  }
  return out;
}

TEST(SocketEncryptionTest, XorUsesTheCodeAtTheIndexAndUndoesItself) {
  ASSERT_TRUE(SocketEncryption::SetCodes(DemoTable()));
  // The explicit length is needed because the first byte is zero and would otherwise end the
  // string at once.
  const std::string original("\x00\x01\xfe\xff hello", 10);
  std::string bytes = original;
  std::string& result = SocketEncryption::DecryptXor(bytes, 3);
  EXPECT_EQ(&result, &bytes);  // in place
  const char code = static_cast<char>(3 * 37 + 11);
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], static_cast<char>(original[i] ^ code));
  // XOR with the same code a second time restores the input, so one method serves both directions.
  SocketEncryption::DecryptXor(bytes, 3);
  EXPECT_EQ(bytes, original);
}

TEST(SocketEncryptionTest, XorIndexBounds) {
  ASSERT_TRUE(SocketEncryption::SetCodes(DemoTable()));
  std::string bytes = "x";
  // The table has 255 entries, not 256, so 254 is the last valid index.
  EXPECT_NO_THROW(SocketEncryption::DecryptXor(bytes, 254));
  EXPECT_THROW(SocketEncryption::DecryptXor(bytes, 255), std::out_of_range);
  EXPECT_THROW(SocketEncryption::DecryptXor(bytes, -1), std::out_of_range);
  std::string empty;
  EXPECT_NO_THROW(SocketEncryption::DecryptXor(empty, 1000));  // an empty array never fails
}

TEST(SocketEncryptionTest, TableComesFromThePackageSettings) {
  torvo::LogCapture log;
  std::string json = R"({"config": {"XorTable": [)";
  for (int i = 0; i < 255; ++i) json += (i ? "," : "") + std::to_string(255 - i);
  json += "]}}";
  const auto settings = torvo::PackageSettings::Parse(json);
  ASSERT_TRUE(settings) << settings.status();
  ASSERT_TRUE(SocketEncryption::LoadCodes(*settings));
  std::string bytes(1, '\0');
  // Entry i holds 255 - i, and XOR with a zero byte yields the entry itself, so index 10 shows
  // 245.
  EXPECT_EQ(static_cast<unsigned char>(SocketEncryption::DecryptXor(bytes, 10)[0]), 245);

  // Malformed tables are refused and leave the installed one in place.
  auto short_table = DemoTable();
  short_table.pop_back();
  auto bad_value = DemoTable();
  // 256 is the first value that no longer fits in a byte.
  bad_value[7] = 256;
  EXPECT_FALSE(SocketEncryption::SetCodes(short_table));
  EXPECT_FALSE(SocketEncryption::SetCodes(bad_value));
  EXPECT_FALSE(SocketEncryption::LoadCodes(torvo::PackageSettings()));
  // One error line for each of the three refusals.
  EXPECT_EQ(log.Texts(torvo::LogLevel::kError).size(), 3u);
  bytes.assign(1, '\0');
  // Still 245. Had a refused table been installed, entry 10 would now be (10 * 37 + 11) % 256 =
  // 125.
  EXPECT_EQ(static_cast<unsigned char>(SocketEncryption::DecryptXor(bytes, 10)[0]), 245);
}

// The cipher library's command-line tool, run on the same input with its block padding
// appended, is the reference.
std::string OpenSslCfb(const std::string& input, const std::string& key, const std::string& iv) {
  torvo::testing::TempDir dir;
  // The padding is 1 to 16 bytes and never absent: 17 bytes get 15 more, while 16 bytes get a
  // whole extra block.
  const std::size_t pad = 16 - input.size() % 16;
  {
    // The inner scope closes the file, so its bytes are written out before openssl reads it.
    std::ofstream in(dir / "in", std::ios::binary);
    in << input << std::string(pad, static_cast<char>(pad));
  }
  // The key size picks the cipher, 16 bytes giving aes-128-cfb. CFB works as a stream, so the tool
  // adds no padding of its own and the padded input is encrypted as it stands.
  const std::string command = "openssl enc -aes-" + std::to_string(key.size() * 8) + "-cfb -K " + Hex(key) +
                              " -iv " + Hex(iv) + " -in " + (dir / "in").string() + " -out " +
                              (dir / "out").string();
  // The returned message cannot match the ciphertext, so a missing or failing tool fails the
  // comparison.
  if (std::system(command.c_str()) != 0) return "openssl failed: " + command;
  std::ifstream out(dir / "out", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(out), {});
}

TEST(SocketEncryptionTest, EncryptMatchesTheReferenceTool) {
  const std::string key32 = "0123456789abcdefFEDCBA9876543210";
  const std::string iv1 = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef";
  const std::string iv2(16, '\x5a');
  struct Case {
    std::size_t key_size;
    std::size_t length;
    bool other_iv = false;
    bool other_key = false;  // same size, other bytes
  };
  // In this order on purpose: a key kept from the message before, with the IV changed, a key of
  // the same size changed, and a return to an earlier key; long messages in a row continue one
  // stream, steered to each new IV, until the key changes.
  const Case cases[] = {{16, 0},  {16, 1},  {16, 15},       {16, 16},       {16, 17},
                        {16, 17, true},     {16, 17, true, true},           {24, 17},
                        {32, 33}, {16, 64}, {16, 1024, true}, {16, 1024},   {16, 300, true},
                        {16, 300, true, true}, {24, 1000},  {16, 5000}};
  for (const Case& c : cases) {
    std::string input;
    for (std::size_t i = 0; i < c.length; ++i) input += static_cast<char>(i * 29 + 3);
    std::string key = key32.substr(0, c.key_size);
    // Flipping one bit keeps the size, so noticing a changed key by its length alone would not be
    // enough.
    if (c.other_key) key[5] ^= 1;
    const std::string& iv = c.other_iv ? iv2 : iv1;
    const std::string encrypted = SocketEncryption::Encrypt(input, key, iv);
    // Integer division plus one counts the padding block: length 0 gives 16, 15 gives 16, 16 gives
    // 32 and 5000 gives 5008.
    EXPECT_EQ(encrypted.size(), (c.length / 16 + 1) * 16);
    EXPECT_EQ(Hex(encrypted), Hex(OpenSslCfb(input, key, iv)))
        << "key " << c.key_size << ", length " << c.length << ", other iv " << c.other_iv << ", other key " << c.other_key;
  }
}

// AES takes keys of 16, 24 or 32 bytes and CFB an IV of one 16-byte block. Each call breaks one of
// these rules and keeps the other.
TEST(SocketEncryptionTest, EncryptRefusesIllegalKeyAndIvSizes) {
  const std::string iv(16, 'i');
  EXPECT_THROW(SocketEncryption::Encrypt("x", std::string(15, 'k'), iv), std::invalid_argument);
  EXPECT_THROW(SocketEncryption::Encrypt("x", std::string(16, 'k'), std::string(8, 'i')), std::invalid_argument);
}

}  // namespace
