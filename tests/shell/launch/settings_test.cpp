/*
 * Checks how the shell's static settings get their values: from the platform, the package
 * settings, AppConfig and the server configuration. Constructing AssetDataPath through GetInstance
 * loads the platform paths and package settings, and ServerConfig then parses texts handed to it
 * as strings. These values live in ShellServices, so a test that needs a fresh load calls Release,
 * changes its inputs and calls GetInstance again. The tests read local files and strings and make
 * no network request.
 */
#include <gtest/gtest.h>

#include "launch/asset_data_path.h"
#include "launch/get_json.h"
#include "launch/l.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/core/package_settings.h"
#include "torvo/files/files.h"

namespace {

using torvo::Platform;

class SettingsTest : public torvo::testing::WorldTest {
 protected:
  // The path must be set before the first GetInstance, which takes its paths and package settings
  // from the application at that moment.
  SettingsTest() {
    world_->application().set_streaming_assets_path((builtin_.path() / "StreamingAssets").string());
    torvo::files::CreateFolders(builtin_.path() / "StreamingAssets");
  }
  ~SettingsTest() override { ShellServices::Release(); }

  // Takes effect at the next construction of AssetDataPath, so it has to come before GetInstance.
  void WriteSettings(const torvo::PackageSettings& s) {
    ASSERT_TRUE(torvo::files::WriteFileAtomic(builtin_.path() / "StreamingAssets" / "package-settings.json", s.ToJson()));
  }

  torvo::testing::TempDir builtin_;
};

TEST_F(SettingsTest, PlatformPathRules) {
  struct Case {
    Platform platform;
    bool streaming_prefixed;
    bool persistent_prefixed;
    OperatingSystem os;
  };
  for (const Case& c : {Case{Platform::kEditor, true, true, OperatingSystem::Editor},
                        Case{Platform::kWindows, true, true, OperatingSystem::WINDOWS},
                        Case{Platform::kAndroid, false, true, OperatingSystem::ANDROID},
                        Case{Platform::kIOS, true, true, OperatingSystem::IOS},
                        Case{Platform::kOther, false, false, OperatingSystem::Editor}}) {
    SCOPED_TRACE(std::string(torvo::ToString(c.platform)));
    // Ends the instance of the previous case; otherwise GetInstance would return it with the old
    // platform's paths.
    ShellServices::Release();
    world_->application().set_platform(c.platform);
    // Called for its effect: the construction fills the static values read below.
    AssetDataPath::GetInstance();
    std::string sand = world_->application().streaming_assets_path();
    std::string persistent = world_->application().persistent_data_path();
    EXPECT_EQ(AssetDataPath::SandPath(), sand);
    EXPECT_EQ(AssetDataPath::StreamingAssetsPath(), (c.streaming_prefixed ? "file://" : "") + sand + "/");
    EXPECT_EQ(AssetDataPath::PersistentDataPath(), (c.persistent_prefixed ? "file://" : "") + persistent + "/");
    EXPECT_EQ(AssetDataPath::OS(), c.os);
    EXPECT_EQ(AssetDataPath::VakVer(), 2021);
  }
}

TEST_F(SettingsTest, SecondConstructionFails) {
  AssetDataPath::GetInstance();
  // A try block is used because the message is compared as well as the exception type.
  try {
    AssetDataPath second;
    FAIL() << "a second instance was made";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "单件实例错误");
  }
  EXPECT_EQ(&AssetDataPath::GetInstance(), &AssetDataPath::GetInstance());
}

TEST_F(SettingsTest, PackageSettingsAndDefaults) {
  AssetDataPath::GetInstance();
  // No settings file exists yet, so these are the built-in defaults, and the log names the file.
  EXPECT_EQ(AssetDataPath::ChannelStatus(), 5);
  EXPECT_EQ(AssetDataPath::ResVersion(), 1000009);
  EXPECT_EQ(AssetDataPath::AppConfigFile(), "AppConfig");
  EXPECT_TRUE(log_.Contains("package-settings.json"));
  ShellServices::Release();

  torvo::PackageSettings s;
  // Numbers are stored as doubles in the settings; 14.0 is read back as the integer 14.
  s.Set("build", "ChannelStatus", 14.0);
  s.Set("build", "IsLog", true);
  // This value is put in front of resource names: with "kx_", Loading1.png becomes kx_Loading1.png
  // and AppConfig becomes kx_AppConfig.
  s.Set("build", "KeyMaJia", std::string("kx_"));
  s.Set("build", "SdkDir", std::string("DavuVar2Iva"));
  std::vector<torvo::PackageSettings::Scalar> urls;
  // Nine rows, so index 8, checked below, is the last.
  for (int i = 0; i < 9; ++i) urls.emplace_back("http://c" + std::to_string(i));
  s.Set("config", "ChannelUrls", urls);
  s.Set("config", "DevServerIp", std::string("10.0.0.7"));
  s.Set("config", "PutKey", std::string("put-key-0123456789ab"));
  s.Set("config", "GetKey", std::string("get-key-0123456789ab"));
  WriteSettings(s);
  AssetDataPath::GetInstance();
  EXPECT_EQ(AssetDataPath::ChannelStatus(), 14);
  EXPECT_TRUE(AssetDataPath::IsLog());
  EXPECT_EQ(AssetDataPath::ClientVersion(), 3);  // absent: the shipped value
  EXPECT_EQ(AssetDataPath::SdkDir(), "DavuVar2Iva");
  EXPECT_EQ(AssetDataPath::LoadingPng(), "kx_Loading1.png");
  EXPECT_EQ(AssetDataPath::AppConfigFile(), "kx_AppConfig");
  EXPECT_EQ(ServerConfig::ChannelUrls()[8], "http://c8");
  EXPECT_EQ(ServerConfig::Ip(), "10.0.0.7");
  EXPECT_EQ(PostWebRequest::PutKey(), "put-key-0123456789ab");
  EXPECT_EQ(PostWebRequest::GetKey(), "get-key-0123456789ab");
}

