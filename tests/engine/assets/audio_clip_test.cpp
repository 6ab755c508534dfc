/*
 * Builds small WAV files in memory and checks how AudioClip reads, refuses and stores samples. A
 * WavSpec holds the header fields and samples, MakeWav turns it into bytes, and DecodeWav gets
 * those bytes either whole, with one field changed, or cut short. The last test skips decoding and
 * copies floats into and out of a clip built directly, to pin down its range checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "torvo/assets/audio_clip.h"

namespace torvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF stores numbers: 22050 is 0x5622 and goes out as 0x22, 0x56.
void Put16(Bytes& b, std::uint16_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WavSpec {
  std::uint16_t format = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 22050;
  std::uint16_t bits = 16;
  std::vector<std::int16_t> samples;
  bool odd_chunk_first = false;  // an odd-sized chunk before "data" exercises the padding
};

Bytes MakeWav(const WavSpec& s) {
  Bytes body;
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  Put32(body, 16);
  Put16(body, s.format);
  Put16(body, s.channels);
  Put32(body, s.rate);
  // Bytes per second and, below, bytes per frame assume 2-byte samples whatever s.bits says, so
  // the 8-bit case differs from a good file in the bits field alone.
  Put32(body, s.rate * s.channels * 2);
  Put16(body, static_cast<std::uint16_t>(s.channels * 2));
  Put16(body, s.bits);
  if (s.odd_chunk_first) {
    PutTag(body, "LIST");
    // The size leaves out the pad byte, yet four bytes follow. A reader that skips just 3 would
    // look for "data" one byte too early.
    Put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});
  }
  PutTag(body, "data");
  Put32(body, static_cast<std::uint32_t>(s.samples.size() * 2));
  for (auto v : s.samples) Put16(body, static_cast<std::uint16_t>(v));
  Bytes out;
  PutTag(out, "RIFF");
  // Counts what follows this field, so 8 less than the whole file: four samples without the extra
  // chunk give 44 here and 52 bytes in all.
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(AudioClipTest, DecodesInterleaved16BitPcm) {
  WavSpec layout;
  layout.samples = {0, 32767, -32768, 16384, -100, 1};
  layout.odd_chunk_first = true;
  auto decoded = AudioClip::DecodeWav("voice", MakeWav(layout));
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto clip = *decoded;
  EXPECT_EQ(clip->name(), "voice");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->samples(), 3);
  EXPECT_EQ(clip->frequency(), 22050);
  // Full scale is 32767, so -32768 would come out slightly below -1; expecting exactly -1 requires
  // the decoder to clamp it.
  const std::vector<float> expected = {0.0f, 1.0f, -1.0f, 16384 / 32767.0f, -100 / 32767.0f, 1 / 32767.0f};
  ASSERT_EQ(clip->data().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(clip->data()[i], expected[i]) << i;
  EXPECT_TRUE(std::dynamic_pointer_cast<AudioClip>(DecodeAsset(AssetType::kAudio, "v", MakeWav(layout)).value_or(nullptr)));
}

TEST(AudioClipTest, RefusesOtherFormatsAndDamage) {
  WavSpec good;
  good.samples = {1, 2, 3, 4};
  auto with = [&](auto change) {
    WavSpec s = good;
    change(s);
    return MakeWav(s);
  };
  Bytes truncated = MakeWav(good);
  // The data chunk still declares 8 bytes but only 5 are left.
  truncated.resize(truncated.size() - 3);
  Bytes no_data = MakeWav(good);
  no_data.resize(12 + 24);  // RIFF header and fmt chunk only
  struct Case {
    const char* name;
    Bytes bytes;
    StatusCode code;
  };
  const Case cases[] = {
      {"empty", {}, StatusCode::kDamaged},
      {"not RIFF", Bytes(40, 'x'), StatusCode::kDamaged},
      {"8-bit", with([](WavSpec& s) { s.bits = 8; }), StatusCode::kUnsupported},
      {"float", with([](WavSpec& s) { s.format = 3; }), StatusCode::kUnsupported},
      {"no channels", with([](WavSpec& s) { s.channels = 0; }), StatusCode::kDamaged},
      {"zero rate", with([](WavSpec& s) { s.rate = 0; }), StatusCode::kDamaged},
      {"truncated data", truncated, StatusCode::kDamaged},
      {"no data chunk", no_data, StatusCode::kDamaged},
  };
  for (const Case& c : cases) {
    auto clip = AudioClip::DecodeWav("bad", c.bytes);
    EXPECT_EQ(clip.status().code(), c.code) << c.name << ": " << clip.status();
    // Searching from position 0 and expecting 0 makes this a prefix test.
    EXPECT_EQ(clip.status().detail().rfind("AudioClip.DecodeWav(bad): ", 0), 0u) << c.name;
  }
}

TEST(AudioClipTest, SetAndGetDataStayInsideTheClip) {
  AudioClip clip("c", 4, 2, 8000);
  EXPECT_FLOAT_EQ(clip.length_seconds(), 0.0005f);
  const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f};
  // The offset counts samples per channel, not floats: offset 1 skips two floats, and four floats
  // fill two samples.
  ASSERT_TRUE(clip.SetData(in, 1));  // samples 1 and 2 of both channels
  std::vector<float> out(8);
  ASSERT_TRUE(clip.GetData(out, 0));
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0}));
  EXPECT_FALSE(clip.SetData(in, 3));   // would run past the end
  EXPECT_FALSE(clip.SetData(in, -1));
  std::vector<float> two(2);
  // Two floats are one sample of both channels, so offset 3 just fits in a clip of 4 and offset 4
  // does not.
  EXPECT_TRUE(clip.GetData(two, 3));
  EXPECT_FALSE(clip.GetData(two, 4));
}

}  // namespace
}  // namespace torvo
