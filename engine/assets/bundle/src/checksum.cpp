#include <bit>
#include <cstring>

#include "torvo/assets/bundle.h"

namespace torvo {
namespace {
constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
std::uint64_t Round(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * kP2, 31) * kP1; }
}  // namespace

// Four independent lanes over 32-byte stripes keep the multiplier busy, so checking a payload
// costs little next to copying it.
std::uint64_t BundleChecksum(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t h = kP3;
  if (n >= 32) {
    std::uint64_t v[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    while (n >= 32) {
      for (int i = 0; i < 4; ++i) v[i] = Round(v[i], Word(p + 8 * i));
      p += 32;
      n -= 32;
    }
    h = std::rotl(v[0], 1) + std::rotl(v[1], 7) + std::rotl(v[2], 12) + std::rotl(v[3], 18);
  }
  h += bytes.size();
  while (n >= 8) {
    h ^= Round(0, Word(p));
    h = std::rotl(h, 27) * kP1 + kP3;
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    h ^= *p * kP3;
    h = std::rotl(h, 11) * kP1;
    ++p;
    --n;
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

}  // namespace torvo
