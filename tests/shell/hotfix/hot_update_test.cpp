// The real chain: packages built by torvo-pack, served by torvo-devserver, updated by the hot
// update on the virtual clock up to the hand-over to the Lua host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "../launch/devserver_process.h"
#include "boot/shell_boot.h"
#include "bundles/ab_dl_manager.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/total_manager.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/assets/resources.h"
#include "torvo/files/files.h"
#include "torvo/io/web_request.h"

namespace {

namespace fs = std::filesystem;

struct Package {
  fs::path builtin;
  fs::path server;
};

// The fixture project built once per alternate-package key ("" turns the feature off).
const Package& Built(const std::string& alternate_key) {
  static std::map<std::string, std::pair<std::unique_ptr<torvo::testing::TempDir>, Package>> built;
  auto& slot = built[alternate_key];
  if (!slot.first) {
    slot.first = std::make_unique<torvo::testing::TempDir>();
    std::string project = (torvo::testing::SourceDir() / "tests/fixtures/content/project.json").string();
    std::string command = std::string("'") + TORVO_PACK_BINARY + "' build '" + project + "' --out '" +
                          slot.first->path().string() + "' --alternate-key '" + alternate_key + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    slot.second = {slot.first->path() / "builtin", slot.first->path() / "server"};
  }
  return slot.second;
}

std::string Text(const fs::path& p) { return torvo::files::ReadText(p).value_or(""); }

std::string VersionName() { return ABDLManager::GetStringByMd5("Version"); }

// The server's version file for a resource version.
std::string ServerVersion(const Package& p, int version) {
  return Text(p.server / (VersionName() + "_" + std::to_string(version)));
}

class HotUpdateTest : public torvo::testing::WorldTest {
 protected:
  void Boot(const Package& package, int server_version = 1000010) {
    NewWorld();
    world_->application().set_streaming_assets_path(package.builtin.string());
    torvo::Resources::Shared().SetRoot(package.builtin / "Resources");
    ShellBoot::Wire();
    AssetDataPath::GetInstance();
    AssetDataPath::IsHotfixNow() = hotfix_now_;
    AssetDataPath::HotFixPlayAndDown() = play_and_down_;
    ServerConfig::Resource() = server_->base();
    ServerConfig::ResVersion() = server_version;
    ServerConfig::ClientVersion() = 3;
    if (auto sdk = SDKManager::GetInstance()) sdk->MsdkApi->SetDic("sdk_log,1");
    HotFixManager::GetInstance();
  }

  // A fresh world over the same persistent folder, as a new start of the application is.
  void NewWorld() {
    TearDownShell();
    world_.reset();
    world_ = std::make_unique<torvo::World>(clock_);
    world_->application().set_platform(torvo::Platform::kWindows);
    world_->application().set_persistent_data_path(persistent_.path().string());
  }

  void TearDownShell() {
    if (world_) ShellServices::Release();
  }

  ~HotUpdateTest() override {
    TearDownShell();
    world_.reset();
  }

  bool HandedOver() const { return !torvo::IsNull(TotalManager::Instance()); }
  // Frames run until `condition` holds; the network is real, so the bound is wall-clock time.
  bool RunUntil(const std::function<bool()>& condition, double dt = 1.0 / 30.0, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) {
        for (const auto& line : log_.Lines()) ADD_FAILURE() << "log: " << line.text;
        return false;
      }
      Step(1, dt);
    }
    return true;
  }
  bool RunUntilHandedOver(double dt = 1.0 / 30.0) { return RunUntil([&] { return HandedOver(); }, dt); }
  bool RunUntilPanel(const char* panel) {
    return RunUntil([&] { return HotFixWindow::_sPanelNow() == std::string(panel); });
  }

  /// Files directly in the persistent folder (the stored preferences live in a subfolder).
  std::set<std::string> PersistentFiles() const {
    std::set<std::string> out;
    for (const auto& name : torvo::files::ListFolder(persistent_.path()))
      if (torvo::files::IsFile(persistent_.path() / name)) out.insert(name);
    return out;
  }

  /// The version file's names whose MD5 differs from the built-in one (what an update fetches).
  std::set<std::string> Changed(const Package& p, int version) {
    auto server = ParseHotFixVersion(ServerVersion(p, version)).version;
    auto builtin = ParseHotFixVersion(Text(p.builtin / VersionName())).version;
    std::set<std::string> out;
    for (const auto& f : server.Files()) {
      const HotFixFile* b = builtin.Find(f.Name);
      if (!b || b->MD5 != f.MD5) out.insert(f.Name);
    }
    return out;
  }

  std::unique_ptr<DevServerProcess> server_;
  bool hotfix_now_ = true;  // the window confirms the two-key questions by itself
  bool play_and_down_ = true;
};

