// The background download: order by level, waiting loaders, failures, completion.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "../launch/devserver_process.h"
#include "boot/shell_boot.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_play_and_down.h"
#include "launch/asset_data_path.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/game_utils.h"
#include "test_world.h"
#include "torvo/files/files.h"
#include "torvo/io/web_request.h"

namespace {

namespace fs = std::filesystem;

// Digests the raw bytes and hands the result on with its explicit length n, because a digest may
// contain zero bytes that would cut a C string short.
std::string Md5(const std::string& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  return GameUtils::GetStrX2(std::string(reinterpret_cast<char*>(d), n));
}

// Gives each test four pending files, a real server that holds them and a manager whose background
// download is built by hand. Loaders, queueing and level changes go through the manager, as in
// normal use, while the outcome is read from text_, the persistent folder and completions_.
class PlayAndDownTest : public torvo::testing::WorldTest {
 protected:
  PlayAndDownTest() {
    ShellBoot::Wire();
    // Four files a1..a4 on a resource server; the names stand in for storage names.
    for (int i = 1; i <= 4; ++i) {
      HotFixFile f;
      f.Name = "a" + std::to_string(i);
      std::string bytes = "contents of " + f.Name;
      f.MD5 = Md5(bytes);
      f.Size = static_cast<int>(bytes.size());
      // The stored name is Name_MD5, so a1 is served as "a1_" plus its digest. The tests rely on
      // this when a fault for the prefix "/a2_" hits a2 and none of the others.
      EXPECT_TRUE(torvo::files::WriteFileAtomic(served_.path() / (f.Name + "_" + f.MD5), bytes));
      files_.push_back(f);
    }
    server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", served_.path().string()});
    EXPECT_TRUE(server_->ok());
    world_->application().set_platform(torvo::Platform::kWindows);
    AssetDataPath::GetInstance();
    // Can be set only once the server is up, since base() contains the port it was given.
    ServerConfig::Resource() = server_->base();
    // The manager only hosts the fetches here: keep its own run from starting.
    manager_ = HotFixManager::GetInstance();
    manager_->set_enabled(false);
    // Starts with a complete first line. The download adds one line per saved file to this shared
    // text, which is how SavedOrder() learns the order.
    text_ = std::make_shared<std::string>("1000010,False\n");
    manager_->_versionFileName = "Version";
    manager_->_hotFixPlayAndDown = std::make_shared<HotFixPlayAndDown>("Version", text_, files_, [this] {
      ++completions_;
      manager_->SaveNewVersion();
    });
  }
  // The world is reset here and not left to the base class: base members outlive this class's
  // members, so the world would otherwise still exist after server_, files_ and text_ were gone.
  ~PlayAndDownTest() override {
    ShellServices::Release();
    world_.reset();
  }

  // Checks the condition before the first frame, so one that already holds costs no step. The
  // limit is 20 seconds of real time, because the transfers are real; false means it ran out.
  bool RunUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
    }
    return true;
  }
  // Idle means that no download is running, not that all files are there. It is true before
  // anything has started too, so start a load or a level first.
  bool RunUntilIdle() {
    return RunUntil([&] { return !manager_->IsHoxFixPlayAndDown(); });
  }
  // The names in the order the background download saved them.
  std::vector<std::string> SavedOrder() const {
    std::vector<std::string> out;
    // Skips the version line, then takes the text before the first comma of each line.
    // "1000010,False\na3,<md5>,14\n" gives {"a3"}. Records must end with a newline, as the next
    // one is looked for at lf + 1.
    std::size_t at = text_->find('\n') + 1;
    while (at < text_->size()) {
      std::size_t lf = text_->find('\n', at);
      out.push_back(text_->substr(at, text_->find(',', at) - at));
      at = lf + 1;
    }
    return out;
  }
  // Sets or clears a failure rule on the dev server and waits for the reply, so the rule is in
  // force before the next download begins. A failed ASSERT leaves this helper but not the calling
  // test.
  void Fault(const std::string& query) {
    auto http = std::make_shared<PostWebRequest>();
    auto request = http->GetIn(server_->base() + "/__fault?" + query, 0);
    ASSERT_TRUE(RunUntil([&] { return request->done(); }));
  }

  torvo::testing::TempDir served_;
  std::vector<HotFixFile> files_;
  std::unique_ptr<DevServerProcess> server_;
  std::shared_ptr<HotFixManager> manager_;
  std::shared_ptr<std::string> text_;
  int completions_ = 0;

  // A missing file reads as "", the same as an empty one.
  std::string Text(const std::string& name) const {
    return torvo::files::ReadText(persistent_.path() / name).value_or("");
  }
};

TEST_F(PlayAndDownTest, DefaultLevelFetchesOnlyWhatLoadersWaitFor) {
  std::vector<std::string> got;
  manager_->LoadHoxFixFile("a3", [&](HotFixEvent e, const std::string* bytes) {
    EXPECT_EQ(e, HotFixEvent::Complete);
    got.push_back(*bytes);
  });
  // A second loader for the same name shares the one download: both are answered in the order they
  // asked, and a3 is saved once.
  manager_->LoadHoxFixFile("a3", [&](HotFixEvent, const std::string* bytes) { got.push_back("second:" + *bytes); });
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(got, (std::vector<std::string>{"contents of a3", "second:contents of a3"}));
  EXPECT_EQ(SavedOrder(), (std::vector<std::string>{"a3"}));
  // Four files less a3: at the default level the chain stops when no loader is waiting.
  EXPECT_EQ(manager_->GetHotFixPlayAndDownLeftCount(), 3);
  EXPECT_EQ(Text("a3"), "contents of a3");
}

