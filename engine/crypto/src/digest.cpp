#include "torvo/crypto/digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace torvo {

namespace {

std::string Digest(const EVP_MD* type, const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Fails only when the crypto library lacks the algorithm: no build of ours can go on then.
  if (EVP_Digest(data, size, digest, &length, type, nullptr) != 1) std::abort();
  return HexText(std::span<const std::uint8_t>(digest, length));
}

}  // namespace

std::string HexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string HexText(std::string_view bytes) {
  return HexText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Md5Hex(std::span<const std::uint8_t> bytes) { return Digest(EVP_md5(), bytes.data(), bytes.size()); }
std::string Md5Hex(std::string_view bytes) { return Digest(EVP_md5(), bytes.data(), bytes.size()); }
std::string Sha256Hex(std::string_view bytes) { return Digest(EVP_sha256(), bytes.data(), bytes.size()); }

}  // namespace torvo