class PlainPackageTest : public HotUpdateTest {
 protected:
  PlainPackageTest() {
    server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", Built("").server.string()});
    EXPECT_TRUE(server_->ok());
  }
};

TEST_F(PlainPackageTest, FullUpdateBeforePlayThenBackgroundDownload) {
  const Package& p = Built("");
  Boot(p);
  ASSERT_TRUE(RunUntilHandedOver());
  auto manager = HotFixManager::GetInstance();
  auto server = ParseHotFixVersion(ServerVersion(p, 1000010)).version;
  auto changed = Changed(p, 1000010);
  // Local files came before play; the rest waits for the background download.
  std::set<std::string> before_play = PersistentFiles();
  int background = 0;
  for (const auto& name : changed) {
    const HotFixFile* f = server.Find(name);
    if (f->Local) {
      EXPECT_TRUE(before_play.count(name)) << name;
    } else {
      EXPECT_FALSE(before_play.count(name)) << name;
      ++background;
    }
  }
  ASSERT_GT(background, 0);
  EXPECT_EQ(manager->GetHotFixPlayAndDownLeftCount(), background);
  // The version file on disk is not final yet: it says "False" until everything is there.
  EXPECT_EQ(Text(persistent_.path() / VersionName()).substr(0, 14), "1000010,False\n");

  manager->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntil([&] { return manager->IsHoxFixComplete(); }));
  EXPECT_EQ(manager->GetHotFixPlayAndDownLeftCount(), 0);
  EXPECT_EQ(Text(persistent_.path() / VersionName()), ServerVersion(p, 1000010));
  std::set<std::string> expected = changed;
  expected.insert(VersionName());
  EXPECT_EQ(PersistentFiles(), expected);
}

TEST_F(PlainPackageTest, CurrentResourcesHandOverWithoutAnyRequest) {
  const Package& p = Built("");
  Boot(p, 1000009);
  Step(5);
  ASSERT_TRUE(HandedOver());
  EXPECT_EQ(log_.Count("Vak.HotFixManager.OnCompareLocal:"), 0u);
  EXPECT_TRUE(PersistentFiles().empty());
}

TEST_F(PlainPackageTest, RefusingTheSizeQuestionQuitsWithoutFetching) {
  hotfix_now_ = false;
  Boot(Built(""));
  ASSERT_TRUE(RunUntilPanel("TwoKeyPanel"));
  HotFixWindow::OnFalseButton(nullptr);
  Step(10);
  EXPECT_TRUE(world_->application().quit_requested());
  EXPECT_FALSE(HandedOver());
  EXPECT_TRUE(PersistentFiles().empty());
}

TEST_F(PlainPackageTest, ClientTooOldAsksForTheNewClient) {
  Boot(Built(""));
  ServerConfig::ClientVersion() = 4;  // read by the gate in the manager's first frame
  Step(3);
  EXPECT_EQ(HotFixWindow::_sPanelNow(), std::string("OneKeyPanel"));
  EXPECT_FALSE(HandedOver());
  EXPECT_EQ(log_.Count("Vak.HotFixManager.OnCompareLocal:"), 0u);
}

