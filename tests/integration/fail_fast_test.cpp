// The tools stop early and say why, run as a new user would: torvo-player from relative paths,
// a game that cannot start, a game missing an entry function, a question nobody can tap;
// torvo-devserver on a taken port, with a broken server configuration, and answering 404.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "child_process.h"
#include "test_world.h"
#include "tool_run.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace torvo::testing;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class FailFastTest : public ::testing::Test {
 protected:
  // The guard game packed into dir_/package, with `launch` as its entry module.
  void Pack(const std::string& launch) {
    const fs::path source = torvo::testing::SourceDir() / "tests/fixtures/guard";
    fs::copy(source, dir_.path() / "game", fs::copy_options::recursive);
    ASSERT_TRUE(torvo::files::WriteFileAtomic(dir_.path() / "game/scripts/lua/Launch.lua", std::string_view(launch)));
    ASSERT_TRUE(torvo::testing::Pack(dir_.path() / "game/project.json", package(), dir_.path() / "pack.log"))
        << Text(dir_.path() / "pack.log");
  }
  fs::path package() const { return dir_.path() / "package"; }

  torvo::testing::TempDir dir_;
};

// Relative paths (as a README writes them), no --persistent, a game that prints and has no
// "LaunchLateUpdate": it runs to its own end, says where its data went, keeps its prints in the
// log file, and names the missing function once with a count of the repeats.
TEST_F(FailFastTest, AGameRunFromRelativePathsSaysWhatHappened) {
  ASSERT_NO_FATAL_FAILURE(Pack(R"(
    local frames = 0
    function LaunchStart() print("hello from the game", 42) end
    function LaunchUpdate()
      frames = frames + 1
      if frames == 20 then Native.Torvo.Application.Quit() end
    end)"));
  DevServer server(dir_.path(), {"--resources", (package() / "server").string()}, PlainServerConfig);
  ASSERT_TRUE(server.started());
  const std::string command = "cd " + Quoted(dir_.path()) + " && XDG_DATA_HOME=" + Quoted(dir_.path() / "data") +
                              " exec " + Quoted(TORVO_PLAYER_BINARY) +
                              " --package package/builtin --log player.log --headless --uncapped --frames 100000"
                              " --config-server " + server.address() + " 2>player.err";
  ChildProcess player({"/bin/sh", "-c", command});
  std::string output;
  const int code = player.Finish(&output, 120s);
  const std::string log = Text(dir_.path() / "player.log");
  ASSERT_EQ(code, 0) << output << Text(dir_.path() / "player.err");
  EXPECT_EQ(SummaryLine(output, "result"), "ok") << output;
  EXPECT_NE(SummaryLine(output, "frames"), "100000") << "the game never got to quit: " << output << log;

  // One writable folder per package, below the user's data folder, printed at start.
  const std::string printed = "torvo-player: persistent folder " + (dir_.path() / "data/torvo/package-").string();
  EXPECT_NE(output.find(printed), std::string::npos) << output;
  bool made = false;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "data/torvo"))
    made = made || entry.path().filename().string().starts_with("package-");
  EXPECT_TRUE(made);

  EXPECT_NE(output.find("hello from the game\t42\n"), std::string::npos) << output;
  EXPECT_NE(log.find("[Print] hello from the game\t42\n"), std::string::npos) << log;

  EXPECT_EQ(Count(log, "the Launch module defines no function LaunchLateUpdate"), 1u) << log;
  EXPECT_NE(log.find("defines no function LaunchLateUpdate\n[Error] (the line above came "), std::string::npos) << log;
  EXPECT_EQ(Count(Text(dir_.path() / "player.err"), "defines no function LaunchLateUpdate"), 1u);
}

// A game that cannot get past its start ends the run at once: exit code 1 and "result: failed"
// with the reason, also when --frames asks for many frames.
TEST_F(FailFastTest, AGameThatCannotStartFailsTheRun) {
  struct Case {
    const char* what;
    std::string launch;
    const char* removed;  // a file taken out of the built package (by its name before storage), or ""
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"entry module raises", "error('broken on purpose')", "",
       "failed: the entry module Launch did not load: "},
      {"script bundle missing", "function LaunchUpdate() end function LaunchLateUpdate() end", "script/lua.bytes",
       "failed: the script bundles could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path() / "game");
    fs::remove_all(package());
    ASSERT_NO_FATAL_FAILURE(Pack(c.launch));
    if (*c.removed) {
      ChildProcess name({TORVO_PACK_BINARY, "storage-name", c.removed});
      std::string stored;
      ASSERT_TRUE(name.ReadLine(&stored, 10s));
      ASSERT_TRUE(fs::remove(package() / "builtin" / stored)) << c.removed << " as " << stored;
    }
    DevServer server(dir_.path(), {"--resources", (package() / "server").string()}, PlainServerConfig);
    ASSERT_TRUE(server.started());
    ChildProcess player({TORVO_PLAYER_BINARY, "--package", (package() / "builtin").string(), "--persistent",
                         (dir_.path() / "persistent").string(), "--headless", "--uncapped", "--frames", "100000",
                         "--config-server", server.address()},
                        (dir_.path() / "player.err").string());
    std::string output;
    const int code = player.Finish(&output, 120s);
    EXPECT_EQ(code, 1) << output << Text(dir_.path() / "player.err");
    EXPECT_TRUE(SummaryLine(output, "result").starts_with(c.reason)) << output;
    EXPECT_NE(SummaryLine(output, "frames"), "100000") << output;
  }
}

