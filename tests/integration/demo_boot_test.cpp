// The whole boot as a user runs it: the demo game packed by torvo-pack, served by
// torvo-devserver on free loopback ports, run by torvo-player headless. The first run (unpaced)
// updates 1000009 to 1000010 and plays the demo's script through; the second, on the same
// persistent folder and paced, finds the resources current and is paused and resumed once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "test_world.h"
#include "tool_run.h"
#include "torvo/files/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace torvo::testing;

struct VersionLine {
  std::string md5;
  bool local = false;
};

// "ResVersion,True" then "Name,MD5,Size,Local[,1]" per line.
std::map<std::string, VersionLine> ParseVersion(const std::string& text) {
  std::map<std::string, VersionLine> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    if (f.size() >= 4) out[f[0]] = {f[1], f[3] == "True"};
  }
  return out;
}

// Label to value of the player's closing summary ("  label<padded to 22> value").
std::map<std::string, std::string> Summary(const std::string& output) {
  std::map<std::string, std::string> out;
  auto at = output.find("== torvo-player summary\n");
  if (at == std::string::npos) return out;
  std::istringstream in(output.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.size() > 25) {
    std::string label = line.substr(2, 22);
    label.erase(label.find_last_not_of(' ') + 1);
    out[label] = line.substr(25);
  }
  return out;
}

struct PlayerRun {
  int code = -1;
  std::string output;
  std::string log;
};

class DemoBootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new torvo::testing::TempDir();
    packed_ = Pack(SourceDir() / "demo/project.json", root() / "package", root() / "pack.log");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path root() { return dir_->path(); }
  static fs::path builtin() { return root() / "package/builtin"; }
  static fs::path server() { return root() / "package/server"; }

  void SetUp() override {
    ASSERT_TRUE(packed_) << Text(root() / "pack.log");
    devserver_ = std::make_unique<DevServer>(
        root(), std::vector<std::string>{"--keys", (builtin() / "package-settings.json").string(), "--resources",
                                         server().string()},
        DemoServerConfig);
    ASSERT_TRUE(devserver_->started()) << Text(root() / "server.err");
  }

  /// `while_running` is called once the game's scripts have started.
  PlayerRun Player(const std::string& name, std::vector<std::string> extra = {},
                   const std::function<void(ChildProcess&)>& while_running = {}) {
    const fs::path log = root() / (name + ".log");
    std::vector<std::string> argv{TORVO_PLAYER_BINARY, "--package", builtin().string(), "--persistent",
                                  persistent_.string(), "--headless", "--frames", "200000",
                                  "--config-server", devserver_->address(), "--log",
                                  log.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess player(argv, (root() / (name + ".err")).string());
    if (while_running) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (Text(log).find("[demo] start:") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      while_running(player);
    }
    PlayerRun run;
    run.code = player.Finish(&run.output, 180s);
    run.log = Text(log);
    return run;
  }

  std::set<std::string> PersistentFiles() const {
    std::set<std::string> out;
    for (const auto& name : torvo::files::ListFolder(persistent_)) out.insert(name);
    return out;
  }

  static inline torvo::testing::TempDir* dir_ = nullptr;
  static inline bool packed_ = false;
  fs::path persistent_ = root() / "persistent";
  std::unique_ptr<DevServer> devserver_;
};