// The server's version file missing: the tip's button chooses the base again and fetches anew,
// as often as the player asks.
TEST_F(PlainPackageTest, ServerVersionFailureRetriesFromTheBaseChoice) {
  Boot(Built(""), 1000077);  // the server has no version file for this
  ASSERT_TRUE(RunUntilPanel("OneKeyPanel"));
  EXPECT_FALSE(HandedOver());
  HotFixWindow::OnTrueButton(nullptr);
  ASSERT_TRUE(RunUntil([&] { return log_.Count("HttpWebReques:") == 2; }));
  EXPECT_EQ(log_.Count("Vak.HotFixManager.OnCompareLocal:"), 2u);
  EXPECT_EQ(HotFixWindow::_sPanelNow(), std::string("OneKeyPanel"));
  ServerConfig::ResVersion() = 1000010;
  HotFixWindow::OnTrueButton(nullptr);
  ASSERT_TRUE(RunUntilHandedOver());
  EXPECT_EQ(Text(persistent_.path() / VersionName()).substr(0, 14), "1000010,False\n");
}

TEST_F(PlainPackageTest, StorageFailureShowsTheDiskFullTip) {
  play_and_down_ = false;
  torvo::files::ScopedWriteFaults faults([](const fs::path&) { return torvo::files::WriteFault::kFail; });
  Boot(Built(""));
  ASSERT_TRUE(RunUntilPanel("OneKeyPanel"));
  EXPECT_EQ(log_.Count("Vak.HotFixWork.SaveHotFixFile:"), 1u);
  EXPECT_FALSE(HandedOver());
  HotFixWindow::OnTrueButton(nullptr);
  EXPECT_TRUE(world_->application().quit_requested());
}

// Power goes off at the n-th write or sync of the update, for every n until an update gets
// through: what was not yet synced loses its bytes. The version file on disk may name only files
// with the server's bytes, and the next start fetches exactly the files it does not name.
TEST_F(PlainPackageTest, PowerLossAtAnyWriteLeavesOnlyDurableFilesNamed) {
  const Package& p = Built("");
  const auto changed = Changed(p, 1000010);
  const std::string expected_version = ServerVersion(p, 1000010);
  const auto server = ParseHotFixVersion(expected_version).version;
  play_and_down_ = false;
  bool got_through = false;
  for (int crash_at = 0; !got_through && crash_at < 200; ++crash_at) {
    fs::remove_all(persistent_.path());
    fs::create_directories(persistent_.path());
    {
      int writes = 0;
      bool power_off = false;
      torvo::files::ScopedWriteFaults crash([&](const fs::path&) {
        if (power_off) return torvo::files::WriteFault::kFail;  // nothing reaches the disk any more
        if (writes++ < crash_at) return torvo::files::WriteFault::kNone;
        power_off = true;
        return torvo::files::WriteFault::kCrashBefore;
      });
      Boot(p);
      RunUntil([&] { return HandedOver() || HotFixWindow::_sPanelNow() == std::string("OneKeyPanel"); });
      got_through = !power_off;
      torvo::files::ScopedWriteFaults::LoseUnsyncedWrites();
    }
    int named = 0;
    const auto on_disk = ParseHotFixVersion(Text(persistent_.path() / VersionName())).version;
    for (const auto& f : on_disk.Files()) {
      if (!changed.count(f.Name)) continue;
      ++named;
      EXPECT_EQ(ServerConfig::GetMD5HashFromString(Text(persistent_.path() / f.Name)), f.MD5)
          << f.Name << " named, power lost at write " << crash_at;
    }
    Boot(p);
    ASSERT_TRUE(RunUntilHandedOver()) << crash_at;
    if (on_disk.IsResFull) {
      EXPECT_EQ(HotFixManager::GetInstance()->SavedFileCount(), 0) << crash_at;
    } else {
      EXPECT_EQ(HotFixManager::GetInstance()->SavedFileCount(), static_cast<int>(changed.size()) - named) << crash_at;
    }
    EXPECT_EQ(Text(persistent_.path() / VersionName()), expected_version) << crash_at;
    std::set<std::string> expected = changed;
    expected.insert(VersionName());
    EXPECT_EQ(PersistentFiles(), expected) << crash_at;
    for (const auto& name : changed)
      EXPECT_EQ(ServerConfig::GetMD5HashFromString(Text(persistent_.path() / name)), server.Find(name)->MD5) << name;
  }
  EXPECT_TRUE(got_through);
}

