/*
 * Checks how float samples become 16-bit PCM, WAV files and audio clips, and how they come back.
 * WAV output is written to a temporary file and read by Python's wave module, so that the writer
 * is not judged by a reader of its own. The other tests work in memory on GetClipByte,
 * GetFloatByByte and the clip helpers. Scaling is by 32767 with truncation toward zero, and the
 * expected integers depend on that.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "luahost/game_utils.h"
#include "test_world.h"
#include "torvo/assets/audio_clip.h"
#include "torvo/files/files.h"

namespace {

// Reads a WAV file with Python's own wave module: "rate frames s0 s1 ..." (raw 16-bit values).
std::string ReadWithPython(const std::string& path) {
  // Standard error is sent to the same pipe, so a Python failure appears as text in the failed
  // comparison.
  std::string command =
      "python3 -c \"import wave,struct,sys; w=wave.open(sys.argv[1]); n=w.getnframes(); "
      "d=struct.unpack('<%dh'%n, w.readframes(n)); print(w.getframerate(), w.getnchannels(), n, *d)\" '" +
      path + "' 2>&1";
  // If popen fails, the pointer is null, the loop is skipped, pclose is not called and the result
  // is an empty string.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  // fgets takes at most 255 characters at a time, so a longer line arrives in pieces and is joined
  // by the loop.
  std::array<char, 256> buf;
  while (pipe && fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(AudioTest, WavReadBackByAnIndependentReader) {
  torvo::testing::TempDir dir;
  std::vector<float> data{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
  const auto path = (dir / "same.wav").string();
  ASSERT_TRUE(torvo::files::WriteFileAtomic(path, GameUtils::GetWav(data, 8000, 8000)));
  // 0.5 * 32767 = 16383.5 truncates to 16383.
  EXPECT_EQ(ReadWithPython(path), "8000 1 6 0 16383 -16383 32767 -32767 8191");
  // Recorded at twice the rate: every second sample, and the header has this call's own rate.
  ASSERT_TRUE(torvo::files::WriteFileAtomic(path, GameUtils::GetWav(data, 4000, 8000)));
  // Samples 0, 2 and 4 remain, 0, -0.5 and -1, hence three frames.
  EXPECT_EQ(ReadWithPython(path), "4000 1 3 0 -16383 -32767");
}

TEST(AudioTest, PcmRoundTripAndOddByte) {
  std::vector<float> data{0.1f, -0.7f, 0.999f, -1.0f};
  std::string pcm = GameUtils::GetClipByte(data);
  ASSERT_EQ(pcm.size(), 8u);
  // The odd ninth byte makes no half sample; it is dropped and four values come back.
  auto back = GameUtils::GetFloatByByte(pcm + "x");
  ASSERT_EQ(back.size(), 4u);
  // Truncation loses less than one 16-bit step, so the tolerance is one step.
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(back[i], data[i], 1.0 / 32767);
}

TEST(AudioTest, ClipsSpreadChannelsAndCheckRanges) {
  std::vector<float> data(100);
  for (int i = 0; i < 100; ++i) data[static_cast<std::size_t>(i)] = static_cast<float>(i) / 100.0f;
  auto clip = GameUtils::GetClip("voice", 2, 16000, data);
  EXPECT_EQ(clip->samples(), 100);
  // The mono input is copied to both channels: 100 samples per channel make 200 stored floats,
  // with equal neighbours.
  EXPECT_EQ(clip->data().size(), 200u);
  EXPECT_EQ(clip->data()[0], clip->data()[1]);
  auto mono = GameUtils::GetClip("mono", 1, 16000, data);
  // The range is half open: 10 to 13 gives samples 10, 11 and 12. An end past the clip or before
  // the start throws.
  EXPECT_EQ(GameUtils::GetClipFloats(*mono, 10, 13), (std::vector<float>{0.10f, 0.11f, 0.12f}));
  EXPECT_THROW(GameUtils::GetClipFloats(*mono, 0, 101), std::out_of_range);
  EXPECT_THROW(GameUtils::GetClipFloats(*mono, 5, 4), std::out_of_range);
}

// Samples beyond 1 in size are held at 32767 or -32767 instead of wrapping, so -32768 is not
// produced, and NaN becomes silence. 0.99999 is still in range and truncates from 32766.67 to
// 32766.
TEST(AudioTest, OutOfRangeSamplesSaturate) {
  struct Case {
    float sample;
    std::int16_t pcm;
  };
  const Case cases[] = {
      {std::nanf(""), 0},  {1.0f, 32767},   {-1.0f, -32767}, {1.5f, 32767},       {-2.0f, -32767},
      {1.0001f, 32767},    {-1.0001f, -32767}, {1e12f, 32767}, {-1e12f, -32767},  {0.99999f, 32766},
  };
  for (const Case& c : cases) {
    const std::string pcm = GameUtils::GetClipByte({c.sample});
    ASSERT_EQ(pcm.size(), 2u);
    // The low byte comes first. Going through uint8_t stops a negative char from spreading its
    // sign into the high byte: 0x01, 0x80 gives 0x8001, which is -32767.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[0]) | (static_cast<std::uint8_t>(pcm[1]) << 8));
    EXPECT_EQ(value, c.pcm) << c.sample;
  }
  // The WAV writer stores the same values.
  const std::string wav = GameUtils::GetWav({-2.0f, 2.0f}, 8000, 8000);
  // The sample data starts at byte 44, after the WAV header.
  EXPECT_EQ(wav.substr(44), GameUtils::GetClipByte({-1.0f, 1.0f}));
}

}  // namespace