TEST_F(DemoBootTest, FirstRunUpdatesAndPlaysSecondRunFindsResourcesCurrent) {
  // What the update has to fetch: the server's files that the built-in copy lacks or differs in.
  fs::path server_version;
  for (const auto& name : torvo::files::ListFolder(server()))
    if (name.ends_with("_1000010")) server_version = server() / name;
  ASSERT_FALSE(server_version.empty());
  const std::string version_name = server_version.filename().string().substr(0, 32);
  const auto wanted = ParseVersion(Text(server_version));
  const auto shipped = ParseVersion(Text(builtin() / version_name));
  std::set<std::string> changed;
  int before_play = 0;
  for (const auto& [name, line] : wanted) {
    auto it = shipped.find(name);
    if (it != shipped.end() && it->second.md5 == line.md5) continue;
    changed.insert(name);
    if (line.local) ++before_play;
  }
  const int background = static_cast<int>(changed.size()) - before_play;
  ASSERT_GT(before_play, 0);
  ASSERT_GT(background, 0);

  PlayerRun first =
      Player("first", {"--uncapped", "--screenshot-every", "50", "--screenshots", (root() / "shots").string()});
  ASSERT_EQ(first.code, 0) << first.output << Text(root() / "first.err");
  auto summary = Summary(first.output);
  EXPECT_EQ(summary["resources"], "built in 1000009, server 1000010");
  // The layer table torvo-pack wrote from demo/project.json, as the player read it back.
  EXPECT_EQ(summary["layers"], "0 Default, 5 UI, 8 Role, 9 Ground; 2 pairs do not collide");
  EXPECT_EQ(summary["downloaded"], std::to_string(before_play) + " files before play, " + std::to_string(background) +
                                       " of " + std::to_string(background) + " in the background; resources complete");
  EXPECT_EQ(summary["lua host"], "scripts started (LaunchStart ran)");
  EXPECT_EQ(summary["scripts"], "resource version 1000010");
  EXPECT_EQ(summary["demo"], "every step done");
  // The game's own screen, tapped through the event system: the link over its characters, then
  // the button.
  EXPECT_EQ(summary["screen"], "link shop_sword, button Buy clicked");
  EXPECT_EQ(summary["result"], "ok");
  EXPECT_EQ(summary["putget"], "stored and read back");
  EXPECT_EQ(summary["authcode"], "round trip ok");
  EXPECT_TRUE(summary["connection"].starts_with("connections 2, 5 numbered messages confirmed, 5 echoes and "))
      << summary["connection"];
  EXPECT_TRUE(summary["connection"].ends_with("heartbeats answered, reconnection carried the unconfirmed ones over"))
      << summary["connection"];
  EXPECT_NE(summary["screenshots"].find(" in "), std::string::npos) << summary["screenshots"];
  EXPECT_FALSE(torvo::files::ListFolder(root() / "shots").empty());

  // The version file is the server's, and beside it only what the update fetched (and the
  // stored preferences' folder).
  EXPECT_EQ(Text(persistent_ / version_name), Text(server_version));
  std::set<std::string> expected = changed;
  expected.insert(version_name);
  std::set<std::string> files = PersistentFiles();
  files.erase("prefs");
  EXPECT_EQ(files, expected);

  for (const char* line : {"Reading ServerConfig!", "Start HitFix!", "End HitFix!", "Start HotFixPlayAndDown!",
                           "[demo] start: scripts of resource version 1000010",
                           "[demo] bundles: loading ui/main, ui/shop in the order tex/ui > ui/common > ui/main > ui/shop",
                           "[demo] net: kept messages renumbered after 3 up to 5 and sent again",
                           "[demo] net: every numbered message confirmed after the reconnection",
                           "[demo] screen: the link 'shop_sword' was clicked", "[demo] screen: the button 'Buy' was clicked",
                           "[demo] timer: 5 frames have passed", "[demo] quit: every step done"})
    EXPECT_EQ(Count(first.log, line), 1u) << line << "\n" << first.log;
  // The errors a desktop run logs: each receive loop that the scripts' own Closed ended says so.
  // That the SDK bridge finds no Android host is expected on a desktop: a warning.
  EXPECT_NE(first.log.find("[Warning] Vak.SDKForAndroid:no host class"), std::string::npos) << first.log;
  std::istringstream lines(first.log);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[Error]") || line.starts_with("[Exception]")) {
      EXPECT_EQ(line, "[Error] ClientSocket.ReceiveSorket: the socket was closed by this side");
    }
  }

  // Paced this time, so that the game is still running when it is stopped and continued (as
  // Ctrl-Z and fg do): the scripts hear of the pause and of the resumption.
  bool stopped = false;
  PlayerRun second = Player("second", {}, [&](ChildProcess& p) { stopped = p.StopAndContinue(); });
  ASSERT_EQ(second.code, 0) << second.output << Text(root() / "second.err");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(Count(second.log, "[demo] pause: the game is paused"), 1u) << second.log;
  EXPECT_EQ(Count(second.log, "[demo] pause: the game goes on"), 1u) << second.log;
  summary = Summary(second.output);
  EXPECT_EQ(summary["downloaded"], "0 files before play; resources complete");
  EXPECT_EQ(summary["demo"], "every step done");
  EXPECT_EQ(Count(second.log, "Vak.HotFixManager.OnCompareLocal:"), 0u) << second.log;
  EXPECT_EQ(Count(second.log, "[demo] download: resources are complete, nothing to fetch in the background"), 1u);
  files = PersistentFiles();
  files.erase("prefs");
  EXPECT_EQ(files, expected);
}

TEST_F(DemoBootTest, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--config-server", "ftp://127.0.0.1"},
      {"--frames", "0"},
      {"--screenshot-every", "5"},
      {"--package"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv{TORVO_PLAYER_BINARY, "--package", builtin().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess player(argv, (root() / "bad.err").string());
    std::string output;
    EXPECT_EQ(player.Finish(&output, 10s), 2) << args[0];
    EXPECT_NE(Text(root() / "bad.err").find("torvo-player: "), std::string::npos) << args[0];
  }
}

}  // namespace