// Files at or above the streaming size go to disk as they arrive; they end up with the server's
// bytes and leave no download file behind, before play and in the background alike.
TEST_F(PlainPackageTest, StreamedFilesAreSavedWithTheServerBytes) {
  const Package& p = Built("");
  Boot(p);
  auto manager = HotFixManager::GetInstance();
  manager->StreamBytes = 1;  // every file
  manager->HashAsArrivingBytes = 1;  // and checksummed as it arrives
  ASSERT_TRUE(RunUntilHandedOver());
  manager->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntil([&] { return manager->IsHoxFixComplete(); }));
  const auto server = ParseHotFixVersion(ServerVersion(p, 1000010)).version;
  std::set<std::string> expected = Changed(p, 1000010);
  for (const auto& name : expected)
    EXPECT_EQ(ServerConfig::GetMD5HashFromString(Text(persistent_.path() / name)), server.Find(name)->MD5) << name;
  expected.insert(VersionName());
  EXPECT_EQ(PersistentFiles(), expected);
  EXPECT_EQ(Text(persistent_.path() / VersionName()), ServerVersion(p, 1000010));
}

TEST_F(PlainPackageTest, BuiltInNewerThanPersistentDropsTheOldUpdate) {
  // Left by an update of an older package: its table is older than the built-in one.
  ASSERT_TRUE(torvo::files::WriteFileAtomic(persistent_.path() / VersionName(),
                                         std::string_view("1000008,True\nstale,0123,3,True\n")));
  ASSERT_TRUE(torvo::files::WriteFileAtomic(persistent_.path() / "stale", std::string_view("old")));
  play_and_down_ = false;
  Boot(Built(""));
  ASSERT_TRUE(RunUntilHandedOver());
  EXPECT_FALSE(torvo::files::Exists(persistent_.path() / "stale"));
  EXPECT_EQ(Text(persistent_.path() / VersionName()), ServerVersion(Built(""), 1000010));
}

TEST_F(PlainPackageTest, ChecksumDifferingOnlyInLetterCaseCountsAsChanged) {
  const Package& p = Built("");
  play_and_down_ = false;
  Boot(p);
  ASSERT_TRUE(RunUntilHandedOver());
  // The same table again, not yet full, with one checksum in upper case.
  auto server = ParseHotFixVersion(ServerVersion(p, 1000010)).version;
  const HotFixFile changed = server.Files()[1];
  std::string table = ServerVersion(p, 1000010);
  table.replace(0, table.find('\n'), "1000010,False");
  std::string upper = changed.MD5;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  table.replace(table.find(changed.MD5), upper.size(), upper);
  ASSERT_TRUE(torvo::files::WriteFileAtomic(persistent_.path() / VersionName(), table));
  Boot(p);
  ASSERT_TRUE(RunUntilHandedOver());
  EXPECT_EQ(HotFixManager::GetInstance()->SavedFileCount(), 1);
  EXPECT_EQ(Text(persistent_.path() / VersionName()), ServerVersion(p, 1000010));
}

TEST_F(PlainPackageTest, DownloadReportIsSentAtMostOncePerSecond) {
  play_and_down_ = false;
  Boot(Built(""));
  Step(1);
  Step(1, 2.0);  // past the first second of game time, so the first file reports
  // Game time stands still while the files arrive in real time, however fast or slow that is:
  // every file is saved within one second of game time, so there is one report.
  ASSERT_TRUE(RunUntilHandedOver(0.0));
  EXPECT_EQ(log_.Count("Torvo.SDKBase.AfSdk_Event:SendDown,"), 1u);
}

