/*
 * Tests the bridge between the game's SDK calls and its host, using a scripted host that gives
 * prepared answers and keeps a record of the calls. Calls go out through the manager's MsdkApi and
 * are looked up by name in that record; events come in as comma-separated texts through JavaEvent
 * and either change stored values or reach the listener. With no host the same calls get desktop
 * answers. Tests that need a host install it before they first ask for the manager.
 */
#include <gtest/gtest.h>

#include "boot/shell_boot.h"
#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "platform/sdk_for_android.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/core/preferences.h"
#include "torvo/host/host_bridge.h"

namespace {

using torvo::HostObject;
using torvo::ScriptedHost;

class SdkTest : public torvo::testing::WorldTest {
 protected:
  SdkTest() { ShellBoot::Wire(); }
  ~SdkTest() override {
    // The current host is shared by the whole process, so leaving it in place would let the next
    // test run against this test's script.
    torvo::HostBridge::SetCurrent(nullptr);
    ShellServices::Release();
  }

  // A scripted Android host with the SDK object and the notification class.
  std::shared_ptr<ScriptedHost> InstallHost(bool sdk_login) {
    auto host = std::make_shared<ScriptedHost>();
    HostObject main = host->AddClass("com.torvo3d.player.MainAct");
    sdk_ = host->AddObject("SdkAct");
    // The SDK object is reached through its class: asking MainAct for SdkAct hands out sdk_, and
    // the answers below belong to that object.
    host->SetAnswer(main, "SdkAct", sdk_);
    host->AddClass("com.torvo3d.player.Utils.NotifiMgr");
    host->SetAnswer(sdk_, "IsSdkLogin", sdk_login);
    host->SetAnswer(sdk_, "IsSdkQuitUI", true);
    // A host value is a variant, so the types are spelled out here: a 32-bit integer for the
    // notch, a string for the insets.
    host->SetAnswer(sdk_, "GetLiuHai", std::int32_t{88});
    host->SetAnswer(sdk_, "GetSafeInsets", std::string("1,2,3,4"));
    host->SetAnswer(sdk_, "HasRight", false);
    torvo::HostBridge::SetCurrent(host);
    return host;
  }

  // Starts from an empty record, so a test sees the events raised from this point on.
  void Listen(SDKManager& manager) {
    received_.clear();
    manager.Listen([this](const std::string& s) { received_.push_back(s); });
  }