TEST_F(PlayAndDownTest, LoaderWaitingForAStreamedFileGetsItsBytes) {
  manager_->StreamBytes = 1;  // every file goes to disk as it arrives
  std::string got;
  // The loader still has to receive the whole contents, although the file went to disk in pieces
  // under a temporary name.
  manager_->LoadHoxFixFile("a3", [&](HotFixEvent e, const std::string* bytes) {
    if (e == HotFixEvent::Complete) got = *bytes;
  });
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(got, "contents of a3");
  EXPECT_EQ(Text("a3"), "contents of a3");
  EXPECT_FALSE(torvo::files::Exists(persistent_.path() / "a3.tmp-download"));
}

TEST_F(PlayAndDownTest, LevelTwoPutsWaitingLoadersThenQueuedFilesThenTheRest) {
  manager_->SequenceHoxFixFile("a4");
  manager_->StartPlayAndDown(0);  // level 0 stops at once
  manager_->LoadHoxFixFile("a2", [](HotFixEvent, const std::string*) {});
  manager_->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntil([&] { return manager_->IsHoxFixComplete(); }));
  // a2 has a waiting loader, a4 was queued by name, and a1 and a3 follow in list order.
  EXPECT_EQ(SavedOrder(), (std::vector<std::string>{"a2", "a4", "a1", "a3"}));
  EXPECT_EQ(completions_, 1);
  // Dropped after completion: neutral answers from now on.
  EXPECT_EQ(manager_->_hotFixPlayAndDown, nullptr);
  EXPECT_EQ(manager_->GetHotFixPlayAndDowneSumCount(), 0);
  EXPECT_EQ(manager_->HoxFixTotalSize(), 0);
}

TEST_F(PlayAndDownTest, LastFileAtLevelOneCompletesOnlyOnTheNextLevelTwoStart) {
  // Holds its own reference, so the object can be questioned whether or not the manager still
  // keeps it.
  auto background = manager_->_hotFixPlayAndDown;
  for (int i = 1; i <= 4; ++i) manager_->LoadHoxFixFile("a" + std::to_string(i), [](HotFixEvent, const std::string*) {});
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(background->IsComplete());
  // All four files are saved, yet the completion callback has not run. The level 2 start below
  // finds nothing left and calls it at once, without a frame in between.
  EXPECT_EQ(completions_, 0);
  manager_->StartPlayAndDown(2);
  EXPECT_EQ(completions_, 1);
}

TEST_F(PlayAndDownTest, FailedFileKeepsItsLoaderWaitingAndComesFirstNextTime) {
  int failures = 0;
  manager_->LuaPlayAndDownEvent([&](int code) {
    EXPECT_EQ(code, 2);
    ++failures;
  });
  Fault("prefix=/a2_&status=500");
  std::string got;
  manager_->LoadHoxFixFile("a2", [&](HotFixEvent e, const std::string* bytes) {
    if (e == HotFixEvent::Complete) got = *bytes;
  });
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(got.empty());
  // The failed file stays pending and its loader has not been answered, so the second run serves
  // that loader without another LoadHoxFixFile call.
  EXPECT_TRUE(manager_->IsHotFixFile("a2"));
  Fault("clear=1");
  // a4 is queued on purpose: a2 must still come first, because a waiting loader outranks a queued
  // name.
  manager_->SequenceHoxFixFile("a4");
  manager_->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntil([&] { return manager_->IsHoxFixComplete(); }));
  EXPECT_EQ(got, "contents of a2");
  EXPECT_EQ(SavedOrder().front(), "a2");
}

TEST_F(PlayAndDownTest, LoaderWaitingForANameThatIsNotPendingIsAnsweredWithError) {
  std::vector<HotFixEvent> answers;
  manager_->LoadHoxFixFile("not-pending", [&](HotFixEvent e, const std::string* bytes) {
    answers.push_back(e);
    // An Error answer carries no bytes, so a loader has to look at the event before it uses the
    // pointer.
    EXPECT_EQ(bytes, nullptr);
  });
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(answers, (std::vector<HotFixEvent>{HotFixEvent::Error}));
  EXPECT_EQ(log_.Count("HotFixPlayAndDown.Load: not a pending file: not-pending"), 1u);
  EXPECT_EQ(manager_->GetHotFixPlayAndDownLeftCount(), 4);
}

TEST_F(PlayAndDownTest, StorageFailureStopsTheChainWithCodeOne) {
  int code = 0;
  manager_->LuaPlayAndDownEvent([&](int c) { code = c; });
  // Makes writes fail for as long as this object lives, here to the end of the test. The code is
  // then 1, while a failed download reports 2.
  torvo::files::ScopedWriteFaults full([](const fs::path&) { return torvo::files::WriteFault::kFail; });
  manager_->StartPlayAndDown(2);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(code, 1);
  // No file was stored, so all four are still pending for a later start.
  EXPECT_EQ(manager_->GetHotFixPlayAndDownLeftCount(), 4);
}

}  // namespace
