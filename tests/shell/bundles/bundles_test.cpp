// The registry and the loader of one bundle on real bundle files.
#include <thread>

#include <httplib.h>

#include "bundle_fixture.h"
#include "hotfix/hot_fix_manager.h"
#include "launch/server_config.h"
#include "luahost/game_utils.h"
#include "torvo/core/object.h"

namespace bundles_test {
namespace {

// Follows bundles through the registry, which knows their dependencies and hands out one loader
// for each path, and through the loader, which is held by signs. Loading an asset signs and loads
// its dependencies before the bundle itself; a bundle is unloaded when its last sign leaves. The
// later fixtures swap the source of u/a: a scrambled file under an alternate name, or a local HTTP
// server. Staged loads and downloads advance only while the tests step frames.
TEST_F(BundleTest, TableFromTheManifestIsBreadthFirstAndBuiltOnce) {
  // Direct dependencies come first, then theirs. tex/atlas is reached through both ui/common and
  // ui/icons but listed once, and true adds the bundle itself at the end. The path is matched
  // without regard to case.
  EXPECT_EQ(M().GetDependencies("UI/Main", true), (Strings{"ui/common", "ui/icons", "font/base", "tex/atlas", "ui/main"}));
  EXPECT_EQ(M().GetDependencies("ui/main", true), M().GetDependencies("UI/Main", true));
  // The two role bundles depend on each other. The walk stops at the bundle it started from and
  // does not list it as its own dependency.
  EXPECT_EQ(M().GetDependencies("role/hero", false), (Strings{"role/weapon"}));
  // A second run neither fails nor rebuilds.
  torvo::files::Delete(builtin_.path() / Name("streamingassets"));
  // The manifest file is gone by now, so reading it again would fail and write the error line
  // counted below.
  TotalManager::GetInstance()->StartTask(M().WriteDependencies());
  EXPECT_EQ(M().GetDependencies("ui/common", false), (Strings{"font/base", "tex/atlas"}));
  EXPECT_EQ(log_.Count("Vak.ABDLManager.WriteDependencies:"), 0u);
}

TEST_F(BundleTest, GetAssetLoadsDependenciesFirstUnderThePathAsSign) {
  // An empty sign is replaced by the path as the caller wrote it, capitals included, though the
  // loader itself is found under the lower-case path.
  auto asset = M().GetAsset("UI/Main", "");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->name(), "main");
  for (const char* p : {"ui/main", "ui/common", "ui/icons", "font/base", "tex/atlas"}) {
    EXPECT_EQ(StateOf(p), DownLoaderState::Complete) << p;
    EXPECT_EQ(M().DownLoader(p)->Signs(), (Strings{"UI/Main"})) << p;
  }
  // Dependencies finish first; every finish writes its line.
  std::vector<std::string> finished;
  // The prefix is 25 characters long, so the rest is the bundle path. Failed loads write
  // Completes.E: instead and do not match.
  for (const auto& line : log_.Texts(torvo::LogLevel::kLog))
    if (line.rfind("Vak.DownLoader.Completes:", 0) == 0) finished.push_back(line.substr(25));
  // This is the breadth-first table read backwards, with ui/main last: every bundle finishes after
  // those it needs.
  EXPECT_EQ(finished, (Strings{"tex/atlas", "font/base", "ui/icons", "ui/common", "ui/main"}));

