// torvo-player running a game whose every callback raises a Lua error
// (tests/fixtures/guard/scripts/lua/Launch.lua): each error is logged once with its traceback,
// the frames go on, and the game ends the run itself with exit code 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.h"
#include "test_world.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Text(const fs::path& p) { return torvo::files::ReadText(p).value_or(""); }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The value of one line of the closing summary ("  label<padded to 22> value").
std::string SummaryLine(const std::string& output, const std::string& label) {
  const std::string key = "\n  " + label + std::string(22 - label.size(), ' ') + " ";
  const auto at = output.find(key);
  if (at == std::string::npos) return "";
  const auto start = at + key.size();
  return output.substr(start, output.find('\n', start) - start);
}

TEST(CallbackGuardTest, NoLuaErrorInACallbackEndsThePlayer) {
  torvo::testing::TempDir dir;
  const fs::path project = torvo::testing::SourceDir() / "tests/fixtures/guard/project.json";
  const std::string pack = std::string("'") + TORVO_PACK_BINARY + "' build '" + project.string() + "' --out '" +
                           (dir.path() / "package").string() + "' >'" + (dir.path() / "pack.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0) << Text(dir.path() / "pack.log");

  // The game port is known once the server runs; the server reads its configuration per request.
  const fs::path config = dir.path() / "server-config.json";
  ASSERT_TRUE(torvo::files::WriteFileAtomic(config, std::string_view("{}")));
  ChildProcess server({TORVO_DEVSERVER_BINARY, "--http-port", "0", "--game-port", "0", "--server-config",
                       config.string(), "--resources", (dir.path() / "package/server").string()});
  ASSERT_TRUE(server.started());
  int http_port = 0, game_port = 0;
  for (std::string line; (http_port == 0 || game_port == 0) && server.ReadLine(&line, 10s);) {
    if (line.starts_with("http 127.0.0.1:")) http_port = std::atoi(line.c_str() + 15);
    if (line.starts_with("game 127.0.0.1:")) game_port = std::atoi(line.c_str() + 15);
  }
  ASSERT_GT(http_port, 0);
  ASSERT_GT(game_port, 0);
  ASSERT_TRUE(torvo::files::WriteFileAtomic(
      config, R"({"ResVersion":"1000009","ClientVersion":"1","Resource":"${HTTP}","flags":"0",)"
              R"("GameIp":"127.0.0.1","GamePort":")" + std::to_string(game_port) + "\"}"));

  const fs::path log = dir.path() / "player.log";
  // The frame cap only bounds a broken run: the game quits by itself once every callback failed.
  ChildProcess player({TORVO_PLAYER_BINARY, "--package", (dir.path() / "package/builtin").string(), "--persistent",
                       (dir.path() / "persistent").string(), "--headless", "--uncapped", "--frames", "100000",
                       "--config-server", "http://127.0.0.1:" + std::to_string(http_port), "--log", log.string()},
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