TEST_F(SettingsTest, ServerConfigAddress) {
  AssetDataPath::GetInstance();
  // Giving each row its own host lets the addresses below show which row a channel selects.
  for (std::size_t i = 0; i < 9; ++i) ServerConfig::ChannelUrls()[i] = "https://row" + std::to_string(i);
  // Uses the default channel status 5, which maps to row 3, with both ids at 0.
  EXPECT_EQ(ServerConfig::SeverConfigUrl(), "https://row3/login/getLoginParams?plat_id=0&ditch_id=0");
  std::string builtin = AssetDataPath::StreamingAssetsPath() + "ServerConfig";
  // Channels 7 and 18 get the configuration shipped in the package, whatever the rows hold. The
  // final argument does the same for channel 5, which would otherwise use row 3.
  EXPECT_EQ(ServerConfig::SeverConfigUrl_In(7, "0", "0", false), builtin);
  EXPECT_EQ(ServerConfig::SeverConfigUrl_In(18, "0", "0", false), builtin);
  EXPECT_EQ(ServerConfig::SeverConfigUrl_In(5, "0", "0", true), builtin);
  // The channel number is not the row index: 16 selects row 0 and 11 selects row 5.
  EXPECT_EQ(ServerConfig::SeverConfigUrl_In(16, "a", "b", false), "https://row0/login/getLoginParams?plat_id=a&ditch_id=b");
  EXPECT_EQ(ServerConfig::SeverConfigUrl_In(11, "1", "2", false), "https://row5/login/getLoginParams?plat_id=1&ditch_id=2");
}

// GetJson does not parse JSON. It needs the name, the colon and the opening quote with nothing
// between them, and reads up to the next quote. A number, a space beside the colon or a missing
// closing quote therefore gives an empty string.
TEST(GetJsonTest, FindsOnlyQuotedValues) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // In the address case \/ becomes / while the double backslash stays double. In the last case the
  // escaped quote ends the value, so a\"b gives a and one backslash.
  for (const Case& c : {
           Case{R"({"ResVersion":"1000010","x":"y"})", "1000010"},
           Case{R"({"ResVersion":1000010})", ""},
           Case{R"({"ResVersion" : "1000010"})", ""},
           Case{R"({"ResVersion": "1000010"})", ""},
           Case{R"({"Resource":"http:\/\/cdn\/a\\b"})", "http://cdn/a\\\\b"},
           Case{R"({"Resource":"unclosed)", ""},
           Case{R"({"Resource":"a\"b"})", "a\\"},
       }) {
    std::string key = std::string_view(c.json).find("ResVersion") != std::string_view::npos ? "ResVersion" : "Resource";
    EXPECT_EQ(GetJson(key, c.json), c.expected) << c.json;
  }
  EXPECT_EQ(GetJson("a", std::nullopt), "");
}

TEST_F(SettingsTest, AppConfigReviewModeByDateTicks) {
  // One hour at 10,000,000 ticks a second: 3600 * 10,000,000 = 36,000,000,000.
  const std::int64_t hour = 36000000000LL;
  std::int64_t now = ServerConfig::LocalNowTicks();
  // The ids are found at different depths, plat_id inside another element and ditch_id directly
  // under the root. A time one hour in the past leaves DateTicks off.
  ASSERT_TRUE(ServerConfig::ReadAppConfig("<c><a><plat_id>7</plat_id></a><ditch_id>9</ditch_id><date_ticks>" +
                                          std::to_string(now - hour) + "</date_ticks></c>"));
  EXPECT_EQ(ServerConfig::PlatId(), "7");
  EXPECT_EQ(ServerConfig::DitchId(), "9");
  EXPECT_FALSE(ServerConfig::DateTicks());
  ASSERT_TRUE(ServerConfig::ReadAppConfig("<c><date_ticks>" + std::to_string(now + hour) + "</date_ticks></c>"));
  EXPECT_TRUE(ServerConfig::DateTicks());
  // An id missing from the new text is cleared; the 7 from the first text does not remain.
  EXPECT_EQ(ServerConfig::PlatId(), "");
  ASSERT_TRUE(ServerConfig::ReadAppConfig("<c><date_ticks>" + std::to_string(now - hour) + "</date_ticks></c>"));
  EXPECT_TRUE(ServerConfig::DateTicks()) << "review mode is never switched off again";

  const torvo::Status bad_xml = ServerConfig::ReadAppConfig("<c><plat_id>1</c>");
  EXPECT_EQ(bad_xml.code(), torvo::StatusCode::kDamaged);
  // rfind from position 0 matches only at the start, so this tests for a prefix.
  EXPECT_EQ(bad_xml.detail().rfind("AppConfig: ", 0), 0u) << bad_xml;
  const torvo::Status bad_ticks = ServerConfig::ReadAppConfig("<c><date_ticks>soon</date_ticks></c>");
  EXPECT_NE(bad_ticks.detail().find("date_ticks"), std::string::npos) << bad_ticks;
}