// Headless nothing taps: a tip that waits for a button is printed once, with what answers it.
TEST_F(FailFastTest, AHeadlessQuestionSaysWhatWouldAnswerIt) {
  ASSERT_NO_FATAL_FAILURE(Pack(R"(
    local frames = 0
    function LaunchStart()
      Native.HotFixWindow.ShowTipsTwoKey("Download 3 MB now?", function(yes) end, false)
    end
    function LaunchUpdate()
      frames = frames + 1
      if frames == 20 then Native.Torvo.Application.Quit() end
    end
    function LaunchLateUpdate() end)"));
  DevServer server(dir_.path(), {"--resources", (package() / "server").string()}, PlainServerConfig);
  ASSERT_TRUE(server.started());
  ChildProcess player({TORVO_PLAYER_BINARY, "--package", (package() / "builtin").string(), "--persistent",
                       (dir_.path() / "persistent").string(), "--headless", "--uncapped", "--frames", "100000",
                       "--config-server", server.address()},
                      (dir_.path() / "player.err").string());
  std::string output;
  ASSERT_EQ(player.Finish(&output, 120s), 0) << output << Text(dir_.path() / "player.err");
  EXPECT_EQ(Count("\n" + output, "\n  ? Download 3 MB now?\n    waiting for a tap"), 1u) << output;
  EXPECT_NE(output.find("--input FILE clicks it"), std::string::npos) << output;
  EXPECT_NE(output.find("IsHotfixNow"), std::string::npos) << output;
}

TEST_F(FailFastTest, TheDevserverRefusesATakenPortAndABrokenConfiguration) {
  ChildProcess first({TORVO_DEVSERVER_BINARY, "--http-port", "0"});
  std::string line;
  ASSERT_TRUE(first.ReadLine(&line, 10s));
  ASSERT_TRUE(line.starts_with("http 127.0.0.1:")) << line;
  const std::string port = line.substr(15);

  const fs::path not_json = dir_.path() / "not-json.json";
  ASSERT_TRUE(torvo::files::WriteFileAtomic(not_json, std::string_view("{\"ResVersion\": ")));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"port in use", {"--http-port", port}, "cannot bind 127.0.0.1:"},
      {"no such configuration", {"--http-port", "0", "--server-config", (dir_.path() / "none.json").string()},
       "--server-config: cannot read "},
      {"configuration not JSON", {"--http-port", "0", "--server-config", not_json.string()}, "is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{TORVO_DEVSERVER_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const fs::path err = dir_.path() / "second.err";
    ChildProcess second(argv, err.string());
    std::string output;
    EXPECT_EQ(second.Finish(&output, 10s), 1) << output;
    EXPECT_NE(Text(err).find(c.says), std::string::npos) << Text(err);
  }
}

TEST_F(FailFastTest, TheDevserverSaysWhyARequestGot404) {
  ASSERT_TRUE(torvo::files::CreateFolders(dir_.path() / "root/folder"));
  const fs::path err = dir_.path() / "server.err";
  ChildProcess server({TORVO_DEVSERVER_BINARY, "--http-port", "0", "--resources", (dir_.path() / "root").string()},
                      err.string());
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10s));
  ASSERT_TRUE(line.starts_with("http 127.0.0.1:")) << line;
  httplib::Client client("127.0.0.1", std::atoi(line.c_str() + 15));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/missing.txt", "no file " + (dir_.path() / "root/missing.txt").string()},
      {"/folder", "is a folder"},
      {"/login/getLoginParams?plat_id=1&ditch_id=2", "started without --server-config"},
  };
  for (const auto& [path, says] : cases) {
    SCOPED_TRACE(path);
    auto answer = client.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_NE(answer->body.find(says), std::string::npos) << answer->body;
  }
  server.Terminate(10s);
  EXPECT_NE(Text(err).find("404 GET /missing.txt: no file "), std::string::npos) << Text(err);
}

TEST(ToolVersionTest, EveryToolPrintsItsVersion) {
  for (const char* tool : {TORVO_PLAYER_BINARY, TORVO_PACK_BINARY, TORVO_DEVSERVER_BINARY}) {
    SCOPED_TRACE(tool);
    ChildProcess process({tool, "--version"});
    std::string output;
    EXPECT_EQ(process.Finish(&output, 10s), 0);
    EXPECT_EQ(output, fs::path(tool).filename().string() + " 0.1.0\n");
  }
}

// The demo script's help is its leading comment: no line of the script's code shows in it.
TEST(ToolHelpTest, TheDemoScriptsHelpIsTextOnly) {
  const fs::path script = torvo::testing::SourceDir() / "scripts/demo";
  ChildProcess process({"/bin/bash", script.string(), "--help"});
  std::string output;
  ASSERT_EQ(process.Finish(&output, 10s), 0);
  EXPECT_NE(output.find("--build-dir DIR"), std::string::npos) << output;
  std::set<std::string> code;
  std::istringstream lines(Text(script));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && !line.starts_with("#")) code.insert(line);
  std::istringstream shown(output);
  for (std::string line; std::getline(shown, line);) EXPECT_EQ(code.count(line), 0u) << line;
}

}  // namespace
