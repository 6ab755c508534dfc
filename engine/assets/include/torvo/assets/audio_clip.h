#pragma once
// Audio clips: float samples in -1..1, interleaved by channel.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"

namespace torvo {

class AudioClip final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kAudio;
  /// `samples_per_channel` samples per channel, all zero; negative counts read as 0, fewer than
  /// one channel as one.
  AudioClip(std::string name, int samples_per_channel, int channels, int frequency);
  const char* type_name() const override { return "AudioClip"; }
  /// Reads a 16-bit PCM WAV file (samples divided by 32767, clamped to -1). Unsupported for
  /// another sample format, damaged for anything else and for damaged or truncated files.
  static Result<std::shared_ptr<AudioClip>> DecodeWav(std::string name, std::span<const std::uint8_t> bytes);

  int samples() const { return samples_; }  // per channel
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  float length_seconds() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }
  /// Copies interleaved data from `offset_samples` (per channel) into the clip; false when it
  /// does not fit.
  bool SetData(std::span<const float> data, int offset_samples);
  /// Fills `out` from `offset_samples`; false when out of range.
  bool GetData(std::span<float> out, int offset_samples) const;
  const std::vector<float>& data() const { return data_; }

 private:
  int samples_;
  int channels_;
  int frequency_;
  std::vector<float> data_;
};

}  // namespace torvo
