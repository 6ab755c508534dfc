// torvo-player drawing a scene file: the demo's test scene rendered headless on the GPU and
// written as PNG frames, a scripted drag on the demo's slider scene, and the exit a faulty scene
// or input file gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct PlayerRun {
  int code = -1;
  std::string output;
  std::string errors;
};

PlayerRun Player(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> argv = {TORVO_PLAYER_BINARY, "--headless", "--persistent", (dir / "persistent").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  PlayerRun run;
  ChildProcess child(argv, (dir / "stderr.txt").string());
  EXPECT_TRUE(child.started());
  run.code = child.Finish(&run.output, 120s);
  run.errors = torvo::files::ReadText(dir / "stderr.txt").value_or("");
  return run;
}

std::shared_ptr<torvo::Texture2D> Frame(const fs::path& path) {
  auto bytes = torvo::files::ReadAll(path);
  if (!bytes) return nullptr;
  auto texture = torvo::Texture2D::Decode(path.filename().string(), *bytes);
  EXPECT_TRUE(texture.ok()) << path << ": " << texture.status();
  return texture.value_or(nullptr);
}

const fs::path kScene = torvo::testing::SourceDir() / "demo/scenes/test-scene.torvo";

TEST(SceneRenderTest, DrawsTheTestSceneIntoPngFrames) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  PlayerRun run = Player({"--uncapped", "--frames", "30", "--scene", kScene.string(), "--screenshot-every", "10",
                    "--screenshots", shots.string()},
                   dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("8 objects"), std::string::npos) << run.output;

  std::vector<std::shared_ptr<torvo::Texture2D>> frames;
  for (const char* name : {"frame-000010.png", "frame-000020.png", "frame-000030.png"}) {
    frames.push_back(Frame(shots / name));
    ASSERT_TRUE(frames.back()) << name << " was not written";
  }
  const torvo::Texture2D& first = *frames.front();
  ASSERT_EQ(first.width(), 1280);
  ASSERT_EQ(first.height(), 720);

  // The top edge shows the camera's background colour from the file: its fields were applied.
  const torvo::Color sky = first.GetPixel(640, 715);
  EXPECT_NEAR(sky.r, 0.45f, 0.01f);
  EXPECT_NEAR(sky.g, 0.62f, 0.01f);
  EXPECT_NEAR(sky.b, 0.82f, 0.01f);

  // The camera is aimed at the red cube: the middle is lit red in every frame, not the sky.
  for (const auto& frame : frames) {
    const torvo::Color c = frame->GetPixel(640, 360);
    EXPECT_GT(c.r, 0.3f) << frame->name();
    EXPECT_GT(c.r, 3.0f * c.g) << frame->name();
    EXPECT_GT(c.r, 3.0f * c.b) << frame->name();
  }
  // The turning cube makes the frames differ.
  EXPECT_NE(frames[0]->pixels(), frames[1]->pixels());
}

TEST(SceneRenderTest, AFaultyFileStopsWithItsLineAndExitCode2) {
  torvo::testing::TempDir dir;
  const std::string scene = torvo::files::ReadText(kScene).value_or("");
  ASSERT_FALSE(scene.empty());
  fs::copy(kScene.parent_path() / "materials", dir.path() / "materials");
  struct Case {
    const char* what;
    std::string from, to;
    std::string expected;  // after "FILE:"
  };
  const std::vector<Case> cases = {
      {"unknown component type", "\"type\": \"Light\"", "\"type\": \"Lamp\"", "19: unknown component type 'Lamp' on 'Sun'"},
      {"JSON syntax", "\"depth\": 1}}", "\"depth\": 1}", "13: Template.Parse(bad): JSON error"},
      {"missing asset", "materials/blue", "materials/teal",
       "47: field 'material' of MeshRenderer on 'Cubes/Blue': asset 'materials/teal' not found"},
      {"layer out of range", "\"roots\": [", "\"layers\": {\"names\": {\"32\": \"Far\"}}, \"roots\": [",
       "4: \"layers.names\": '32' must be a layer 0..31 with a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = scene;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const fs::path file = dir.path() / "bad.torvo";
    ASSERT_TRUE(torvo::files::WriteFileAtomic(file, text));
    PlayerRun run = Player({"--frames", "1", "--scene", file.string()}, dir.path());
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find(file.string() + ":" + c.expected), std::string::npos) << run.errors;
  }
}

