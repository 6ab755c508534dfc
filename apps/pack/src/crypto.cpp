#include "crypto.h"

#include <openssl/evp.h>

#include "json_tree.h"

namespace torvo::pack {

std::string Md5Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw PackError("MD5 is not available from the crypto library");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string Md5Hex(std::string_view text) {
  return Md5Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string StorageName(std::string_view logical_name) { return Md5Hex(Lower(logical_name)); }

void XorWithKey(std::span<std::uint8_t> bytes, std::string_view key) {
  if (key.empty()) return;
  std::size_t k = 0;
  for (auto& b : bytes) {
    b ^= static_cast<std::uint8_t>(key[k]);
    if (++k == key.size()) k = 0;
  }
}

}  // namespace torvo::pack