  // On a loaded bundle an empty sign adds nothing; a named one goes to that loader alone.
  M().GetAsset("ui/main", "");
  M().GetAsset("ui/main", "shop");
  EXPECT_EQ(M().DownLoader("ui/main")->Signs(), (Strings{"UI/Main", "shop"}));
  EXPECT_EQ(M().DownLoader("ui/common")->Signs(), (Strings{"UI/Main"}));
  EXPECT_EQ(M().GetDownLoader("ui/main", "")->Path(), "ui/main");
}

TEST_F(BundleTest, UnLoadAssetReleasesTheBundleAndItsDependencies) {
  auto asset = M().GetAsset("ui/main", "A");
  M().GetAsset("font/base", "B");
  M().UnLoadAsset("ui/main", "A");
  // The shared pointer is still held here, but unloading the bundle destroyed the object behind
  // it.
  EXPECT_TRUE(torvo::IsNull(asset));
  for (const char* p : {"ui/main", "ui/common", "ui/icons", "tex/atlas"}) EXPECT_EQ(StateOf(p), DownLoaderState::None) << p;
  EXPECT_EQ(StateOf("font/base"), DownLoaderState::Complete);  // B still holds it
  EXPECT_EQ(log_.Count("UnLoad: ui/main"), 1u);
  // font/base lost sign A but kept B; the line is written for a real unload, not for each sign
  // that leaves.
  EXPECT_EQ(log_.Count("UnLoad: font/base"), 0u);
}

TEST_F(BundleTest, UnLoadAssetOfANeverLoadedBundleReleasesNothing) {
  M().GetAsset("ui/common", "A");
  // The dependencies carry sign A through ui/common, but ui/main itself is in state None. The
  // single form looks at that first and so leaves signs it did not set alone.
  M().UnLoadAsset("ui/main", "A");
  EXPECT_EQ(StateOf("ui/common"), DownLoaderState::Complete);
  EXPECT_EQ(M().DownLoader("font/base")->Signs(), (Strings{"A"}));
  // The array form has no such test: it releases along the whole load order.
  M().UnLoadAsset(Strings{"ui/main"}, "A");
  // Walking the load order of ui/main passes ui/common and font/base, and each loses its only
  // sign.
  EXPECT_EQ(StateOf("ui/common"), DownLoaderState::None);
  EXPECT_EQ(StateOf("font/base"), DownLoaderState::None);
}

TEST_F(BundleTest, ReleasingBySignSets) {
  M().GetAsset("font/base", "battle");
  M().GetAsset("font/base", "keep.ui");
  M().GetAsset("tex/atlas", "battle");
  M().GetAsset("u/a", "other");

  M().UnLoadUnnecessary({}, "");  // every sign starts with ""
  EXPECT_EQ(M().DownLoader("font/base")->Signs(), (Strings{"battle", "keep.ui"}));
  EXPECT_EQ(StateOf("u/a"), DownLoaderState::Complete);

  // A sign is kept if it is in the list or starts with the prefix. The battle sign is neither, so
  // tex/atlas loses its only sign and unloads, while font/base stays loaded through keep.ui.
  M().UnLoadUnnecessary({"other"}, "keep.");
  EXPECT_EQ(M().DownLoader("font/base")->Signs(), (Strings{"keep.ui"}));
  EXPECT_EQ(StateOf("tex/atlas"), DownLoaderState::None);
  EXPECT_EQ(StateOf("u/a"), DownLoaderState::Complete);

  // Here the list names the signs to remove, the reverse of UnLoadUnnecessary.
  M().UnLoad({"keep.ui", "other"});
  EXPECT_EQ(StateOf("font/base"), DownLoaderState::None);
  EXPECT_EQ(StateOf("u/a"), DownLoaderState::None);

  // A sign on a loader that is not loaded stays: the array form does nothing in state None.
  M().DownLoader("u/b")->AddSign("x");
  M().UnLoad({"x"});
  EXPECT_EQ(M().DownLoader("u/b")->Signs(), (Strings{"x"}));

  M().GetAsset("u/c", "y");
  // Unloads whatever sign holds a bundle, and clears the signs as well.
  M().Dispose();
  EXPECT_EQ(StateOf("u/c"), DownLoaderState::None);
  EXPECT_TRUE(M().DownLoader("u/c")->Signs().empty());
}

TEST_F(BundleTest, SceneAndLoadAllBundles) {
  auto scene = M().DownLoader("scene/level1.torvo");
  EXPECT_TRUE(scene->IsLevel());
  scene->Load({}, false, "s");
  EXPECT_EQ(scene->State(), DownLoaderState::Complete);
  // A scene bundle has no main asset, and this is a normal finish: the plain line is written and
  // not the error line.
  EXPECT_FALSE(scene->MainAsset());
  ASSERT_TRUE(scene->AssetBundle());
  EXPECT_EQ(log_.Count("Vak.DownLoader.Completes:scene/level1.torvo"), 1u);
  EXPECT_EQ(log_.Count("Vak.DownLoader.Completes.E:"), 0u);

  auto items = M().DownLoader("newatlas/dynamic/items");
  items->Load({}, false, "s");
  ASSERT_TRUE(items->MainAsset());
  // The main asset of a bundle loaded all together is its first entry.
  EXPECT_EQ(items->MainAsset()->name(), "sword");
  for (const char* name : {"sword", "shield", "bow"}) EXPECT_TRUE(items->AssetByName(name)) << name;
  EXPECT_FALSE(items->AssetByName("axe"));
  // Asking by name hands out the instance already loaded, not a second one.
  EXPECT_EQ(M().GetAssetByName("newatlas/dynamic/items", "bow", "t"), items->AssetByName("bow"));
  EXPECT_FALSE(M().DownLoader("u/a")->AssetByName("a"));  // not a load-all bundle
}

TEST_F(BundleTest, PathsStartingWithCsComeFromTheBuiltInResources) {
  torvo::testing::TempDir resources;
  std::filesystem::create_directories(resources / "CSWindow/Prefabs");
  ASSERT_TRUE(torvo::files::WriteFileAtomic(resources / "CSWindow/Prefabs/Panel.txt", std::string("panel")));
  torvo::Resources::Shared().SetRoot(resources.path());

  // The lower-case path must still find CSWindow/Prefabs/Panel.txt, whose folders and file name
  // have capitals.
  auto sync = M().DownLoader("cswindow/prefabs/panel.txt");
  EXPECT_FALSE(sync->IsBundle());
  sync->Load({}, false, "s");
  EXPECT_EQ(Text(sync), "panel");

  // Without this the loader would still be loaded and would call back inside the next Load, so the
  // staged path would not be tested.
  sync->UnLoad("s");
  bool called = false;
  sync->Load([&](std::shared_ptr<DownLoader>) { called = true; }, true, "s");
  EXPECT_FALSE(called);
  ASSERT_TRUE(StepUntil([&] { return called; }, 5));
  EXPECT_EQ(Text(sync), "panel");
}

TEST_F(BundleTest, StagedLoadCallsBackBySignInOrder) {
  auto loader = M().DownLoader("u/a");
  std::vector<std::string> calls;
  loader->Load([&](auto d) { calls.push_back("a1:" + Text(d)); }, true, "a");
  // The loads below ask for a synchronous load, but one is already running, so they join it and
  // wait for its end.
  loader->Load([&](auto) { calls.push_back("b1"); }, false, "b");
  loader->Load([&](auto) { calls.push_back("a2"); }, false, "a");
  EXPECT_EQ(loader->State(), DownLoaderState::Running);
  ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }, 10));
  // Callbacks are grouped by sign, in the order the signs first came. So a2 runs before b1,
  // although it was added after it.
  EXPECT_EQ(calls, (Strings{"a1:u/a:Assets/U/a.txt", "a2", "b1"}));
  // A loaded bundle calls back before Load returns.
  loader->Load([&](auto) { calls.push_back("late"); }, true, "c");
  EXPECT_EQ(calls.back(), "late");
  EXPECT_EQ(loader->Signs(), (Strings{"a", "b", "c"}));
}

