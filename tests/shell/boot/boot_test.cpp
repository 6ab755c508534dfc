/*
 * Checks the wiring between the shell's parts and the way their shared state is cleared. One test
 * walks the links from the SDK bridge through the hot update to the Lua host, looking before and
 * after each later step to see which singleton exists. The other changes settings and singletons
 * across many parts, releases the services once and reads everything back. Both must call Wire
 * first, because the links they follow are looked up in the current services.
 */
#include <gtest/gtest.h>

#include <string>

#include "boot/shell_boot.h"
#include "bundles/ab_dl_manager.h"
#include "bundles/bundle_cipher.h"
#include "bundles/bundle_links.h"
#include "hotfix/hot_fix_links.h"
#include "hotfix/hot_fix_manager.h"
#include "launch/asset_data_path.h"
#include "launch/launch_links.h"
#include "launch/launch_mono.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/frame_manager.h"
#include "luahost/game_utils.h"
#include "luahost/total_manager.h"
#include "platform/sdk_manager.h"
#include "platform/voice_chat_manager.h"
#include "test_world.h"

namespace {

class ShellBootTest : public torvo::testing::WorldTest {
 protected:
  // Runs even when an ASSERT ends a test early, so process-wide state does not reach the next
  // test. The base fixture is destroyed only after this body.
  ~ShellBootTest() override { ShellServices::Release(); }
};

TEST_F(ShellBootTest, EachStageGetsItsSuccessor) {
  ShellBoot::Wire();
  ShellServices& services = ShellServices::Current();
  services.Get<LaunchLinks>().StartSdkBridge();
  EXPECT_NE(SDKManager::Instance(), nullptr);

  // The null check shows that the next stage has not been created by Wire or by the SDK step.
  EXPECT_EQ(HotFixManager::Instance(), nullptr);
  EXPECT_EQ(services.Get<BundleLinks>().downloads(false), nullptr) << "asking makes nothing";
  services.Get<LaunchLinks>().StartHotUpdate();
  auto hotFix = HotFixManager::Instance();
  ASSERT_NE(hotFix, nullptr);
  // The cast compares both sides as PendingDownloads pointers, since a base subobject can have a
  // different address from the whole object.
  EXPECT_EQ(services.Get<BundleLinks>().downloads(false).get(), static_cast<PendingDownloads*>(hotFix.get()));

  EXPECT_EQ(TotalManager::Instance(), nullptr);
  services.Get<HotFixLinks>().startLuaHost();
  auto host = TotalManager::Instance();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(services.Get<BundleLinks>().taskHost(), host) << "bundle loads run on the Lua host";
}

TEST_F(ShellBootTest, ReleaseResetsTheStateOfEveryPart) {
  ShellBoot::Wire();
  AssetDataPath::GetInstance();
  SDKManager::GetInstance();
  // Each value set from here on must differ from its default, or the check after Release would
  // pass without a reset. LaunchGame is set to false for that reason, as it defaults to true, and
  // Port to 1 because it returns to 5200.
  AssetDataPath::IsLog() = true;
  ServerConfig::Port() = 1;
  ServerConfig::ChannelUrls()[0] = "http://x";
  PostWebRequest::PutKey() = "key";
  LaunchMono::LaunchGame() = false;
  SDKManager::ScreenLog() = [](const std::string&) {};
  VoiceChatManager::GetInstance()._isInited = true;
  FrameTick::Create(5, [] {});
  ABDLManager::GetInstance().DownLoader("u/a");
  BundleCipher::SetKeys(std::string(33, 'k'), "mj");
  GameUtils::HaveBundle() = true;
  ProjectSetting::Debugging() = true;

  ShellServices::Release();

  EXPECT_EQ(SDKManager::Instance(), nullptr) << "the component singletons are forgotten";
  EXPECT_FALSE(AssetDataPath::IsLog());
  EXPECT_EQ(AssetDataPath::VakVer(), 0) << "no AssetDataPath instance";
  EXPECT_EQ(ServerConfig::Port(), 5200);
  EXPECT_EQ(ServerConfig::ChannelUrls()[0], "");
  EXPECT_EQ(PostWebRequest::PutKey(), "");
  EXPECT_TRUE(LaunchMono::LaunchGame());
  EXPECT_FALSE(SDKManager::ScreenLog());
  EXPECT_FALSE(VoiceChatManager::GetInstance()._isInited);
  EXPECT_EQ(FrameManager::GetInstance().Count(), 0u);
  EXPECT_EQ(ABDLManager::GetInstance().DownLoaderCount(), 0u);
  EXPECT_EQ(BundleCipher::BundleKey(), "");
  EXPECT_EQ(BundleCipher::KeyMaJia(), "");
  EXPECT_FALSE(GameUtils::HaveBundle());
  EXPECT_FALSE(ProjectSetting::Debugging());
  // Current() is asked again after Release, and an empty startLuaHost converts to false.
  EXPECT_FALSE(ShellServices::Current().Get<HotFixLinks>().startLuaHost) << "the links go with the state";
}

}  // namespace
