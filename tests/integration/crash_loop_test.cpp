// Power cuts during the hot update: torvo-player is killed with SIGKILL at seeded random moments
// of an update of a few hundred files (the demo with kFiles more bundles), started again on the
// same persistent folder each time. After each kill the version file on disk may name only files
// whose bytes are the server's; after the last run the folder is exactly the server's state.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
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

constexpr int kFiles = 300;  // bundles added by the update, each needed before play
constexpr int kKills = 20;
constexpr unsigned kSeed = 20261224;

std::string Md5Hex(const std::string& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {kHex[d[i] >> 4], kHex[d[i] & 15]};
  return out;
}

struct Entry {
  std::string md5;
  long size = -1;
};

// Name -> entry of a version file; `torn` is set when a line lacks a field (a half-written file).
std::map<std::string, Entry> ParseVersion(const std::string& text, bool* torn = nullptr) {
  std::map<std::string, Entry> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    if (f.size() < 3) {
      if (torn) *torn = true;
      continue;
    }
    out[f[0]] = {f[1], std::atol(f[2].c_str())};
  }
  return out;
}

// Replaces the one occurrence of `from` in `text`; false when there is none.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

class CrashLoopTest : public ::testing::Test {
 protected:
  // The demo project with kFiles small bundles "crash/bNNN" added by version 1000010 and marked
  // as needed before play, packed once.
  static void SetUpTestSuite() {
    dir_ = new torvo::testing::TempDir();
    const fs::path project = root() / "project";
    fs::copy(torvo::testing::SourceDir() / "demo", project, fs::copy_options::recursive);
    std::string bundles;
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "b%03d", i);
      const fs::path folder = project / "v1000010/content/crash" / name;
      fs::create_directories(folder);
      std::string bytes;
      for (int k = 0; bytes.size() < 2048; ++k) bytes += std::string(name) + " line " + std::to_string(k) + "\n";
      if (!torvo::files::WriteFileAtomic(folder / "data.txt", bytes)) return;
      bundles += std::string(", {\"name\": \"crash/") + name + "\", \"folder\": \"crash/" + name + "\"}";
    }
    std::string text = Text(project / "project.json");
    const std::string shop = R"({"name": "ui/shop", "folder": "ui/shop", "dependencies": ["ui/common"]})";
    const std::string local = R"("local": ["streamingassets", "script/*.bytes", "ui/main", "ui/shop"])";
    if (!ReplaceOnce(text, shop, shop + bundles) ||
        !ReplaceOnce(text, local, local.substr(0, local.size() - 1) + ", \"crash/*\"]") ||
        !torvo::files::WriteFileAtomic(project / "project.json", text))
      return;
    packed_ = Pack(project / "project.json", root() / "package", root() / "pack.log");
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

    for (const auto& name : torvo::files::ListFolder(server()))
      if (name.ends_with("_1000010")) server_version_ = server() / name;
    ASSERT_FALSE(server_version_.empty());
    version_name_ = server_version_.filename().string().substr(0, 32);
    wanted_ = ParseVersion(Text(server_version_));
    const auto shipped = ParseVersion(Text(builtin() / version_name_));
    for (const auto& [name, entry] : wanted_) {
      auto it = shipped.find(name);
      if (it == shipped.end() || it->second.md5 != entry.md5) changed_.insert(name);
    }
    ASSERT_GE(changed_.size(), static_cast<std::size_t>(kFiles));
  }

  std::unique_ptr<ChildProcess> StartPlayer() {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{TORVO_PLAYER_BINARY, "--package", builtin().string(), "--persistent",
                                 persistent_.string(), "--headless", "--uncapped", "--frames", "200000",
                                 "--config-server", devserver_->address(), "--log",
                                 (root() / "player.log").string()},
        (root() / "player.err").string());
  }

  // How many of the files the update fetches lie in the persistent folder.
  std::size_t Fetched() const {
    std::size_t n = 0;
    for (const auto& name : torvo::files::ListFolder(persistent_)) n += changed_.count(name);
    return n;
  }

  // The invariant a kill must never break: every line of the version file on disk is whole and
  // names a file whose bytes (the persistent copy, else the built-in one) are the server's.
  void ExpectVersionFileNamesOnlyServerBytes(int kill) {
    const fs::path file = persistent_ / version_name_;
    if (!torvo::files::IsFile(file)) return;
    bool torn = false;
    const auto named = ParseVersion(Text(file), &torn);
    EXPECT_FALSE(torn) << "kill " << kill << ": a torn version file";
    for (const auto& [name, entry] : named) {
      auto server = wanted_.find(name);
      ASSERT_NE(server, wanted_.end()) << "kill " << kill << ": " << name << " is not the server's";
      EXPECT_EQ(entry.md5, server->second.md5) << "kill " << kill << ": " << name;
      const fs::path copy = torvo::files::IsFile(persistent_ / name) ? persistent_ / name : builtin() / name;
      const std::string bytes = Text(copy);
      EXPECT_EQ(Md5Hex(bytes), server->second.md5) << "kill " << kill << ": " << copy;
      EXPECT_EQ(static_cast<long>(bytes.size()), server->second.size) << "kill " << kill << ": " << copy;
    }
  }

  static inline torvo::testing::TempDir* dir_ = nullptr;
  static inline bool packed_ = false;
  fs::path persistent_ = root() / "persistent";
  std::unique_ptr<DevServer> devserver_;
  fs::path server_version_;
  std::string version_name_;
  std::map<std::string, Entry> wanted_;
  std::set<std::string> changed_;
};

TEST_F(CrashLoopTest, KillsDuringTheUpdateNeverLeaveAVersionFileNamingBadBytes) {
  std::mt19937 random(kSeed);
  const std::size_t total = changed_.size();
  int kills = 0;
  for (int i = 0; i < kKills; ++i) {
    // Spread over the update: the i-th kill waits for about i/kKills of the files (the first
    // one comes before any file), then a random fraction of a millisecond more.
    const std::size_t target = total * static_cast<std::size_t>(i) / kKills + random() % (total / kKills);
    const auto jitter = std::chrono::microseconds(random() % 1500);
    auto player = StartPlayer();
    ASSERT_TRUE(player->started());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (Fetched() < target && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(jitter);
    const int status = player->Kill(10s);
    if (status != 128 + 9) break;  // it finished first: nothing left to interrupt
    ++kills;
    ExpectVersionFileNamesOnlyServerBytes(i);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(kills, kKills / 2) << "the update ended before most kills";

  // The run after the last kill completes the update, plays the demo and quits by itself.
  auto player = StartPlayer();
  std::string output;
  ASSERT_EQ(player->Finish(&output, 180s), 0) << output << Text(root() / "player.err");
  EXPECT_NE(output.find("resources complete"), std::string::npos) << output;
  EXPECT_EQ(Text(persistent_ / version_name_), Text(server_version_));
  std::set<std::string> expected = changed_;
  expected.insert(version_name_);
  std::set<std::string> files;
  for (const auto& name : torvo::files::ListFolder(persistent_))
    if (name != "prefs") files.insert(name);
  EXPECT_EQ(files, expected);
  for (const std::string& name : changed_) EXPECT_EQ(Md5Hex(Text(persistent_ / name)), wanted_[name].md5) << name;
}

}  // namespace
