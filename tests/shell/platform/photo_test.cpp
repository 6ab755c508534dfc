/*
 * Tests the picking of a photo from two sides: a desktop dialog started as a separate program
 * through an environment variable, and a host that reports a file path to SetPhoto. The fixture
 * writes a small shell script to play the dialog, and the tests step the world until the callback
 * has run, because the dialog's answer comes later than the call. The temporary folder also plays
 * the build's folder, so the cut picture lands there. The variable and the singletons belong to
 * the process, so the fixture clears both when it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/files/files.h"

namespace {

class PhotoTest : public torvo::testing::WorldTest {
 protected:
  PhotoTest() {
    // A desktop build's layout: the result goes beside the "_Data" folder.
    world_->application().set_streaming_assets_path((dir_.path() / "Game_Data" / "StreamingAssets").string());
  }
  ~PhotoTest() override {
    unsetenv("TORVO_FILE_DIALOG");
    ShellServices::Release();
  }

  // A stand-in for the file dialog that answers `path`, or fails when it is empty.
  void Dialog(const std::string& path) {
    std::string script = (dir_.path() / "dialog.sh").string();
    std::string body = path.empty() ? "#!/bin/sh\nexit 1\n" : "#!/bin/sh\nprintf '%s\\n' '" + path + "'\n";
    // A fatal assertion needs a function that returns void, and it leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(torvo::files::WriteFileAtomic(script, body));
    chmod(script.c_str(), 0755);
    setenv("TORVO_FILE_DIALOG", script.c_str(), 1);
  }

  // Steps the world until the condition holds, for at most ten seconds of real time. The condition
  // is tested before the deadline, so one that already holds returns true without a step.
  bool Wait(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      // The dialog is a separate process, so real time has to pass for it; stepping the world
      // alone would spin the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  torvo::testing::TempDir dir_;
};

TEST_F(PhotoTest, DesktopPickResizesAndDelivers) {
  // The picture is 4 by 2 and the expected result 3 by 3, so one side shrinks and the other grows.
  // A single flat colour keeps the middle pixel red however the resize mixes its neighbours.
  torvo::Texture2D source("src", 4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) source.SetPixel(x, y, torvo::Color{1.0f, 0.0f, 0.0f, 1.0f});
  std::string picked = (dir_.path() / "picked.png").string();
  ASSERT_TRUE(torvo::files::WriteFileAtomic(picked, source.EncodeToPNG()));
  Dialog(picked);

  auto manager = SDKManager::GetInstance();
  std::optional<std::vector<std::uint8_t>> got;
  bool called = false;
  manager->PhotoUI("head", 0, 3, [&](const std::vector<std::uint8_t>* bytes) {
    called = true;
    // The bytes are copied, so the checks below do not depend on how long the pointer stays good
    // after the callback.
    if (bytes) got = *bytes;
  });
  ASSERT_TRUE(Wait([&] { return called; }));
  ASSERT_TRUE(got.has_value()) << "no bytes";
  auto decoded = torvo::Texture2D::Decode("cut", *got);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  const auto& result = *decoded;
  EXPECT_EQ(result->width(), 3);
  EXPECT_EQ(result->height(), 3);
  EXPECT_NEAR(result->GetPixel(1, 1).r, 1.0f, 0.01f);
  // StreamingAssets lies in Game_Data, and Game_Data lies in the temporary folder, so "beside the
  // _Data folder" means directly in dir_.
  EXPECT_TRUE(torvo::files::IsFile(dir_.path() / "cut.png"));
}

TEST_F(PhotoTest, NothingChosenDeliversNone) {
  Dialog("");
  auto manager = SDKManager::GetInstance();
  bool called = false;
  // A marker that is never dereferenced: it differs from null, so a null at the end can have come
  // from nowhere but the callback.
  const std::vector<std::uint8_t>* seen = reinterpret_cast<const std::vector<std::uint8_t>*>(1);
  manager->PhotoUI("head", 8, 8, [&](const std::vector<std::uint8_t>* bytes) {
    called = true;
    seen = bytes;
  });
  ASSERT_TRUE(Wait([&] { return called; }));
  EXPECT_EQ(seen, nullptr);
  EXPECT_TRUE(log_.Contains("Vak.SDKForWin.CheckTalk:"));
}

TEST_F(PhotoTest, AnOpenDialogEndsWithItsOwner) {
  // The dialog notes its start, then waits a minute for a user who never comes.
  const auto starts = dir_.path() / "starts";
  std::string script = (dir_.path() / "slow.sh").string();
  // The script appends, so a second run would leave a second line in the file. The exec turns the
  // shell itself into the sleep, so ending that one process leaves no child behind.
  ASSERT_TRUE(torvo::files::WriteFileAtomic(
      script, "#!/bin/sh\necho started >> '" + starts.string() + "'\nexec sleep 60\n"));
  chmod(script.c_str(), 0755);
  setenv("TORVO_FILE_DIALOG", script.c_str(), 1);
  // Made directly and not through the manager, so that the test decides when the owner is
  // destroyed.
  auto base = std::make_unique<SDKBase>();
  base->PhotoUI("head", 8, 8);
  base->PhotoUI("head", 8, 8);  // ignored while the question is open
  ASSERT_TRUE(Wait([&] { return torvo::files::IsFile(starts); })) << "the dialog never started";
  auto start = std::chrono::steady_clock::now();
  base.reset();
  // Without ending the dialog this would wait for the whole minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // One start only: the second call opened no dialog of its own.
  EXPECT_EQ(torvo::files::ReadText(starts), "started\n");
}

TEST_F(PhotoTest, HostAnswers) {
  auto manager = SDKManager::GetInstance();
  int calls = 0;
  std::optional<std::vector<std::uint8_t>> got;
  auto callback = [&](const std::vector<std::uint8_t>* bytes) {
    ++calls;
    // A null answer empties the optional again, so bytes from an earlier answer cannot pass for
    // new ones.
    got = bytes ? std::optional(*bytes) : std::nullopt;
  };

  // A stored callback serves one answer and is then cleared, so it is set again before the next.
  // The empty path stands for a cancelled choice and delivers null.
  manager->_funcImg = callback;
  EXPECT_TRUE(torvo::SendMessage(*world_, "SDKManager", "SetPhoto", ""));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got.has_value());
  EXPECT_FALSE(manager->_funcImg);

  std::string file = (dir_.path() / "photo.bin").string();
  ASSERT_TRUE(torvo::files::WriteFileAtomic(file, std::string("abc")));
  manager->_funcImg = callback;
  manager->SetPhoto(file);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{'a', 'b', 'c'}));

  // A file that cannot be read keeps the callback pending.
  manager->_funcImg = callback;
  manager->SetPhoto((dir_.path() / "missing.bin").string());
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(manager->_funcImg);

  // Android reads the picked file as an address.
  AssetDataPath::OS() = OperatingSystem::ANDROID;
  // No callback is set here: the one left pending by the missing file takes this answer. It is
  // waited for and not checked at once, unlike the direct read above.
  manager->SetPhoto(file);
  ASSERT_TRUE(Wait([&] { return calls == 3; }));
  EXPECT_EQ(got, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(PhotoTest, ResultFolderOfTheBuild) {
  struct Case {
    const char* streaming;
    const char* folder;
  };
  // A folder ending in "_Data" gives its parent, a project's Assets folder gives the SdkFile path
  // below the project, and a path of neither shape gives an empty text. The results use
  // backslashes although the inputs use forward slashes.
  for (const Case& c : {Case{"C:/Games/Zora/Zora_Data/StreamingAssets", "C:\\Games\\Zora\\"},
                        Case{"D:/proj/Assets/StreamingAssets", "D:\\proj\\SdkFile\\AfterBuild_PC\\NoSdk\\"},
                        Case{"/opt/game/streaming", ""}}) {
    world_->application().set_streaming_assets_path(c.streaming);
    SDKBase base;
    EXPECT_EQ(base.DirExe(), c.folder) << c.streaming;
  }
}

}  // namespace