// An alternate package keeps its marked built-in files in alternate form, so its version file on
// disk never becomes the server's: every start checks the server again.
TEST_F(HotUpdateTest, AlternatePackageKeepsMarkedFilesAndNeverSavesTheServerVersion) {
  const Package& p = Built("mj_");
  server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", p.server.string()});
  ASSERT_TRUE(server_->ok());
  Boot(p);
  ASSERT_TRUE(RunUntilHandedOver());
  auto manager = HotFixManager::GetInstance();
  manager->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntil([&] { return manager->IsHoxFixComplete(); }));
  // ui/common is unchanged and marked in the built-in copy: it stays in alternate form.
  const std::string common = ABDLManager::GetStringByMd5("ui/common");
  EXPECT_TRUE(manager->IsMaJia(common));
  EXPECT_FALSE(manager->IsMaJia(ABDLManager::GetStringByMd5("ui/main")));
  EXPECT_FALSE(torvo::files::Exists(persistent_.path() / common));
  std::string version = Text(persistent_.path() / VersionName());
  EXPECT_EQ(version.substr(0, 14), "1000010,False\n");
  EXPECT_NE(version.find(common + ","), std::string::npos);
}

// A server copy that does not match its checksum is never saved, whether it was checksummed when
// complete or on the digest thread as it arrived.
class MismatchTest : public HotUpdateTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(MismatchTest, MismatchedDownloadIsNotSavedAndCountsAsFailed) {
  const Package& p = Built("");
  auto server = ParseHotFixVersion(ServerVersion(p, 1000010)).version;
  const HotFixFile* main = server.Find(ABDLManager::GetStringByMd5("ui/main"));
  ASSERT_NE(main, nullptr);
  // A complete answer whose bytes are not the ones the version file names (a damaged copy).
  torvo::testing::TempDir damaged;
  fs::copy(p.server, damaged.path(), fs::copy_options::recursive);
  const fs::path served = damaged.path() / (main->Name + "_" + main->MD5);
  std::string bytes = Text(served);
  bytes[bytes.size() / 2] ^= 0x5A;
  ASSERT_TRUE(torvo::files::WriteFileAtomic(served, bytes));
  server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", damaged.path().string()});
  ASSERT_TRUE(server_->ok());
  hotfix_now_ = false;
  Boot(p);
  HotFixManager::GetInstance()->HashAsArrivingBytes = GetParam();
  ASSERT_TRUE(RunUntilPanel("TwoKeyPanel"));
  HotFixWindow::OnTrueButton(nullptr);  // yes to the size question
  ASSERT_TRUE(RunUntil([&] { return log_.Count("HttpWebReques.md5:") > 0; }));
  // The retry question comes when the damaged file's turn to be saved comes.
  ASSERT_TRUE(RunUntilPanel("TwoKeyPanel"));
  EXPECT_FALSE(torvo::files::Exists(persistent_.path() / main->Name));
  EXPECT_FALSE(HandedOver());
}
INSTANTIATE_TEST_SUITE_P(WhenComplete, MismatchTest, ::testing::Values(std::int64_t{1} << 40));
INSTANTIATE_TEST_SUITE_P(AsArriving, MismatchTest, ::testing::Values(std::int64_t{1}));

// A version file that names a path outside the folder is corrupt; nothing escapes the folder.
TEST_F(HotUpdateTest, VersionFileNamingAPathOutsideIsRejected) {
  const Package& p = Built("");
  torvo::testing::TempDir hostile;
  fs::copy(p.server, hostile.path(), fs::copy_options::recursive);
  std::string version = ServerVersion(p, 1000010);
  auto lf = version.find('\n');
  version.insert(lf + 1, "../escaped,0123456789abcdef0123456789abcdef,4,True\n");
  ASSERT_TRUE(torvo::files::WriteFileAtomic(hostile.path() / (VersionName() + "_1000010"), version));
  ASSERT_TRUE(torvo::files::WriteFileAtomic(hostile.path() / "escaped_0123456789abcdef0123456789abcdef", std::string_view("evil")));
  server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", hostile.path().string()});
  ASSERT_TRUE(server_->ok());
  Boot(p);
  RunUntilHandedOver();
  EXPECT_EQ(log_.Count("Vak.HotFixManager.ReadHotFixVersion.版本文件被写坏:"), 1u);
  EXPECT_FALSE(torvo::files::Exists(persistent_.path().parent_path() / "escaped"));
}

// --- a server that misbehaves -------------------------------------------------------------------

