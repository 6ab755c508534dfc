// A developer's loop: torvo-player --scripts runs the Lua sources of a folder over a packed game,
// reloads a module on the frame after it is saved, keeps the working module when an edit is
// broken, and names file and line when the entry module itself cannot load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "test_world.h"
#include "tool_run.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace torvo::testing;

class DevModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path project = SourceDir() / "tests/fixtures/guard/project.json";
    ASSERT_TRUE(Pack(project, dir_.path() / "package", dir_.path() / "pack.log")) << Text(dir_.path() / "pack.log");
    fs::create_directories(scripts() / "dev");
  }
  fs::path scripts() const { return dir_.path() / "scripts"; }
  void Save(const std::string& rel, const std::string& text) {
    ASSERT_TRUE(torvo::files::WriteFileAtomic(scripts() / rel, std::string_view(text)));
  }
  // The player with its log lines (on stderr) in the same stream as its output, so that a test
  // can wait for either.
  std::vector<std::string> Player(const DevServer& server) const {
    return {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", TORVO_PLAYER_BINARY, "--package", (dir_.path() / "package/builtin").string(), "--scripts",
            scripts().string(), "--persistent", (dir_.path() / "persistent").string(), "--headless", "--uncapped",
            "--frames", "1000000", "--config-server", server.address(), "--log", (dir_.path() / "player.log").string()};
  }
  // Reads the player's output until a line equal to `want` (false when it ends or 60 s pass).
  static bool WaitForLine(ChildProcess& player, const std::string& want) {
    for (std::string line; player.ReadLine(&line, 60s);)
      if (line == want) return true;
    return false;
  }
  // Reads the player's output until a line that holds `want`.
  static bool WaitForText(ChildProcess& player, const std::string& want) {
    for (std::string line; player.ReadLine(&line, 60s);)
      if (line.find(want) != std::string::npos) return true;
    return false;
  }

  TempDir dir_;
};

TEST_F(DevModeTest, ASavedModuleIsReloadedAndABrokenEditKeepsTheOldOne) {
  Save("Launch.lua", R"(
    local ui = require("dev/ui")
    function LaunchStart() print("start " .. ui.Version()) end
    function LaunchUpdate() if quit then Native.Torvo.Application.Quit() end end
    function LaunchLateUpdate() end)");
  Save("dev/ui.lua", "return { Version = function() return 'v1' end }");
  DevServer server(dir_.path(), {"--resources", (dir_.path() / "package/server").string()}, PlainServerConfig);
  ASSERT_TRUE(server.started());
  ChildProcess player(Player(server));
  ASSERT_TRUE(WaitForLine(player, "start v1")) << Text(dir_.path() / "player.log");

  Save("dev/ui.lua", "local M = {}\nfunction M.OnReload() print('reloaded ' .. M.Version()) end\n"
                     "function M.Version() return 'v2' end\nreturn M");
  ASSERT_TRUE(WaitForLine(player, "reloaded v2")) << Text(dir_.path() / "player.log");

  Save("dev/ui.lua", "local M = {}\n\nreturn M.");
  const std::string where = (scripts() / "dev/ui.lua").string() + ":3:";
  ASSERT_TRUE(WaitForText(player, where)) << Text(dir_.path() / "player.log");

  Save("dev/ui.lua", "local M = {}\nfunction M.OnReload() print('reloaded ' .. M.Version()); quit = true end\n"
                     "function M.Version() return 'v3' end\nreturn M");
  ASSERT_TRUE(WaitForLine(player, "reloaded v3")) << Text(dir_.path() / "player.log");
  std::string output;
  EXPECT_EQ(player.Finish(&output, 60s), 0) << output;
  EXPECT_EQ(SummaryLine(output, "result"), "ok") << output;
  const std::string log = Text(dir_.path() / "player.log");
  EXPECT_EQ(Count(log, "reloaded dev/ui from dev/ui.lua"), 2u) << log;
}

TEST_F(DevModeTest, ABrokenEntryModuleStopsWithItsFileAndLine) {
  Save("Launch.lua", "function LaunchStart()\n  print('x'\nend");
  DevServer server(dir_.path(), {"--resources", (dir_.path() / "package/server").string()}, PlainServerConfig);
  ASSERT_TRUE(server.started());
  ChildProcess player(Player(server));
  std::string output;
  EXPECT_EQ(player.Finish(&output, 120s), 1) << output;
  EXPECT_NE(SummaryLine(output, "result").find((scripts() / "Launch.lua").string() + ":3:"), std::string::npos)
      << output;
}

}  // namespace
