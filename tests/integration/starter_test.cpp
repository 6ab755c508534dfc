// A new user's first hour: torvo-pack init writes a project that packs and runs as it is, and
// torvo-player --scripts shows the screen its Launch module builds and answers a click on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "test_world.h"
#include "tool_run.h"
#include "torvo/assets/texture.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace torvo::testing;

// Runs a tool; its standard output, then what it wrote to stderr, go to `output`.
int Tool(const std::vector<std::string>& argv, std::string* output) {
  TempDir dir;
  ChildProcess child(argv, (dir / "stderr").string());
  const int code = child.Finish(output, 60s);
  *output += Text(dir / "stderr");
  return code;
}

// Pixels of the box (x, y from the bottom left, w, h) for which `is` holds.
int CountIn(const torvo::Texture2D& frame, int x0, int y0, int w, int h, bool (*is)(const torvo::Color&)) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += is(frame.GetPixel(x, y)) ? 1 : 0;
  return n;
}

TEST(StarterTest, InitPacksAndRunsWithItsOwnScreen) {
  TempDir dir;
  const fs::path game = dir.path() / "game";
  std::string output;
  ASSERT_EQ(Tool({TORVO_PACK_BINARY, "init", game.string()}, &output), 0) << output;
  for (const char* file : {"project.json", "README.md", "scripts/lua/Launch.lua", "builtin/Loading1.png",
                           "builtin/AppConfig", "resources/CSWindow/Prefabs/HotFixView.prefab",
                           "server/server-config.json", "version-signing.pem"})
    EXPECT_TRUE(fs::is_regular_file(game / file)) << file;
  // Keys of its own: a second project gets others, and nothing is written over the first.
  const std::string project = Text(game / "project.json");
  EXPECT_EQ(project.find("${"), std::string::npos) << project;
  ASSERT_EQ(Tool({TORVO_PACK_BINARY, "init", (dir.path() / "other").string()}, &output), 0) << output;
  EXPECT_NE(Text(dir.path() / "other/project.json"), project);
  EXPECT_EQ(Tool({TORVO_PACK_BINARY, "init", game.string()}, &output), 1);
  EXPECT_NE(output.find("is not an empty folder"), std::string::npos) << output;
  EXPECT_EQ(Text(game / "project.json"), project);

  ASSERT_TRUE(Pack(game / "project.json", game / "out", dir.path() / "pack.log")) << Text(dir.path() / "pack.log");
  EXPECT_EQ(Text(dir.path() / "pack.log").find("warning"), std::string::npos) << Text(dir.path() / "pack.log");
  const std::string config = Text(game / "server/server-config.json");
  DevServer server(dir.path(),
                   {"--resources", (game / "out/server").string(), "--keys",
                    (game / "out/builtin/package-settings.json").string()},
                   [&](int) { return config; });
  ASSERT_TRUE(server.started());
  // The button is 260 x 80 at 40 pixels below the centre of 1280 x 720: a click in its middle.
  ASSERT_TRUE(torvo::files::WriteFileAtomic(dir.path() / "click.input", std::string_view("60 click 640 320\n")));
  ChildProcess player({TORVO_PLAYER_BINARY, "--package", (game / "out/builtin").string(), "--scripts",
                       (game / "scripts/lua").string(), "--persistent", (dir.path() / "persistent").string(),
                       "--headless", "--frames", "90", "--config-server", server.address(), "--input",
                       (dir.path() / "click.input").string(), "--screenshots", (dir.path() / "shots").string(),
                       "--screenshot-at", "90=screen"},
                      (dir.path() / "player.err").string());
  ASSERT_EQ(player.Finish(&output, 120s), 0) << output << Text(dir.path() / "player.err");
  EXPECT_EQ(SummaryLine(output, "lua host"), "scripts started (LaunchStart ran)") << output;
  EXPECT_TRUE(SummaryLine(output, "log").starts_with("0 errors")) << output;
  EXPECT_EQ(SummaryLine(output, "input"), (dir.path() / "click.input").string() + ": 1 step, 2 events delivered")
      << output;
  if (output.find("gles3-egl") == std::string::npos) GTEST_SKIP() << "no GPU device here: the frames were recorded";

  auto bytes = torvo::files::ReadAll(dir.path() / "shots/screen.png");
  ASSERT_TRUE(bytes);
  auto decoded = torvo::Texture2D::Decode("screen.png", *bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  const auto& frame = *decoded;
  auto blue = [](const torvo::Color& c) { return c.b > 0.8f && c.r < 0.3f; };
  auto white = [](const torvo::Color& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
  EXPECT_GT(CountIn(*frame, 520, 290, 240, 60, blue), 240 * 60 / 2);    // the button
  EXPECT_GT(CountIn(*frame, 340, 420, 600, 80, white), 200);            // the title's letters
  EXPECT_EQ(CountIn(*frame, 0, 0, 1280, 200, white), 0);                // the update window is gone
}

}  // namespace