class HostileServerTest : public HotUpdateTest {
 protected:
  HostileServerTest() { play_and_down_ = false; }

  /// The devserver over the plain package with these --fault switches.
  void Serve(const std::vector<std::string>& faults) {
    std::vector<std::string> args{"--resources", Built("").server.string()};
    for (const auto& f : faults) {
      args.push_back("--fault");
      args.push_back(f);
    }
    server_ = std::make_unique<DevServerProcess>(args);
    ASSERT_TRUE(server_->ok());
  }
  /// The address path of the first file the full update fetches.
  std::string FirstFetched() {
    const Package& p = Built("");
    auto changed = Changed(p, 1000010);
    auto server = ParseHotFixVersion(ServerVersion(p, 1000010)).version;
    for (const auto& f : server.Files())
      if (changed.count(f.Name)) return "/" + f.Name + "_" + f.MD5;
    return "/";
  }
  long Hits(const std::string& prefix) {
    auto request = torvo::WebRequest::Get(server_->base() + "/__hits?prefix=" + prefix);
    RunUntil([&] { return request->done(); }, 0.0);
    return std::atol(request->text().c_str());
  }
  // Yes to the size question, then frames until the retry question or the hand-over.
  void ConfirmSize() {
    ASSERT_TRUE(RunUntilPanel("TwoKeyPanel"));
    HotFixWindow::OnTrueButton(nullptr);
    Step(1);
  }
};

TEST_F(HostileServerTest, StalledFetchFailsAndTakesTheRetryPath) {
  const std::string stalled = FirstFetched();
  Serve({stalled + ":stall"});
  hotfix_now_ = false;
  Boot(Built(""));
  HotFixManager::GetInstance()->StallSeconds = 0.3;
  ConfirmSize();
  ASSERT_TRUE(RunUntil([&] { return log_.Count("no data received for 0.3 s") > 0; }));
  ASSERT_TRUE(RunUntilPanel("TwoKeyPanel"));  // the retry question, not an endless wait
  EXPECT_FALSE(torvo::files::Exists(persistent_.path() / stalled.substr(1, 32)));
  EXPECT_FALSE(HandedOver());
}

TEST_F(HostileServerTest, AnswersLargerThanTheirListedSizeFail) {
  const std::string first = FirstFetched();
  const std::string name = first.substr(1, 32);
  const auto size = ParseHotFixVersion(ServerVersion(Built(""), 1000010)).version.Find(name)->Size;
  struct Case {
    std::string fault;
    std::string line;
    const char* panel;  // where the update stops
  };
  const std::string version_path = "/" + VersionName() + "_1000010";
  const std::vector<Case> cases = {
      {first + ":junk=10000000", "answer larger than " + std::to_string(size) + " bytes", "TwoKeyPanel"},
      {first + ":junk=10000000,chunked", "answer larger than " + std::to_string(size) + " bytes", "TwoKeyPanel"},
      {version_path + ":junk=100000000", "answer larger than 33554432 bytes", "OneKeyPanel"},
  };
  for (const auto& c : cases) {
    Serve({c.fault});
    hotfix_now_ = false;
    Boot(Built(""));
    if (c.fault.starts_with(first)) ConfirmSize();
    ASSERT_TRUE(RunUntil([&] { return log_.Count(c.line) > 0; })) << c.fault;
    ASSERT_TRUE(RunUntilPanel(c.panel)) << c.fault;
    EXPECT_FALSE(torvo::files::Exists(persistent_.path() / name)) << c.fault;
    EXPECT_FALSE(HandedOver()) << c.fault;
    log_.Clear();
  }
}

// Only the network may serve resources: a root naming the client's own disk (which here holds
// every file the server has) installs nothing.
TEST_F(HostileServerTest, ResourceAddressOnlyOverHttpOrHttps) {
  Serve({});
  const std::string folder = Built("").server.string();
  for (const std::string& root : {folder, "file://" + folder}) {
    Boot(Built(""));
    ServerConfig::Resource() = root;
    ASSERT_TRUE(RunUntilPanel("OneKeyPanel")) << root;  // text 6: the server version failed
    EXPECT_EQ(log_.Count("the resource address is not http or https"), 1u) << root;
    EXPECT_TRUE(PersistentFiles().empty()) << root;
    log_.Clear();
  }
}