// The demo's slider scene and its input script: the scripted drag fills three quarters of the
// track, seen in the frames before and after it.
TEST(SceneRenderTest, AScriptedDragMovesASlider) {
  torvo::testing::TempDir dir;
  const fs::path scenes = torvo::testing::SourceDir() / "demo/scenes";
  const fs::path shots = dir.path() / "shots";
  PlayerRun run = Player({"--uncapped", "--frames", "28", "--scene", (scenes / "slider.torvo").string(), "--input",
                          (scenes / "slider-drag.input").string(), "--screenshot-every", "4", "--screenshots",
                          shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  // Press, ten moves and the release, all delivered.
  EXPECT_NE(run.output.find("slider-drag.input: 1 step, 12 events delivered\n"), std::string::npos) << run.output;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  auto before = Frame(shots / "frame-000004.png");  // the drag starts in frame 5
  auto after = Frame(shots / "frame-000028.png");
  ASSERT_TRUE(before && after);
  // GetPixel counts rows from the bottom, as screen positions do: row 360 is the track's middle.
  auto fill_at = [](const torvo::Texture2D& frame, int x) {
    const torvo::Color c = frame.GetPixel(x, 360);
    return c.g > 0.7f && c.r < 0.3f;  // the fill's green, not the track's grey
  };
  for (int x : {250, 500, 830}) {
    EXPECT_FALSE(fill_at(*before, x)) << x;
    EXPECT_TRUE(fill_at(*after, x)) << x;
  }
  for (int x : {850, 1030}) EXPECT_FALSE(fill_at(*after, x)) << x;  // beyond 75 % of the track
}

TEST(SceneRenderTest, AFaultyInputFileStopsWithItsLineAndExitCode2) {
  torvo::testing::TempDir dir;
  const fs::path input = dir.path() / "bad.input";
  ASSERT_TRUE(torvo::files::WriteFileAtomic(input, std::string_view("# fine\n5 click 1 2\n6 tap 1 2\n")));
  PlayerRun run = Player({"--frames", "1", "--scene", kScene.string(), "--input", input.string()}, dir.path());
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.errors.find(input.string() + ":3: unknown step 'tap'"), std::string::npos) << run.errors;
  EXPECT_EQ(run.output.find("summary"), std::string::npos) << "nothing ran";
}

/// Pixels of `frame` for which `is` holds.
int CountPixels(const torvo::Texture2D& frame, const std::function<bool(const torvo::Color&)>& is) {
  int n = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) n += is(frame.GetPixel(x, y)) ? 1 : 0;
  return n;
}

// The graphics showcase with its Lua tour: named screenshots at chosen frames, and scenery that
// is there only at the detail levels its components name (a gold pillar from medium on, a cyan
// tower at high only).
TEST(SceneRenderTest, ShowcaseTourSwitchesQualityLevels) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/showcase.torvo";
  // The tour writes 4, 3, 2, 1 at frames 1, 40, 80, 120.
  PlayerRun run = Player({"--uncapped", "--frames", "130", "--scene", scene.string(), "--screenshot-at",
                          "30=high,70=medium,125=lowest", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("73 objects"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  EXPECT_NE(run.output.find("3 in "), std::string::npos) << run.output;
  auto high = Frame(shots / "high.png");
  auto medium = Frame(shots / "medium.png");
  auto lowest = Frame(shots / "lowest.png");
  ASSERT_TRUE(high && medium && lowest);
  // By hue, saturation and value: the post effects (bloom, the sun's shafts, the vignette) lighten
  // and tint the objects at the higher levels, but leave their hue.
  auto hsv = [](const torvo::Color& c) {
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b}), d = hi - lo;
    float h = 0.0f;
    if (d > 0.0f) {
      if (hi == c.r) h = std::fmod((c.g - c.b) / d + 6.0f, 6.0f);
      else if (hi == c.g) h = (c.b - c.r) / d + 2.0f;
      else h = (c.r - c.g) / d + 4.0f;
    }
    return std::array<float, 3>{h / 6.0f, hi > 0.0f ? d / hi : 0.0f, hi};
  };
  auto gold = [&](const torvo::Color& c) {
    const auto [h, s, v] = hsv(c);
    return h > 0.09f && h < 0.17f && s > 0.45f && v > 0.6f;
  };
  auto cyan = [&](const torvo::Color& c) {
    const auto [h, s, v] = hsv(c);
    return h > 0.44f && h < 0.58f && s > 0.2f && v > 0.55f;
  };
  const int gold_high = CountPixels(*high, gold), gold_medium = CountPixels(*medium, gold);
  const int gold_lowest = CountPixels(*lowest, gold);
  const int cyan_high = CountPixels(*high, cyan), cyan_medium = CountPixels(*medium, cyan);
  SCOPED_TRACE("gold pixels " + std::to_string(gold_high) + " / " + std::to_string(gold_medium) + " / " +
               std::to_string(gold_lowest) + ", cyan " + std::to_string(cyan_high) + " / " + std::to_string(cyan_medium));
  ASSERT_GT(gold_lowest, 1000);  // the gold cube stays at every level
  EXPECT_GT(gold_high, 3 * gold_lowest / 2) << "the pillar is drawn at high";
  EXPECT_GT(gold_medium, 3 * gold_lowest / 2) << "the pillar is drawn at medium";
  EXPECT_LT(cyan_medium, 3 * cyan_high / 4) << "the tower is gone at medium";
}