TEST_F(BundleTest, LastSignLeavingDuringALoadUnloadsItWhenLoaded) {
  auto loader = M().DownLoader("u/a");
  bool called = false;
  loader->Load([&](auto) { called = true; }, true, "a");
  loader->UnLoad("a");
  // A load under way is not broken off. The loader stays Running, and the missing sign is acted on
  // only when the load ends.
  EXPECT_EQ(loader->State(), DownLoaderState::Running);
  Step(5);
  // The callback of the sign that left is dropped with it.
  EXPECT_FALSE(called);
  EXPECT_EQ(loader->State(), DownLoaderState::None);
  EXPECT_FALSE(loader->AssetBundle());
  EXPECT_EQ(log_.Count("UnLoad: u/a"), 1u);

  // A new Load during the run keeps the result.
  loader->Load([&](auto) {}, true, "a");
  loader->UnLoad();
  // The run started for a is still going. Sign b arrives before it ends, so the bundle has a
  // holder again and is kept.
  loader->Load([&](auto) { called = true; }, true, "b");
  ASSERT_TRUE(StepUntil([&] { return called; }, 10));
  EXPECT_EQ(loader->State(), DownLoaderState::Complete);
  EXPECT_EQ(Text(loader), "u/a:Assets/U/a.txt");
}

TEST_F(BundleTest, CorruptBundleFinishesWithTheErrorLine) {
  for (bool async : {false, true}) {
    auto loader = M().DownLoader("ui/broken");
    int called = 0;
    // Adds 1 for a finish without a main asset and 100 for one with it, so the value 1 below
    // proves both a single call and an empty result.
    loader->Load([&](auto d) { called += d->MainAsset() ? 100 : 1; }, async, "s");
    ASSERT_TRUE(StepUntil([&] { return called > 0; }, 10));
    EXPECT_EQ(called, 1);
    // Complete only says that the load is over. Callers tell success from failure by the main
    // asset.
    EXPECT_EQ(loader->State(), DownLoaderState::Complete);
    // The log is not cleared between the rounds, so the asynchronous one brings the count to 2.
    EXPECT_EQ(log_.Count("Vak.DownLoader.Completes.E:ui/broken,Mj=False"), async ? 2u : 1u);
    // The cause comes with it, once per load: the bundle's file and what is wrong with it.
    EXPECT_EQ(log_.Count("Vak.DownLoader.DownLoad:ui/broken\nerror=" + loader->BundlePath() + ": "), async ? 2u : 1u);
    // Returns the loader to None, so that the second round loads again instead of calling back at
    // once.
    loader->UnLoad("s");
  }
}

