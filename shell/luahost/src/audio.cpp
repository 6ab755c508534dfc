/*
 * Converts sound between float samples, 16-bit little-endian PCM bytes, audio clips and complete
 * mono WAV files. The byte export and the WAV body use the same sample encoder, so both saturate
 * and truncate alike. The constant parts of the WAV header are built on first use and kept with
 * the shell's current services; each WAV call patches its rates into them before copying them out.
 */
#include <cmath>
#include <stdexcept>

#include "launch/shell_services.h"
#include "luahost/game_utils.h"
#include "torvo/assets/audio_clip.h"
#include "torvo/core/log.h"

namespace {
// Two pieces, up to and after the RIFF size. Both sizes depend on the samples, so they are written
// per call and not kept here.
struct WavHeader {
  std::vector<std::string> pieces;
};
}  // namespace

std::vector<std::string>& GameUtils::Wav() { return ShellServices::Current().Get<WavHeader>().pieces; }

namespace {
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void AppendU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void AppendU16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void AppendSample(std::string& s, float f) {
  // Outside -1..1 every sample saturates: a plain 16-bit store would wrap -2.0 round to +2.
  int pcm = 0;  // NaN
  // 0.5 scales to 16383.5 and is stored as 16383; NaN fails every comparison below and keeps the
  // 0.
  const float scaled = f * 32767.0f;
  if (scaled >= 32767.0f)
    pcm = 32767;
  else if (scaled <= -32767.0f)
    pcm = -32767;
  else if (scaled == scaled)
    pcm = static_cast<int>(scaled);  // truncates toward zero
  AppendU16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(pcm)));
}
}  // namespace

std::shared_ptr<torvo::AudioClip> GameUtils::GetClip(const std::string& name, int iRoad, int frequency,
                                                     const std::vector<float>& data) {
  auto clip = std::make_shared<torvo::AudioClip>(name, static_cast<int>(data.size()), iRoad, frequency);
  if (iRoad > 1) {
    std::vector<float> spread;
    spread.reserve(data.size() * static_cast<std::size_t>(iRoad));
    // Channels are interleaved, so each mono value is repeated: with iRoad 2, {a, b} becomes {a,
    // a, b, b}.
    for (float f : data) spread.insert(spread.end(), static_cast<std::size_t>(iRoad), f);
    clip->SetData(spread, 0);
  } else {
    clip->SetData(data, 0);
  }
  return clip;
}

std::vector<float> GameUtils::GetClipFloats(const torvo::AudioClip& clip, int start, int end) {
  // The range is half-open: start equal to end gives an empty result, and end may equal the sample
  // count.
  if (start < 0 || start > end || end > clip.samples())
    throw std::out_of_range("GetClipFloats: " + std::to_string(start) + ".." + std::to_string(end) + " outside " +
                            std::to_string(clip.samples()) + " samples");
  std::vector<float> all(static_cast<std::size_t>(clip.samples()));
  clip.GetData(all, 0);
  return std::vector<float>(all.begin() + start, all.begin() + end);
}

std::string GameUtils::GetClipByte(const std::vector<float>& data) {
  std::string out;
  out.reserve(data.size() * 2);
  for (float f : data) AppendSample(out, f);
  return out;
}

std::vector<float> GameUtils::GetFloatByByte(std::string_view bytes) {
  std::vector<float> out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The unsigned casts keep a low byte of 0x80 or above from sign-extending over the high one.
    // FF 7F reads as 32767, so 1.0; an odd last byte is ignored.
    auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    out.push_back(static_cast<float>(v) / 32767.0f);
  }
  return out;
}

std::string GameUtils::GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz) {
  if (Wav().empty()) {
    std::string fmt = "WAVEfmt ";
    AppendU32(fmt, 16);
    AppendU16(fmt, 1);
    AppendU16(fmt, 1);
    AppendU32(fmt, 0);  // sample rate, set per call
    AppendU32(fmt, 0);  // byte rate, set per call
    AppendU16(fmt, 2);
    AppendU16(fmt, 16);
    fmt += "data";
    Wav() = {"RIFF", fmt};
  }
  // Offsets within the second piece: 8 bytes of "WAVEfmt ", 4 of length, 2 of format and 2 of
  // channel count come before the sample rate. The byte rate is double because a mono sample takes
  // 2 bytes.
  PutU32(Wav()[1], 16, static_cast<std::uint32_t>(iWavHZ));
  PutU32(Wav()[1], 20, static_cast<std::uint32_t>(iWavHZ) * 2);

  std::string samples;
  if (iWavHZ > 0) {
    // Resampling takes the sample at or before each position, without interpolation: from 48000 to
    // 16000 the step is 3, so six samples yield those at 0 and 3.
    const float step = static_cast<float>(iSoundHz) / static_cast<float>(iWavHZ);
    const float n = static_cast<float>(data.size());
    // A step of zero or less would never pass the end: such a call picks nothing.
    if (step > 0) {
      for (float p = 0; p < n; p += step) {
        const auto at = static_cast<std::size_t>(p);
        if (at >= data.size()) break;  // n rounded up above the last index
        AppendSample(samples, data[at]);
        // Past 2^24 (or with a tiny step) single-precision positions stop advancing.
        if (p + step == p) {
          torvo::Log::Error("GameUtils.GetWav: positions stop advancing at sample " + std::to_string(at) + " of " +
                            std::to_string(data.size()) + "; the file ends there");
          break;
        }
      }
    }
  }
  std::string out = Wav()[0];
  // 36 is the 32-byte second piece plus the 4-byte data size; two samples make it 40.
  AppendU32(out, static_cast<std::uint32_t>(36 + samples.size()));
  out += Wav()[1];
  AppendU32(out, static_cast<std::uint32_t>(samples.size()));
  out += samples;
  return out;
}
