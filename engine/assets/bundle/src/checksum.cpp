#include <bit>
#include <cstring>

#include "format.h"
#include "torvo/assets/bundle.h"

namespace torvo {
namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= kMul;
  h ^= h >> 29;
  return h;
}

constexpr int kLanes = 8;
constexpr std::size_t kStripe = 8 * kLanes;

// Eight Fletcher-style lanes (a sum of words and a sum of those sums) over 64-bit words: cheap
// enough to run at copying speed, and any single flipped bit changes a lane's word sum.
template <bool kCopy>
std::uint64_t Checksum(const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
  std::uint64_t a[kLanes] = {};
  std::uint64_t b[kLanes] = {};
  const std::size_t total = n;
  while (n >= kStripe) {
    if constexpr (kCopy) {
      std::memcpy(out, p, kStripe);
      out += kStripe;
    }
    for (int i = 0; i < kLanes; ++i) {
      a[i] += Word(p + 8 * i);
      b[i] += a[i];
    }
    p += kStripe;
    n -= kStripe;
  }
  if (n > 0) {
    std::uint8_t tail[kStripe] = {};
    std::memcpy(tail, p, n);
    if constexpr (kCopy) std::memcpy(out, p, n);
    for (int i = 0; i < kLanes; ++i) {
      a[i] += Word(tail + 8 * i);
      b[i] += a[i];
    }
  }
  std::uint64_t h = Mix(total + kMul);
  for (int i = 0; i < kLanes; ++i) h = Mix(Mix(h ^ a[i]) ^ b[i]);
  return h;
}

}  // namespace

std::uint64_t BundleChecksum(std::span<const std::uint8_t> bytes) {
  return Checksum<false>(bytes.data(), bytes.size(), nullptr);
}

namespace bundle_format {
std::uint64_t ChecksumAndCopy(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  return Checksum<true>(bytes.data(), bytes.size(), out);
}
}  // namespace bundle_format

}  // namespace torvo