// The widgets scene and its Lua tour: taps through the event system reach the chat line's link
// and the button, and an effect ordered above its camera canvas is drawn over the panel.
TEST(SceneRenderTest, WidgetsTourTapsTheLinkAndTheButtonAndTheGlowShowsInFront) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/widgets.torvo";
  PlayerRun run = Player({"--uncapped", "--frames", "65", "--scene", scene.string(), "--screenshot-at", "50=widgets",
                          "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("widgets: link quest_7, button Buy\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  auto frame = Frame(shots / "widgets.png");
  ASSERT_TRUE(frame);
  // The glow's gold, inside the panel (x 330..950, y 160..560 from the bottom).
  int gold = 0;
  for (int y = 170; y < 550; ++y)
    for (int x = 340; x < 940; ++x) {
      const torvo::Color c = frame->GetPixel(x, y);
      gold += c.r > 0.8f && c.g > 0.6f && c.b < 0.35f;
    }
  EXPECT_GT(gold, 1500);
}

// Screenshot names become file names in the screenshot folder: one that could leave it, or a
// list that is not frames, is refused before the run.
TEST(SceneRenderTest, ScreenshotListsThatAreNotFramesAndNamesAreRefused) {
  torvo::testing::TempDir dir;
  for (const char* list : {"5=../escape", "5=a/b", "0=zero", "x", "5,", "5="}) {
    SCOPED_TRACE(list);
    PlayerRun run = Player({"--frames", "1", "--scene", kScene.string(), "--screenshot-at", list, "--screenshots",
                            (dir.path() / "shots").string()},
                           dir.path());
    EXPECT_EQ(run.code, 2);
    EXPECT_NE((run.output + run.errors).find("--screenshot-at: needs"), std::string::npos) << run.output << run.errors;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape.png"));
}

// --screenshot-size writes small pictures of the whole screen; a size that is no picture is
// refused before the run.
TEST(SceneRenderTest, ScreenshotsAreWrittenAtTheSizeAsked) {
  torvo::testing::TempDir dir;
  for (const char* size : {"0x90", "160x", "x90", "160*90", "16385x90", "-160x90"}) {
    SCOPED_TRACE(size);
    PlayerRun run = Player({"--frames", "1", "--scene", kScene.string(), "--screenshot-size", size, "--screenshots",
                            (dir.path() / "shots").string()},
                           dir.path());
    EXPECT_EQ(run.code, 2);
    EXPECT_NE((run.output + run.errors).find("--screenshot-size: needs WxH"), std::string::npos) << run.output << run.errors;
  }
  const fs::path shots = dir.path() / "shots";
  PlayerRun run = Player({"--frames", "2", "--scene", kScene.string(), "--screenshot-at", "2=small", "--screenshot-size",
                          "160x90", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  auto small = Frame(shots / "small.png");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 160);
  EXPECT_EQ(small->height(), 90);
  // The whole screen, not a corner of it: the red cube in the middle, the sky along the top.
  const torvo::Color middle = small->GetPixel(80, 45), top = small->GetPixel(80, 88);
  EXPECT_GT(middle.r, 3.0f * middle.b);
  EXPECT_NEAR(top.b, 0.82f, 0.03f);
}

// The physics scene: the crate stands whole in the middle of the frame until its script moves
// the trigger against it at frame 60; by frame 240 its pieces lie scattered and the floor shows
// where it stood. Paced frames (no --uncapped): at least four seconds of simulation pass.
TEST(SceneRenderTest, PhysicsSceneBreaksTheCrateAndScattersItsPieces) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/physics.torvo";
  PlayerRun run = Player({"--frames", "240", "--scene", scene.string(), "--screenshot-at", "50=whole,240=scattered",
                          "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("18 objects"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  auto whole = Frame(shots / "whole.png");
  auto scattered = Frame(shots / "scattered.png");
  ASSERT_TRUE(whole && scattered);
  // The crate's place on screen (rows from the bottom), and the crate's yellow, lit or shaded.
  auto crate_share = [](const torvo::Texture2D& frame) {
    int yellow = 0, all = 0;
    for (int y = 270; y < 415; ++y)
      for (int x = 580; x < 700; ++x) {
        const torvo::Color c = frame.GetPixel(x, y);
        yellow += c.r > 0.6f && c.g > 0.45f && c.b < 0.3f ? 1 : 0;
        ++all;
      }
    return static_cast<float>(yellow) / static_cast<float>(all);
  };
  const float before = crate_share(*whole), after = crate_share(*scattered);
  EXPECT_GT(before, 0.9f) << "the crate stands whole";
  EXPECT_LT(after, 0.3f) << "the floor shows where the crate stood";
  // The pieces are still in view, spread over the floor: yellow elsewhere in the frame.
  auto yellow = [](const torvo::Color& c) { return c.r > 0.6f && c.g > 0.45f && c.b < 0.3f; };
  EXPECT_GT(CountPixels(*scattered, yellow), 2000);
}

// The effects scene on a fixed step of 1/60 s: the demo's figure swings its sword with the trail
// on from 0.1 s to 0.63 s of its clip, re-sampled from the animation, then fading for 0.25 s;
// the fire (particles with a flip-book texture) and the flip-book quad burn throughout. Frames
// 20 and 30 are the raise and the slash, 40 the fade, 60 the arm at rest with the trail gone.
TEST(SceneRenderTest, TheEffectsSceneShowsTheFiguresTrailFireAndAFlipBookThatChange) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  PlayerRun run = Player({"--fixed-step", "--frames", "60", "--scene",
                          (torvo::testing::SourceDir() / "demo/scenes/effects.torvo").string(), "--screenshot-at",
                          "20,30,40,60", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("0 errors, 0 warnings"), std::string::npos) << run.output;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  std::vector<std::shared_ptr<torvo::Texture2D>> frames;
  for (const char* name : {"frame-20.png", "frame-30.png", "frame-40.png", "frame-60.png"}) {
    frames.push_back(Frame(shots / name));
    ASSERT_TRUE(frames.back()) << name << " was not written";
  }
  struct Box {
    const char* what;
    int x0, y0, x1, y1;  // pixels from the bottom left
    int lit_at_least;    // warm pixels in each of the first three frames
    bool lit_at_rest;    // still burning in the last frame
  };
  // Above the figure's head, where the sword swings; the fire on the ground to its left; the
  // flip-book hanging to its right.
  for (const Box& box : {Box{"trail", 540, 480, 760, 600, 3000, false}, Box{"fire", 400, 300, 500, 440, 1000, true},
                         Box{"flip-book", 770, 380, 880, 470, 100, true}}) {
    SCOPED_TRACE(box.what);
    auto lit = [&](const torvo::Texture2D& f) {
      int n = 0;
      for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
          if (const torvo::Color c = f.GetPixel(x, y); c.r > 0.5f && c.r > c.b + 0.15f) ++n;  // warm light
      return n;
    };
    auto changed = [&](const torvo::Texture2D& a, const torvo::Texture2D& b) {
      int n = 0;
      for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
          const torvo::Color p = a.GetPixel(x, y), q = b.GetPixel(x, y);
          if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f) ++n;
        }
      return n;
    };
    for (int i = 0; i < 3; ++i) EXPECT_GT(lit(*frames[i]), box.lit_at_least) << frames[i]->name();
    if (box.lit_at_rest) EXPECT_GT(lit(*frames[3]), box.lit_at_least);
    else EXPECT_LT(lit(*frames[3]), 20) << "the faded trail is gone";
    EXPECT_GT(changed(*frames[0], *frames[1]), 1000);
    EXPECT_GT(changed(*frames[1], *frames[2]), 1000);
  }
}

// The demo's lake: the red figure on the far shore mirrored in the water and the sky in it above
// the surface; below it the scene in the under-water fog, with caustics moving on the lake bed.
/// Under water: pixels (every fourth row and column) in the water's blue-green (above water a
/// few percent: the sky is too red for it, the grass too little blue), and the spread of green
/// along a row of the lake bed (the caustic lines).
struct UnderWaterLook {
  int teal = 0, sampled = 0;
  float caustic_spread = 0.0f;
};
UnderWaterLook LookUnderWater(const torvo::Texture2D& frame) {
  UnderWaterLook look;
  for (int y = 0; y < frame.height(); y += 4)
    for (int x = 0; x < frame.width(); x += 4) {
      const torvo::Color c = frame.GetPixel(x, y);
      look.teal += c.r < 0.45f && c.g > c.r + 0.08f && c.b > c.r + 0.02f;  // not the sky, nor the grass
      ++look.sampled;
    }
  float darkest = 1.0f, brightest = 0.0f;
  for (int x = 0; x < frame.width(); ++x) {
    const float g = frame.GetPixel(x, frame.height() / 6).g;
    darkest = std::min(darkest, g);
    brightest = std::max(brightest, g);
  }
  look.caustic_spread = brightest - darkest;
  return look;
}

TEST(SceneRenderTest, TheLakeReflectsAndShowsFogAndCausticsBelowTheSurface) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/water.torvo";
  // The tour dives at frame 40.
  PlayerRun run = Player({"--uncapped", "--frames", "56", "--scene", scene.string(), "--screenshot-at",
                          "30=above,50=below,55=below-later", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  auto above = Frame(shots / "above.png");
  auto below = Frame(shots / "below.png");
  auto later = Frame(shots / "below-later.png");
  ASSERT_TRUE(above && below && later);
  const int w = above->width(), h = above->height();

  // Above: the figure is the red block in the upper half; its image lies below the shore line in
  // the same columns, and the water further down shows the sky's blue.
  auto red = [](const torvo::Color& c) { return c.r > 0.55f && c.r > c.g + 0.25f && c.r > c.b + 0.25f; };
  auto reddish = [](const torvo::Color& c) { return c.r > c.g + 0.12f && c.r > c.b + 0.12f; };
  int left = w, right = -1, lowest = h;
  for (int y = h / 2; y < h; ++y)
    for (int x = 0; x < w / 2; ++x)
      if (red(above->GetPixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        lowest = std::min(lowest, y);
      }
  ASSERT_GT(right - left, 20) << "the figure is in view";
  int mirrored = 0, sky = 0;
  for (int y = 0; y < lowest - 20; ++y)
    for (int x = left; x <= right; ++x) mirrored += reddish(above->GetPixel(x, y));
  for (int y = h / 4; y < lowest - 20; ++y)
    for (int x = 0; x < w; ++x) {
      const torvo::Color c = above->GetPixel(x, y);
      sky += c.b > c.r + 0.08f && c.b > 0.45f;
    }
  EXPECT_GT(mirrored, 1000) << "the figure's image in the water";
  EXPECT_GT(sky, 5000) << "the sky in the water";

  // Below: the picture in the water's blue-green; on the lake bed (the lower third) bright
  // caustic lines that move between two frames.
  const UnderWaterLook look = LookUnderWater(*below);
  EXPECT_GT(look.teal, look.sampled / 2) << "the under-water fog's colour";
  EXPECT_GT(look.caustic_spread, 0.12f) << "caustic lines across the lake bed";
  EXPECT_NE(below->pixels(), later->pixels()) << "the caustics move";
}

// The showcase's lake after the tour: the tour dives below its surface at frame 205.
TEST(SceneRenderTest, ShowcaseLakeShowsFogAndCausticsFromBelow) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/showcase.torvo";
  PlayerRun run = Player({"--uncapped", "--frames", "210", "--scene", scene.string(), "--screenshot-at", "210=under",
                          "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  auto under = Frame(shots / "under.png");
  ASSERT_TRUE(under);
  const UnderWaterLook look = LookUnderWater(*under);
  EXPECT_GT(look.teal, look.sampled / 2) << "the under-water fog's colour";
  EXPECT_GT(look.caustic_spread, 0.12f) << "caustic lines across the lake bed";
}

// The characters scene and its tour: the wall between the camera and the figure is opaque at the
// start, faded with the figure showing through it after its fade time, and opaque again once the
// camera has walked round it; the figure's projected shadow darkens the ground.
TEST(SceneRenderTest, TheCharactersSceneFadesTheWallAndProjectsTheFiguresShadow) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/characters.torvo";
  PlayerRun run = Player({"--fixed-step", "--frames", "240", "--scene", scene.string(), "--screenshot-at",
                          "2=blocked,100=through,240=after", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("characters: frame 100, wall alpha 0.20\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("characters: frame 240, wall alpha 1.00\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  auto blocked = Frame(shots / "blocked.png"), through = Frame(shots / "through.png"), after = Frame(shots / "after.png");
  ASSERT_TRUE(blocked && through && after);
  // The figure's back, in the middle of the view behind the wall (rows count from the bottom).
  const torvo::Color wall = blocked->GetPixel(640, 420), figure = through->GetPixel(640, 420);
  EXPECT_GT(wall.r, 2.0f * wall.b) << "the brick-red wall hides the figure";
  EXPECT_GT(figure.b, 1.5f * figure.r) << "the blue figure through the faded wall";
  // From the side the wall stands left of the figure, opaque: brick red, no sky or sand through it.
  const torvo::Color side = after->GetPixel(400, 380);
  EXPECT_NEAR(side.r, wall.r, 0.06f);
  EXPECT_GT(side.r, 2.5f * side.b);
  // The shadow on the ground round the figure's feet: the sand's hue with much less light, where
  // the ground is lit elsewhere.
  auto shadow_pixels = [](const torvo::Texture2D& frame, const torvo::Color& lit) {
    int n = 0;
    for (int y = 120; y < 300; ++y)
      for (int x = 300; x < 1000; ++x) {
        const torvo::Color c = frame.GetPixel(x, y);
        n += c.r < 0.65f * lit.r && c.r > 0.2f * lit.r && c.g > 0.75f * c.r && c.b < c.r;
      }
    return n;
  };
  const torvo::Color lit = after->GetPixel(900, 150);
  EXPECT_GT(lit.r, 0.6f);
  EXPECT_GT(shadow_pixels(*after, lit), 1500);
  EXPECT_GT(shadow_pixels(*through, lit), 1500);
}

// The showcase's still view after its tour, one picture per quality level with game time
// stopped: each step down the quality table changes the parts of the picture whose columns
// change and leaves the others as they were. Regions are pixels from the bottom-left corner.
TEST(SceneRenderTest, ShowcaseStillViewDiffersWhereTheQualityTableDoes) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/showcase.torvo";
  // The tour holds each level ten frames from frame 250 on (4, 3, 2, 1) and ends the run itself; a
  // fixed step makes the frames the same on any machine.
  PlayerRun run = Player({"--fixed-step", "--scene", scene.string(), "--screenshot-at",
                          "258=high,268=medium,278=low,288=lowest", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("showcase: the tour is over\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("frames                 300\n"), std::string::npos) << run.output;
  // The fence posts (x = -13, -11, ..., 13 at z = 19) go beyond 29.5 units: at the left end of the
  // arc posts 13 and 14 are 29.6 and 30.7 away, at its right end posts 1 and 2 are, and from the
  // still view (0.5, 5.5, -9.5) only the middle six lie within (29.4 for post 5, 29.6 for post 11).
  for (const char* line : {"frame 2, fence posts shown 1 2 3 4 5 6 7 8 9 10 11 12\n",
                           "frame 200, fence posts shown 3 4 5 6 7 8 9 10 11 12 13 14\n",
                           "frame 252, fence posts shown 5 6 7 8 9 10\n"})
    EXPECT_NE(run.output.find(std::string("showcase: ") + line), std::string::npos) << line << run.output;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output << run.errors;
  const std::shared_ptr<torvo::Texture2D> views[] = {Frame(shots / "high.png"), Frame(shots / "medium.png"),
                                                     Frame(shots / "low.png"), Frame(shots / "lowest.png")};
  for (const auto& view : views) ASSERT_TRUE(view);

  // Share of the box's pixels whose colour moved by more than 8 of 255 in any channel.
  auto changed = [](const torvo::Texture2D& a, const torvo::Texture2D& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const torvo::Color p = a.GetPixel(x, y), q = b.GetPixel(x, y);
        n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 8.0f / 255.0f ? 1 : 0;
      }
    return static_cast<float>(n) / static_cast<float>((x1 - x0) * (y1 - y0));
  };
  // kAny: the region's own column holds, but the post effects over the whole picture change.
  enum Expect { kSame, kDiffers, kAny };
  struct Probe {
    const char* what;
    int x0, y0, x1, y1;
    Expect steps[3];  // high -> medium, medium -> low, low -> lowest
  };
  const Probe probes[] = {
      {"the sky: post effects alone (highest, high, low, low)", 0, 660, 900, 720, {kDiffers, kDiffers, kSame}},
      {"the UI panel: its own camera, which no level touches", 930, 560, 1240, 710, {kSame, kSame, kSame}},
      {"the near lake: the vignette from medium up; water and shaders stay, the glow does not reach",
       120, 180, 360, 290, {kSame, kDiffers, kSame}},
      {"the lake's far rim: water (high, high, high, low) draws its foam", 40, 320, 480, 360, {kAny, kAny, kDiffers}},
      {"the pearl: shaders (high, high, medium, low), a rim light at high, a highlight from medium",
       680, 395, 785, 495, {kAny, kDiffers, kDiffers}},
      {"the violet sphere: the same shaders", 515, 390, 575, 440, {kAny, kDiffers, kDiffers}},
      {"the meadow's grass: vegetation (high, high, high, low)", 480, 520, 580, 560, {kAny, kAny, kDiffers}},
  };

  const char* steps[] = {"high -> medium", "medium -> low", "low -> lowest"};
  for (const Probe& p : probes)
    for (int i = 0; i < 3; ++i) {
      const float share = changed(*views[i], *views[i + 1], p.x0, p.y0, p.x1, p.y1);
      SCOPED_TRACE(std::string(steps[i]) + ", " + p.what + ": " + std::to_string(100.0f * share) + " % changed");
      if (p.steps[i] == kSame) {
        EXPECT_LT(share, 0.005f);
      } else if (p.steps[i] == kDiffers) {
        EXPECT_GT(share, 0.05f);
      }
    }
}

}  // namespace

namespace figure_scene {

// Pixels of `frame` in the box (from the bottom-left corner) that are not the scene's sky.
int NotSky(const torvo::Texture2D& frame, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const torvo::Color c = frame.GetPixel(x, y);
      n += std::abs(c.r - 0.45f) + std::abs(c.g - 0.62f) + std::abs(c.b - 0.82f) > 0.1f ? 1 : 0;
    }
  return n;
}

// The demo's imported figure swinging its sword, recorded on a fixed step of 1/60 s: frame 1 is
// the rest pose, frame 22 (0.35 s) has the sword arm raised above the head, frame 37 (0.6 s) has
// it brought down again in front of the body.
TEST(SceneRenderTest, TheFigureSwingsItsSwordFrameByFrame) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/figure.torvo";
  PlayerRun run = Player({"--fixed-step", "--frames", "40", "--scene", scene.string(), "--screenshot-at",
                          "1=rest,22=raised,37=slash", "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("0 errors, 0 warnings"), std::string::npos) << run.output << run.errors;
  auto rest = Frame(shots / "rest.png"), raised = Frame(shots / "raised.png"), slash = Frame(shots / "slash.png");
  ASSERT_TRUE(rest && raised && slash);
  // Above the head and left of it, where only the raised arm and sword reach.
  const int above_rest = NotSky(*rest, 440, 560, 640, 719), above_raised = NotSky(*raised, 440, 560, 640, 719);
  const int above_slash = NotSky(*slash, 440, 560, 640, 719);
  SCOPED_TRACE("above the head: " + std::to_string(above_rest) + " / " + std::to_string(above_raised) + " / " +
               std::to_string(above_slash));
  EXPECT_EQ(above_rest, 0);
  EXPECT_GT(above_raised, 2000);
  EXPECT_LT(above_slash, above_raised / 2);
  EXPECT_NE(NotSky(*slash, 0, 0, 1279, 719), NotSky(*rest, 0, 0, 1279, 719));
}

}  // namespace figure_scene

namespace vegetation_scene {

// Pixels in the box [x0, x1) x [y0, y1) (from the bottom-left corner) for which `is` holds.
int Count(const torvo::Texture2D& frame, int x0, int y0, int x1, int y1, const std::function<bool(const torvo::Color&)>& is) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(frame.GetPixel(x, y)) ? 1 : 0;
  return n;
}

// The valley with its combined grass, wind and height fog, at the two ends of the wind's swing
// (sin(3t) is +1 at frame 32 and -1 at frame 95 of 60 per second): the blades on the slopes move
// while the sky does not, and the mist fills the valley floor but not the slopes above it.
TEST(SceneRenderTest, ValleyGrassSwaysAndTheFogLiesLow) {
  torvo::testing::TempDir dir;
  const fs::path shots = dir.path() / "shots";
  const fs::path scene = torvo::testing::SourceDir() / "demo/scenes/vegetation.torvo";
  PlayerRun run = Player({"--fixed-step", "--frames", "95", "--scene", scene.string(), "--screenshot-at", "32=gust,95=lull",
                          "--screenshots", shots.string()},
                         dir.path());
  ASSERT_EQ(run.code, 0) << run.output << run.errors;
  if (run.output.find("gles3-egl") == std::string::npos)
    GTEST_SKIP() << "EGL/GLES 3 unavailable here, the player only recorded: " << run.errors;
  EXPECT_NE(run.output.find("0 errors, 0 warnings"), std::string::npos) << run.output << run.errors;
  EXPECT_NE(run.output.find("vegetation: painted grass combined"), std::string::npos) << run.output;
  auto gust = Frame(shots / "gust.png"), lull = Frame(shots / "lull.png");
  ASSERT_TRUE(gust && lull);
  const int w = gust->width(), h = gust->height();

  auto differs = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const torvo::Color a = gust->GetPixel(x, y), b = lull->GetPixel(x, y);
        n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.15f ? 1 : 0;
      }
    return n;
  };
  // The left slope's grass, and the sky above the valley.
  const int grass = differs(0, h * 35 / 100, w / 3, h * 70 / 100), sky = differs(w / 3, h * 75 / 100, w * 2 / 3, h);
  SCOPED_TRACE("changed pixels: grass " + std::to_string(grass) + ", sky " + std::to_string(sky));
  EXPECT_GT(grass, 3000) << "the blades sway between the two frames";
  EXPECT_EQ(sky, 0);

  const torvo::Color mist(0.86f, 0.88f, 0.9f, 1.0f);
  auto misty = [&](const torvo::Color& c) {
    return std::abs(c.r - mist.r) + std::abs(c.g - mist.g) + std::abs(c.b - mist.b) < 0.2f;
  };
  const int floor_box = (w * 3 / 10) * (h / 4);
  const int floor = Count(*gust, w * 35 / 100, 0, w * 65 / 100, h / 4, misty);
  const int slopes = Count(*gust, 0, h * 45 / 100, w * 3 / 10, h * 70 / 100, misty);
  SCOPED_TRACE("misty pixels: floor " + std::to_string(floor) + ", slopes " + std::to_string(slopes));
  EXPECT_GT(floor, floor_box * 9 / 10) << "the fog fills the valley floor";
  EXPECT_LT(slopes, (w * 3 / 10) * (h / 4) / 20) << "and leaves the slopes clear";
}

}  // namespace vegetation_scene