TEST_F(BundleTest, PersistentCopyIsPreferred) {
  // The entry name differs from the built-in bundle's, and each entry's text contains its name, so
  // the text read below tells which file was opened.
  BundleDef other{"u/a", {}, {"Assets/U/newer.txt"}};
  Write(persistent_.path() / Name("u/a"), BundleBytes(other));
  auto loader = M().DownLoader("u/a");
  EXPECT_EQ(loader->BundlePath(), (persistent_.path() / Name("u/a")).string());
  loader->Load({}, false, "s");
  EXPECT_EQ(Text(loader), "u/a:Assets/U/newer.txt");
}

class AlternatePackageTest : public BundleTest {
 protected:
  // Runs after the base constructor has written the plain bundles and the table, so the prefix
  // takes effect for loaders first asked for in the tests.
  AlternatePackageTest() {
    AssetDataPath::KeyMaJia() = "mj_";
    // The built-in file of an alternate-package bundle: its alternate name, bytes scrambled.
    auto bytes = BundleBytes(Graph()[9]);  // u/a
    std::string text(bytes.begin(), bytes.end());
    // Changes the string in place, without altering its length.
    GameUtils::AbKey(text);
    Write(builtin_.path() / Name("mj_u/a"), std::vector<std::uint8_t>(text.begin(), text.end()));
  }
};

TEST_F(AlternatePackageTest, CopyIsUnscrambledIntoThePersistentFolderOnce) {
  auto loader = M().DownLoader("u/a");
  EXPECT_TRUE(loader->IsMaJia());
  // The loader looks for the alternate name until the plain copy exists, then switches to the
  // usual one, as checked again after the load.
  EXPECT_EQ(loader->Md5Path(), Name("mj_u/a"));
  bool called = false;
  loader->Load([&](auto) { called = true; }, false, "s");  // alternate bundles load in stages
  EXPECT_FALSE(called);
  ASSERT_TRUE(StepUntil([&] { return called; }, 30));
  EXPECT_EQ(Text(loader), "u/a:Assets/U/a.txt");
  EXPECT_EQ(loader->Md5Path(), Name("u/a"));
  const auto copy = persistent_.path() / Name("u/a");
  // Equal sizes show that the whole bundle was copied; that it is unscrambled shows in the text
  // loaded from it.
  EXPECT_EQ(torvo::files::ReadAll(copy)->size(), BundleBytes(Graph()[9]).size());

  // Later loads open the copy; the built-in file is no longer needed.
  loader->UnLoad("s");
  // With the source removed, the load below can succeed only from the persistent copy.
  torvo::files::Delete(builtin_.path() / Name("mj_u/a"));
  called = false;
  loader->Load([&](auto) { called = true; }, false, "s");
  ASSERT_TRUE(StepUntil([&] { return called; }, 30));
  EXPECT_EQ(Text(loader), "u/a:Assets/U/a.txt");
  EXPECT_EQ(loader->ABDecryption("mj_xyz"), "xyz");
}

TEST_F(AlternatePackageTest, MissingSourceWritesNoCopyAndCanBeRetried) {
  const auto source = builtin_.path() / Name("mj_u/a");
  const auto kept = torvo::files::ReadAll(source);
  torvo::files::Delete(source);
  auto loader = M().DownLoader("u/a");
  bool called = false;
  loader->Load([&](auto) { called = true; }, false, "s");
  // A missing source still ends the load with a callback, so nobody waits for ever.
  ASSERT_TRUE(StepUntil([&] { return called; }, 30));
  EXPECT_EQ(log_.Count("Vak.DownLoader.AsyncDownLoader:" + AssetDataPath::SandPath() + "/" + Name("mj_u/a") + "\nerror="), 1u);
  // A partial or empty file left here would be taken for the finished copy by the next load.
  EXPECT_FALSE(torvo::files::IsFile(persistent_.path() / Name("u/a")));
  EXPECT_FALSE(loader->MainAsset());

  // The failed load counts as Complete, so the loader has to be unloaded before Load tries the
  // source again.
  loader->UnLoad("s");
  ASSERT_TRUE(torvo::files::WriteFileAtomic(source, *kept));
  called = false;
  loader->Load([&](auto) { called = true; }, false, "s");
  ASSERT_TRUE(StepUntil([&] { return called; }, 30));
  EXPECT_EQ(Text(loader), "u/a:Assets/U/a.txt");
}

