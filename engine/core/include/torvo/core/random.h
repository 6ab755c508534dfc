#pragma once
// The engine's random generator (xoshiro128**), seedable so tests repeat.

#include <cstdint>

namespace torvo {

class Random {
 public:
  explicit Random(std::uint32_t seed = 0x7f4a7c15u) { Seed(seed); }
  void Seed(std::uint32_t seed);
  std::uint32_t NextU32();
  /// 0..1, both ends included.
  float Value();
  /// min..max, both ends included.
  float Range(float min, float max);
  /// min..max-1; min when max <= min.
  int Range(int min, int max);

 private:
  std::uint32_t s_[4];
};

}  // namespace torvo
