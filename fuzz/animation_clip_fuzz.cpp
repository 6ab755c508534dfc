// Animation clip documents come from bundles and resource folders.
#include <cmath>

#include "fuzz_support.h"
#include "torvo/anim/animation_clip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto clip = torvo::AnimationClip::Decode("fuzz", torvo::fuzz::Bytes(data, size)).value_or(nullptr);
  if (!clip) return 0;
  const float length = clip->length();
  if (!std::isfinite(length) || length < 0.0f) torvo::fuzz::Fail("a clip's length is not a finite time");
  for (const auto& c : clip->curves())
    for (float t : {0.0f, length * 0.5f, length, length * 2.0f}) (void)c.curve.Evaluate(t);
  // What a clip writes, it must read back the same.
  const std::string json = clip->ToJson();
  auto again = torvo::AnimationClip::Decode("fuzz", {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  if (!again || (*again)->ToJson() != json) torvo::fuzz::Fail("a clip does not read back what it wrote");
  return 0;
}