// The background download serves a bundle that is not on disk yet.
class BackgroundDownloadTest : public BundleTest {
 protected:
  // Starts a local server that has u/a only, removes the built-in file, and installs a download
  // list naming u/a and u/b as pending.
  BackgroundDownloadTest() {
    auto bytes = BundleBytes(Graph()[9]);  // u/a
    body_.assign(bytes.begin(), bytes.end());
    md5_ = ServerConfig::GetMD5HashFromString(body_);
    auto server = std::make_unique<httplib::Server>();
    server->Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
      // Files are requested as their storage name, an underscore and the MD5. Anything else gets
      // 404, so the entry for u/b, with 0 as its MD5, cannot be downloaded.
      if (req.path == "/" + Name("u/a") + "_" + md5_) {
        res.set_content(body_, "application/octet-stream");
      } else {
        res.status = 404;
      }
    });
    // The system picks a free port. Binding before the thread starts makes the number known here,
    // where the resource address is built from it.
    port_ = server->bind_to_any_port("127.0.0.1");
    server_ = std::move(server);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
    ServerConfig::Resource() = "http://127.0.0.1:" + std::to_string(port_);
    torvo::files::Delete(builtin_.path() / Name("u/a"));
    auto hot = HotFixManager::GetInstance();
    auto text = std::make_shared<std::string>();
    hot->_hotFixPlayAndDown = std::make_shared<HotFixPlayAndDown>(
        Name("Version"), text,
        std::vector<HotFixFile>{{Name("u/a"), md5_, static_cast<std::int32_t>(body_.size())},
                                {Name("u/b"), "0", 10}},
        [] {});
  }
  ~BackgroundDownloadTest() override {
    // Services and world go first, while the server still answers. The server is then stopped,
    // which ends the listening call, and the thread joined, because destroying a thread that is
    // still joinable ends the program.
    ShellServices::Release();
    world_.reset();
    server_->stop();
    thread_.join();
  }

  // Real sockets: frames until `done`, bounded by real time.
  bool Pump(const std::function<bool()>& done) {
    // The deadline uses the real clock, since the server's answers do not follow the test's own
    // clock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string body_;
  std::string md5_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

TEST_F(BackgroundDownloadTest, PendingBundleLoadsFromTheDownloadedBytes) {
  EXPECT_TRUE(M().IsHotFixFile("u/a"));
  // u/c is not in the download list, so it is not pending.
  EXPECT_FALSE(M().IsHotFixFile("u/c"));
  auto loader = M().DownLoader("u/a");
  std::vector<std::string> calls;
  loader->Load([&](auto d) { calls.push_back("first:" + Text(d)); }, false, "s");
  loader->Load([&](auto) { calls.push_back("second"); }, false, "t");
  // Load asked for a synchronous load, but the file has to be downloaded first, so both callbacks
  // wait for it.
  EXPECT_EQ(loader->State(), DownLoaderState::Running);
  ASSERT_TRUE(Pump([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, (Strings{"first:u/a:Assets/U/a.txt", "second"}));
  // Once downloaded, the file is no longer pending, and later loads take the ordinary path.
  EXPECT_FALSE(M().IsHotFixFile("u/a"));
  // The download saved the file, so the next load reads it from the persistent folder.
  EXPECT_TRUE(torvo::files::IsFile(persistent_.path() / Name("u/a")));
}

TEST_F(BackgroundDownloadTest, QueueingAsksOnlyForPendingFiles) {
  auto hot = HotFixManager::GetInstance();
  // Of these two only u/b is in the download list.
  M().OnSequenceHoxFixFile({"u/b", "u/c"});
  // At level 2 the queued file comes before the rest of the list (u/a first in it).
  hot->StartPlayAndDown(2);
  ASSERT_TRUE(Pump([&] { return !hot->IsHoxFixPlayAndDown(); }));
  // u/a heads the version list; it is still pending because the queued u/b went first and failed.
  EXPECT_TRUE(hot->IsHotFixFile(Name("u/a")));
  // A failed download leaves its file pending.
  EXPECT_TRUE(hot->IsHotFixFile(Name("u/b")));
}

}  // namespace
}  // namespace bundles_test
