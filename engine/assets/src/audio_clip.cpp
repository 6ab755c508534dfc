/*
 * Holds sound as interleaved floats, one per channel for each sample position, and fills them from
 * 16-bit PCM WAV files. DecodeWav walks the file's chunks until it has both format and data,
 * checks the format, then sizes a clip and converts the samples into it. SetData and GetData copy
 * a block at an offset counted in samples per channel, and refuse a block that does not fit
 * without copying any of it.
 */
#include "torvo/assets/audio_clip.h"

#include <algorithm>
#include <cstring>

namespace torvo {
namespace {

// Assembles little-endian bytes by shifts, so neither alignment nor the machine's byte order
// matters.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Widened before multiplying: 1,500,000,000 samples of 2 channels would overflow an int. Negative
// values must be refused first, as they would wrap to huge sizes.
std::size_t Interleaved(int samples, int channels) {
  return static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels);
}

}  // namespace

AudioClip::AudioClip(std::string name, int samples_per_channel, int channels, int frequency)
    : Asset(AssetType::kAudio, std::move(name)),
      samples_(std::max(samples_per_channel, 0)),
      channels_(std::max(channels, 1)),
      frequency_(std::max(frequency, 0)),
      data_(Interleaved(samples_, channels_), 0.0f) {}

bool AudioClip::SetData(std::span<const float> data, int offset_samples) {
  if (offset_samples < 0) return false;
  const std::size_t start = Interleaved(offset_samples, channels_);
  // Compares with the room left instead of adding, so the check cannot overflow. With 10 stereo
  // samples (20 floats), offset 8 starts at 16 and leaves room for 4.
  if (start > data_.size() || data.size() > data_.size() - start) return false;
  std::copy(data.begin(), data.end(), data_.begin() + static_cast<std::ptrdiff_t>(start));
  return true;
}

bool AudioClip::GetData(std::span<float> out, int offset_samples) const {
  if (offset_samples < 0) return false;
  const std::size_t start = Interleaved(offset_samples, channels_);
  if (start > data_.size() || out.size() > data_.size() - start) return false;
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
  return true;
}

Result<std::shared_ptr<AudioClip>> AudioClip::DecodeWav(std::string name, std::span<const std::uint8_t> bytes) {
  auto fail = [&](const char* why, StatusCode code = StatusCode::kDamaged) {
    return Status(code, "AudioClip.DecodeWav(" + name + "): " + why);
  };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");

  const std::uint8_t* fmt = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t data_size = 0;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size() && !(fmt && data)) {
    const std::uint8_t* chunk = bytes.data() + pos;
    const std::size_t size = U32(chunk + 4);
    const std::size_t body = pos + 8;
    // The loop condition keeps body within the file, so the subtraction cannot wrap.
    if (size > bytes.size() - body) return fail("truncated chunk");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return fail("short fmt chunk");
      fmt = chunk + 8;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      data_size = size;
    }
    pos = body + size + (size & 1);  // chunks are padded to an even size
  }
  if (!fmt) return fail("no fmt chunk");
  if (!data) return fail("no data chunk");

  const std::uint16_t format = U16(fmt);
  const std::uint16_t channels = U16(fmt + 2);
  const std::uint32_t rate = U32(fmt + 4);
  const std::uint16_t bits = U16(fmt + 14);
  if (format != 1 || bits != 16) return fail("only 16-bit PCM is supported", StatusCode::kUnsupported);
  if (channels == 0) return fail("no channels");
  if (rate == 0 || rate > 1'000'000) return fail("bad sample rate");

  // A trailing partial frame is dropped: 10 bytes of stereo give 10 / 4 = 2 frames.
  const std::size_t frames = data_size / (2u * channels);
  if (frames > static_cast<std::size_t>(INT32_MAX)) return fail("too many samples");
  auto clip = std::make_shared<AudioClip>(std::move(name), static_cast<int>(frames), channels, static_cast<int>(rate));
  for (std::size_t i = 0; i < clip->data_.size(); ++i) {
    const auto sample = static_cast<std::int16_t>(U16(data + 2 * i));
    // -32768 / 32767 lies just below -1, hence the clamp; 32767 gives exactly 1.
    clip->data_[i] = std::max(sample / 32767.0f, -1.0f);
  }
  return clip;
}

}  // namespace torvo