// A server failing every request for a minute: the first retry goes at once, later ones wait
// longer each time, and the repeated error line is collapsed.
TEST_F(HostileServerTest, FailingServerIsRetriedWithGrowingPauses) {
  const std::string failing = FirstFetched();
  Serve({failing + ":status=503"});
  Boot(Built(""));  // the window answers yes to every question at once
  ASSERT_TRUE(RunUntil([&] { return Hits(failing) >= 2; }, 0.01)) << "the first retry goes at once";
  for (int i = 0; i < 6000; ++i) Step(1, 0.01);  // one minute on the clock
  const long hits = Hits(failing);
  // At once, then about 1, 2, 4, 8, 16 and 30 s (each 0.5 to 1 times that): at most 10 tries a
  // minute, where retrying every frame would have made hundreds.
  EXPECT_GE(hits, 4);
  EXPECT_LE(hits, 12);
  const std::size_t lines = log_.Count("HttpWebReques:" + server_->base() + failing);
  EXPECT_LT(lines, static_cast<std::size_t>(hits));
  EXPECT_GE(log_.Count(" times in a row)"), 1u);
  EXPECT_FALSE(HandedOver());
}

// --- signed version files ------------------------------------------------------------------------

// The fixture project built with a signing key made for it: the package holds the public key.
const Package& BuiltSigned() {
  static torvo::testing::TempDir out;
  static Package package;
  if (package.builtin.empty()) {
    const std::string key = (out.path() / "version-signing.pem").string();
    const std::string project = (torvo::testing::SourceDir() / "tests/fixtures/content/project.json").string();
    std::string command = std::string("'") + TORVO_PACK_BINARY + "' keygen '" + key + "' >/dev/null && '" +
                          TORVO_PACK_BINARY + "' build '" + project + "' --out '" + (out.path() / "pack").string() +
                          "' --signing-key '" + key + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    package = {out.path() / "pack/builtin", out.path() / "pack/server"};
  }
  return package;
}

TEST_F(HotUpdateTest, SignedVersionFileIsUsedOnlyWhenItsSignatureVerifies) {
  const Package& p = BuiltSigned();
  const std::string version = VersionName() + "_1000010";
  ASSERT_TRUE(torvo::files::IsFile(p.server / (version + ".sig")));
  struct Case {
    const char* what;
    std::function<void(const fs::path& server)> damage;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"intact", [](const fs::path&) {}, false},
      {"cut at a line boundary",
       [&](const fs::path& server) {
         std::string text = Text(server / version);
         text.erase(text.rfind('\n', text.size() - 2) + 1);
         ASSERT_TRUE(torvo::files::WriteFileAtomic(server / version, text));
       },
       true},
      {"without its signature", [&](const fs::path& server) { torvo::files::Delete(server / (version + ".sig")); }, true},
  };
  for (const auto& c : cases) {
    torvo::testing::TempDir served;
    fs::copy(p.server, served.path(), fs::copy_options::recursive);
    c.damage(served.path());
    server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", served.path().string()});
    ASSERT_TRUE(server_->ok());
    fs::remove_all(persistent_.path());
    fs::create_directories(persistent_.path());
    Boot(p);
    if (c.refused) {
      ASSERT_TRUE(RunUntilPanel("OneKeyPanel")) << c.what;  // text 6, as for a failed fetch
      EXPECT_EQ(log_.Count("Vak.HotFixManager.VerifyVersion:"), 1u) << c.what;
      EXPECT_TRUE(PersistentFiles().empty()) << c.what;
      EXPECT_FALSE(HandedOver()) << c.what;
    } else {
      ASSERT_TRUE(RunUntilHandedOver()) << c.what;
      EXPECT_EQ(log_.Count("Vak.HotFixManager.VerifyVersion:"), 0u);
      EXPECT_EQ(Text(persistent_.path() / VersionName()).substr(0, 14), "1000010,False\n");
    }
    log_.Clear();
  }
}

}  // namespace
