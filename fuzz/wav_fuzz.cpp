// Audio clips in bundles and built-in resources are WAV files.
#include "fuzz_support.h"
#include "torvo/assets/audio_clip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = torvo::AudioClip::DecodeWav("fuzz", torvo::fuzz::Bytes(data, size));
  if (!decoded) return 0;
  const auto& clip = *decoded;
  // samples() counts per channel: a stereo clip of 100 samples must hold 200 floats. Both factors
  // are widened before the multiplication.
  if (clip->data().size() != static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()))
    torvo::fuzz::Fail("the sample count does not match the data");
  for (float v : clip->data()) {
    // The negated form also catches NaN, which fails both comparisons; testing v < -1 || v > 1
    // would let it through.
    if (!(v >= -1.0f && v <= 1.0f)) torvo::fuzz::Fail("a sample outside -1..1");
  }
  return 0;
}
