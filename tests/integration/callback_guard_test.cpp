// torvo-player running a game whose every callback raises a Lua error
// (tests/fixtures/guard/scripts/lua/Launch.lua): each error is logged once with its traceback,
// the frames go on, and the game ends the run itself with exit code 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.h"
#include "test_world.h"
#include "tool_run.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace torvo::testing;

TEST(CallbackGuardTest, NoLuaErrorInACallbackEndsThePlayer) {
  torvo::testing::TempDir dir;
  const fs::path project = torvo::testing::SourceDir() / "tests/fixtures/guard/project.json";
  ASSERT_TRUE(Pack(project, dir.path() / "package", dir.path() / "pack.log")) << Text(dir.path() / "pack.log");

  DevServer server(dir.path(), {"--resources", (dir.path() / "package/server").string()}, PlainServerConfig);
  ASSERT_TRUE(server.started());

  const fs::path log = dir.path() / "player.log";
  // The frame cap only bounds a broken run: the game quits by itself once every callback failed.
  ChildProcess player({TORVO_PLAYER_BINARY, "--package", (dir.path() / "package/builtin").string(), "--persistent",
                       (dir.path() / "persistent").string(), "--headless", "--uncapped", "--frames", "100000",
                       "--config-server", server.address(), "--log", log.string()},
                      (dir.path() / "player.err").string());
  std::string output;
  const int code = player.Finish(&output, 120s);
  const std::string lines = Text(log);
  ASSERT_EQ(code, 0) << output << Text(dir.path() / "player.err");
  EXPECT_EQ(SummaryLine(output, "failed"), "bundle button event late message timer update web") << output << lines;
  EXPECT_NE(SummaryLine(output, "frames"), "100000") << "the game did not get to quit: " << output;
  for (const char* what : {"timer", "button", "bundle", "web", "event", "message", "update", "late"}) {
    SCOPED_TRACE(what);
    const std::string error = std::string(what) + " failed on purpose";
    EXPECT_EQ(Count(lines, error), 1u) << lines;
    EXPECT_NE(lines.find(error + "\nstack traceback:\n"), std::string::npos) << lines;
  }
}

}  // namespace
