#include "torvo/crypto/digest.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace torvo {

namespace {

using MdPtr = std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The digest is fetched once per process and a context kept per thread: a one-shot call by the
// digest's name fetches and allocates every time, which costs more than hashing a short input.
std::string Digest(const EVP_MD* type, MdContext& ctx, const void* data, std::size_t size) {
  if (!ctx) ctx.reset(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Fails only when the crypto library lacks the algorithm: no build of ours can go on then.
  if (type == nullptr || !ctx || EVP_DigestInit_ex2(ctx.get(), type, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data, size) != 1 || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    std::abort();
  return HexText(std::span<const std::uint8_t>(digest, length));
}

std::string Md5(const void* data, std::size_t size) {
  static const MdPtr md(EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free);
  thread_local MdContext ctx(nullptr, &EVP_MD_CTX_free);
  return Digest(md.get(), ctx, data, size);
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

std::string Md5Hex(std::span<const std::uint8_t> bytes) { return Md5(bytes.data(), bytes.size()); }
std::string Md5Hex(std::string_view bytes) { return Md5(bytes.data(), bytes.size()); }
std::string Sha256Hex(std::string_view bytes) {
  static const MdPtr md(EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
  thread_local MdContext ctx(nullptr, &EVP_MD_CTX_free);
  return Digest(md.get(), ctx, bytes.data(), bytes.size());
}

}  // namespace torvo