TEST_F(SettingsTest, ReadServerConfig) {
  AssetDataPath::GetInstance();
  // ResVersion is a bare number here, which GetJson does not find, so the whole text is refused
  // and the error names the field.
  const torvo::Status unquoted = ServerConfig::ReadServerConfig(R"({"ResVersion":1000010,"Resource":"http:\/\/r"})");
  EXPECT_EQ(unquoted.code(), torvo::StatusCode::kDamaged);
  EXPECT_NE(unquoted.detail().find("ResVersion"), std::string::npos) << unquoted;

  // A format string: %d receives the flags value, so the same configuration can be read once with
  // 0 and once with the package's own flags.
  const char* json = R"({"ResVersion":"1000020","ClientVersion":"4","Resource":"http:\/\/res","Client":"c",)"
                     R"("UpdateNotice":"u","ServerList":"s","PostWebRequestURL":"http:\/\/p\/putget?","flags":"%d"})";
  char text[512];
  std::snprintf(text, sizeof text, json, 0);
  ASSERT_TRUE(ServerConfig::ReadServerConfig(text));
  EXPECT_EQ(ServerConfig::ResVersion(), 1000020);
  EXPECT_EQ(ServerConfig::ClientVersion(), 4);
  EXPECT_EQ(ServerConfig::Resource(), "http://res");
  EXPECT_EQ(ServerConfig::PostWebRequestURL(), "http://p/putget?");
  EXPECT_EQ(ServerConfig::ServerConfigParams(), std::string(text));
  EXPECT_FALSE(ServerConfig::Flags());

  // With the flags equal to the package's and DateTicks on, the package's values win over the
  // text: ResVersion is not the 1000020 given there, and the notice and server list point into the
  // streaming assets.
  std::snprintf(text, sizeof text, json, AssetDataPath::Flags());
  ServerConfig::DateTicks() = true;
  ASSERT_TRUE(ServerConfig::ReadServerConfig(text));
  EXPECT_TRUE(ServerConfig::Flags());
  EXPECT_EQ(ServerConfig::ResVersion(), AssetDataPath::ResVersion());
  EXPECT_EQ(ServerConfig::ClientVersion(), AssetDataPath::ClientVersion());
  EXPECT_EQ(ServerConfig::UpdateNotice(), AssetDataPath::StreamingAssetsPath() + "UpdateNotice");
  EXPECT_EQ(ServerConfig::ServerList(), AssetDataPath::StreamingAssetsPath() + "ServerList");

  // Channel 4 also requires SmallGameToggle; the same text is refused without it and accepted with
  // it.
  AssetDataPath::ChannelStatus() = 4;
  EXPECT_FALSE(ServerConfig::ReadServerConfig(R"({"ResVersion":"1","ClientVersion":"1"})"));
  ASSERT_TRUE(ServerConfig::ReadServerConfig(R"({"ResVersion":"1","ClientVersion":"1","SmallGameToggle":"3"})"));
  EXPECT_EQ(ServerConfig::SmallGameToggle(), 3);
}

TEST_F(SettingsTest, ChangeServerInfoAndDigest) {
  // An empty address or a zero port is refused as a whole, so the port keeps its default of 5200.
  ServerConfig::ChangeServerInfo("", 7000);
  ServerConfig::ChangeServerInfo("1.2.3.4", 0);
  EXPECT_EQ(log_.Count("Ip地址无效"), 2u);
  EXPECT_EQ(ServerConfig::Port(), 5200);
  ServerConfig::ChangeServerInfo("1.2.3.4", 7000);
  EXPECT_EQ(ServerConfig::Ip(), "1.2.3.4");
  EXPECT_EQ(ServerConfig::Port(), 7000);

  // The digest is the well-known MD5 test value for "abc". Several arguments are hashed as one
  // joined text, so "a" and "bc" give the same result.
  EXPECT_EQ(ServerConfig::GetMD5HashFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ServerConfig::GetMD5HashFromString("a", "bc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(SettingsTest, LogOnlyWhenIsLog) {
  L::Log("quiet line");
  AssetDataPath::IsLog() = true;
  L::Log("loud line");
  L::LogError("error line");
  EXPECT_FALSE(log_.Contains("quiet line"));
  EXPECT_TRUE(log_.Contains("loud line"));
  // Comparing the whole list also shows that the Log line was not recorded at error level.
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), std::vector<std::string>{"error line"});
}

}  // namespace
