/*
 * Converts between bytes and padded Base64 text. Encoding is left to OpenSSL; decoding works
 * through groups of four characters and returns either all the bytes or the first fault with its
 * position.
 */
#include "torvo/crypto/base64.h"

#include <openssl/evp.h>

namespace torvo {

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // Four characters per started group of three bytes, plus one for the terminating zero
  // EVP_EncodeBlock writes. For 4 bytes that is 9; the call returns 8, and the resize drops the
  // zero.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return Status::Damaged("Base64 length is not a multiple of four");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding only in the last two places of the last group, and nothing after it but more.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad > 0 || (v[k] = value(c)) < 0) {
        // A valid character after padding also ends here: "TQ=A" fails at 3.
        return Status::Damaged("invalid Base64 character at " + std::to_string(i + k));
      }
    }
    // Four 6-bit values make 24 bits: "TWE=" gives 19, 22, 4 and 0, so n is 0x4D6100. Its one pad
    // drops the last byte, leaving 0x4D and 0x61.
    const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                       (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n & 255));
  }
  return out;
}

}  // namespace torvo
