/*
 * Generates repeatable pseudo-random numbers from four state words: Seed fills them, NextU32
 * advances them, and the float and integer helpers draw from NextU32.
 */
#include "torvo/core/random.h"

namespace torvo {
namespace {
std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
std::uint32_t SplitMix(std::uint32_t& z) {
  z += 0x9e3779b9u;
  std::uint32_t r = z;
  r = (r ^ (r >> 16)) * 0x85ebca6bu;
  r = (r ^ (r >> 13)) * 0xc2b2ae35u;
  return r ^ (r >> 16);
}
}  // namespace

void Random::Seed(std::uint32_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

std::uint32_t Random::NextU32() {
  std::uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  // Taken before s_[1] changes below; the order of these steps defines the sequence a seed gives.
  std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

// The 24 bits kept fit a float exactly, and both 0 and 1 can occur.
float Random::Value() { return static_cast<float>(NextU32() >> 8) / static_cast<float>(0xFFFFFF); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened because max - min can overflow int. Range(3, 7) has span 4 and gives 3 to 6.
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  return static_cast<int>(min + static_cast<std::int64_t>(NextU32() % span));
}

}  // namespace torvo