  HostObject sdk_;
  std::vector<std::string> received_;
};

TEST_F(SdkTest, DesktopFallsBackToTheBase) {
  AssetDataPath::GetInstance();
  ASSERT_NE(world_->FindObject("SDKManager"), nullptr) << "the settings start the bridge";
  auto manager = SDKManager::GetInstance();
  EXPECT_EQ(SDKManager::GetInstance(), manager);
  EXPECT_EQ(world_->FindObject("SDKManager").get(), manager->object());
  EXPECT_TRUE(log_.Contains("Vak.SDKForAndroid:"));
  // The desktop gets the Android class as well. Its host object is empty, and that is what makes
  // the calls below give the base answers: zero insets, rights granted, no quit panel.
  auto* android = dynamic_cast<SDKForAndroid*>(manager->MsdkApi.get());
  ASSERT_NE(android, nullptr);
  EXPECT_FALSE(android->_androidJO);
  EXPECT_EQ(manager->MsdkApi->GetSafeInsets(), "0,0,0,0");
  EXPECT_TRUE(manager->MsdkApi->HasRight("mic"));
  EXPECT_FALSE(manager->MsdkApi->OpenQuitPanel());

  Listen(*manager);
  manager->MsdkApi->AfSdk_Event("Logout");
  // Init raises no event of its own here, so the single entry expected below comes from the Logout
  // before it.
  manager->MsdkApi->AfSdk_Event("Init");
  EXPECT_EQ(received_, std::vector<std::string>{"LogoutCallBack"});
}

TEST_F(SdkTest, HostEventsAndConfigurationValues) {
  auto manager = SDKManager::GetInstance();
  Listen(*manager);
  std::vector<std::string> screen;
  SDKManager::ScreenLog() = [&](const std::string& s) { screen.push_back(s); };

  // Only the first two commas separate fields: "SetDic,url,a,b,c" stores "a,b,c" under "url".
  EXPECT_TRUE(torvo::SendMessage(*world_, "SDKManager", "JavaEvent", "SetDic,url,a,b,c"));
  manager->JavaEvent("SetDic,flag");
  manager->JavaEvent("SetDic,,ignored");
  manager->JavaEvent("ScreenLog,fps 30");
  manager->JavaEvent("LoginSuccess,7");
  EXPECT_EQ(manager->MsdkApi->GetDic("url"), "a,b,c");
  EXPECT_EQ(manager->MsdkApi->_dic.count("flag"), 1u);
  // Three SetDic events leave two entries: "url", and "flag" with no value given. The one with an
  // empty key is dropped.
  EXPECT_EQ(manager->MsdkApi->_dic.size(), 2u);
  EXPECT_EQ(screen, std::vector<std::string>{"fps 30"});
  // SetDic and ScreenLog are used up by the manager; a text it has no use for itself goes to the
  // listener whole, with its argument.
  EXPECT_EQ(received_, std::vector<std::string>{"LoginSuccess,7"});

  // Without an SDK login the user id is the device preference.
  manager->JavaEvent("SetDic,UserID,u-42");
  EXPECT_EQ(manager->MsdkApi->SdkLoginType, 1);
  EXPECT_EQ(world_->preferences().GetString("UserID"), "u-42");
  // The user id is kept in one place: the dictionary has no entry for it, and GetDic reads it from
  // the preferences.
  EXPECT_EQ(manager->MsdkApi->_dic.count("UserID"), 0u);
  EXPECT_EQ(manager->MsdkApi->GetDic("UserID"), "u-42");

  // The game's events are logged when the host asks for it, and read as "SetDic," texts.
  manager->MsdkApi->AfSdk_Event("Init");
  // The same event is sent before and after the switch, so the log line can be put down to sdk_log
  // alone.
  EXPECT_FALSE(log_.Contains("Torvo.SDKBase.AfSdk_Event:Init"));
  manager->MsdkApi->AfSdk_Event("SetDic,sdk_log,1");
  manager->MsdkApi->AfSdk_Event("Init");
  EXPECT_TRUE(log_.Contains("Torvo.SDKBase.AfSdk_Event:Init"));
}

TEST_F(SdkTest, AndroidHostWithoutOwnLogin) {
  auto host = InstallHost(false);
  auto manager = SDKManager::GetInstance();
  Listen(*manager);
  manager->MsdkApi->AfSdk_Event("Init");
  manager->MsdkApi->AfSdk_Event("Logout");
  manager->MsdkApi->AfSdk_Event("SetDic,sdk_log,1");
  auto events = host->CallsOf("CsEvent");
  // Three events were sent and two reached the host. As the host has no login of its own, Logout
  // is answered on this side with LogoutCallBack.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args, std::vector<torvo::HostValue>{std::string("Init")});
  EXPECT_EQ(events[1].args, std::vector<torvo::HostValue>{std::string("SetDic,sdk_log,1")});
  EXPECT_EQ(received_, std::vector<std::string>{"LogoutCallBack"});
  EXPECT_EQ(manager->MsdkApi->GetDic("sdk_log"), "") << "events sent to the host are not read here";
  EXPECT_FALSE(manager->MsdkApi->OpenQuitPanel());
  // The host was set up to answer true, yet the panel stays closed without the question being
  // asked, because there is no SDK login.
  EXPECT_TRUE(host->CallsOf("IsSdkQuitUI").empty());

  EXPECT_EQ(manager->MsdkApi->GetLiuHai(), 88);
  EXPECT_EQ(manager->MsdkApi->GetSafeInsets(), "1,2,3,4");
  EXPECT_FALSE(manager->MsdkApi->HasRight("mic"));
  EXPECT_EQ(host->CallsOf("HasRight").front().args, std::vector<torvo::HostValue>{std::string("mic")});
  manager->MsdkApi->PhotoUI("head", 128, 96);
  EXPECT_EQ(host->CallsOf("PhotoUI").front().args,
            (std::vector<torvo::HostValue>{std::string("head"), std::int32_t{128}, std::int32_t{96}}));
}

TEST_F(SdkTest, AndroidHostWithSdkLogin) {
  auto host = InstallHost(true);
  auto manager = SDKManager::GetInstance();
  Listen(*manager);
  manager->MsdkApi->AfSdk_Event("Logout");
  // With an SDK login the Logout goes to the host, and nothing is raised here; compare the test
  // above, where the listener hears it at once.
  EXPECT_EQ(host->CallsOf("CsEvent").size(), 1u);
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(manager->MsdkApi->IsSdkLogin());
  EXPECT_TRUE(manager->MsdkApi->OpenQuitPanel());
  manager->JavaEvent("SetDic,UserID,u-7");
  EXPECT_EQ(manager->MsdkApi->GetDic("UserID"), "u-7");
  // With an SDK login the id stays in the dictionary and the device preference is left untouched.
  EXPECT_FALSE(world_->preferences().HasKey("UserID"));
}

TEST_F(SdkTest, Notifications) {
  auto host = InstallHost(false);
  auto manager = SDKManager::GetInstance();
  auto now = std::chrono::system_clock::now();
  // A moment that has already passed is dropped, and the host hears nothing of it.
  manager->MsdkApi->NotificationMessage(1, "t", "c", now - std::chrono::seconds(5), false);
  EXPECT_TRUE(host->CallsOf("AddNotifi").empty());

  manager->MsdkApi->NotificationMessage(2, "t", "c", now + std::chrono::hours(1), false);
  manager->MsdkApi->NotificationMessage(3, "r", "d", now + std::chrono::minutes(1), true);
  // One-time and daily messages go to different host methods, so each list should hold exactly one
  // call.
  auto once = host->CallsOf("AddNotifi");
  auto daily = host->CallsOf("AddRepeatNotifi");
  ASSERT_EQ(once.size(), 1u);
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_EQ(once[0].target, "com.torvo3d.player.Utils.NotifiMgr");
  ASSERT_EQ(once[0].args.size(), 4u);
  EXPECT_EQ(std::get<std::int32_t>(once[0].args[0]), 2);
  auto delay = std::get<std::int64_t>(once[0].args[1]);
  // The delay is in milliseconds, and one hour is 3600000. The code reads the clock after the test
  // did, so the value can be a little less but not more; ten seconds are allowed for a slow
  // machine.
  EXPECT_LE(delay, 3600000);
  EXPECT_GT(delay, 3600000 - 10000);
  EXPECT_EQ(once[0].args[2], torvo::HostValue(std::string("t")));
  ASSERT_EQ(daily[0].args.size(), 5u);
  // The daily call has a fifth argument, the interval of the repeat: 24 * 60 * 60 * 1000 =
  // 86400000 milliseconds.
  EXPECT_EQ(std::get<std::int64_t>(daily[0].args[4]), 86400000);

  manager->MsdkApi->CleanNotification();
  EXPECT_EQ(host->CallsOf("CancelNotifi").size(), 1u);
}

TEST_F(SdkTest, BaseNotchRule) {
  struct Case {
    const char* os;
    int width;
    int height;
    int expected;
  };
  // Android 8.1 is API level 27, so the first two texts name the same level in two ways. Both need
  // the long screen: 2160 / 1080 is 2, while 1920 / 1080 is about 1.78 and gives 0. At level 29
  // the long screen gives 0 too.
  for (const Case& c : {Case{"Android OS 9 / API-27 (x)", 2160, 1080, 64}, Case{"Android OS 8.1.0", 2160, 1080, 64},
                        Case{"Android OS 9 / API-27 (x)", 1920, 1080, 0}, Case{"Android OS 10 / API-29", 2160, 1080, 0}}) {
    world_->application().set_operating_system(c.os);
    world_->application().set_screen_size(c.width, c.height);
    SDKBase base;
    EXPECT_EQ(base.GetLiuHai(), c.expected) << c.os << " " << c.width << "x" << c.height;
  }
}

TEST_F(SdkTest, PhonePath) {
  AssetDataPath::OS() = OperatingSystem::ANDROID;
  EXPECT_EQ(SDKManager::GetPhonePath("/sdcard/a.png"), "file:///sdcard/a.png");
  AssetDataPath::OS() = OperatingSystem::WINDOWS;
  EXPECT_EQ(SDKManager::GetPhonePath("/sdcard/a.png"), "/sdcard/a.png");
}

}  // namespace
