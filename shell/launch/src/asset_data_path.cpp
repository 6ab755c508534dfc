/*
 * Fills the shell's shared settings block at start: the constructor overlays package-settings.json
 * on the values already there, derives the streaming and persistent paths for the platform, then
 * starts the SDK bridge and registers a log listener. The values live in an AssetDataPathValues
 * entry of ShellServices, apart from the AssetDataPath object, so V() works before that object
 * exists. Settings that belong to ServerConfig and PostWebRequest are written straight into their
 * state.
 */
#include "launch/asset_data_path.h"

#include <filesystem>
#include <stdexcept>

#include "launch/language_config.h"
#include "launch/launch_links.h"
#include "launch/pass_certificate.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "torvo/assets/resources.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/world.h"

namespace {

// Each name is KeyMaJia plus a fixed tail, so a prefix of "x_" gives "x_Loading1.png". Run this
// again whenever KeyMaJia changes, or the names keep the old prefix.
void FormFileNames(AssetDataPathValues& v) {
  const std::string& k = v.KeyMaJia;
  v.LoadingPng = k + "Loading1.png";
  v.HotFixLogoPng = k + "HotFixLogo.png";
  v.LoginLogoPng = k + "LoginLogo.png";
  v.LoginBgPng = k + "LoginBg.png";
  v.LoginVideoMp4 = k + "LoginVideo.mp4";
  v.AppConfigFile = k + "AppConfig";
}

int ReadInt(const torvo::PackageSettings& s, const char* key, int current) {
  return static_cast<int>(s.GetInt("build", key, current));
}

}  // namespace

AssetDataPathValues::AssetDataPathValues() : PassCer(std::make_shared<PassCertificate>()) {}

AssetDataPathValues::~AssetDataPathValues() {
  // An id of 0 means no listener was added. Outside Release the listener is left registered.
  if (LogListener != 0 && ShellServices::Releasing()) torvo::Log::RemoveListener(LogListener);
}

AssetDataPathValues& AssetDataPath::V() { return ShellServices::Current().Get<AssetDataPathValues>(); }

AssetDataPath& AssetDataPath::GetInstance() { return ShellServices::Current().Get<AssetDataPath>(); }

AssetDataPath::AssetDataPath() {
  // Get stores the object only after its constructor returns, so Find is null during the first
  // construction and non-null for a later one. For the same reason nothing called from here may
  // use GetInstance(), which would start another construction.
  if (ShellServices::Current().Find<AssetDataPath>()) {
    torvo::Log::Error("单件实例错误");
    throw std::logic_error("单件实例错误");
  }
  AssetDataPathValues& v = V();

  torvo::Application& app = torvo::World::Current().application();
  std::filesystem::path settings_file = std::filesystem::path(app.streaming_assets_path()) / "package-settings.json";
  // Neither a missing file nor one that fails to load stops the start; the fields then keep their
  // present values.
  if (std::filesystem::exists(settings_file)) {
    if (auto settings = torvo::PackageSettings::Load(settings_file))
      ApplyPackageSettings(*settings);
    else
      torvo::Log::Error("AssetDataPath: " + settings.status().detail());
  } else {
    torvo::Log::Warning("AssetDataPath: no " + settings_file.string() + "; the shipped build settings apply");
  }

  v.SandPath = app.streaming_assets_path();
  v.StreamingAssetsPath = v.SandPath + "/";
  // The package's built-in resources (templates such as the update window) live beside it.
  torvo::Resources::Shared().SetRoot(std::filesystem::path(v.SandPath) / "Resources");
  v.PersistentDataPath = app.persistent_data_path() + "/";
  // Keeping the screen awake is the player's window setting; this layer has no display to hold.
  switch (app.platform()) {
    case torvo::Platform::kEditor:
      v.StreamingAssetsPath = "file://" + v.StreamingAssetsPath;
      v.OS = OperatingSystem::Editor;
      break;
    case torvo::Platform::kWindows:
      v.StreamingAssetsPath = "file://" + v.StreamingAssetsPath;
      v.OS = OperatingSystem::WINDOWS;
      break;
    case torvo::Platform::kAndroid:
      v.OS = OperatingSystem::ANDROID;
      break;
    case torvo::Platform::kIOS:
      v.StreamingAssetsPath = "file://" + v.SandPath + "/";
      v.OS = OperatingSystem::IOS;
      break;
    case torvo::Platform::kOther:
      v.OS = OperatingSystem::Editor;
      break;
  }
  if (app.platform() != torvo::Platform::kOther) v.PersistentDataPath = "file://" + v.PersistentDataPath;

  ShellServices::Current().Get<LaunchLinks>().StartSdkBridge();
  if (v.LogListener == 0) v.LogListener = torvo::Log::AddListener([](const torvo::LogLine&) {});
  v.VakVer = 2021;
}

AssetDataPath::~AssetDataPath() = default;

void AssetDataPath::ApplyPackageSettings(const torvo::PackageSettings& s) {
  AssetDataPathValues& v = V();
  v.ChannelStatus = ReadInt(s, "ChannelStatus", v.ChannelStatus);
  v.ClientVersion = ReadInt(s, "ClientVersion", v.ClientVersion);
  v.ResVersion = ReadInt(s, "ResVersion", v.ResVersion);
  v.Flags = ReadInt(s, "Flags", v.Flags);
  v.HotFixPlayAndDown = s.GetBool("build", "HotFixPlayAndDown", v.HotFixPlayAndDown);
  v.IsHotFix = s.GetBool("build", "IsHotFix", v.IsHotFix);
  v.IsAssetBundle = s.GetBool("build", "IsAssetBundle", v.IsAssetBundle);
  v.IsScriptBundle = s.GetBool("build", "IsScriptBundle", v.IsScriptBundle);
  v.IsLog = s.GetBool("build", "IsLog", v.IsLog);
  v.IsGM = s.GetBool("build", "IsGM", v.IsGM);
  v.IsFps = s.GetBool("build", "IsFps", v.IsFps);
  v.IsHotfixNow = s.GetBool("build", "IsHotfixNow", v.IsHotfixNow);
  v.isUserAgreement = s.GetBool("build", "isUserAgreement", v.isUserAgreement);
  v.SdkDir = s.GetString("build", "SdkDir", v.SdkDir);
  v.KeyMaJia = s.GetString("build", "KeyMaJia", v.KeyMaJia);
  // Has to follow the read of KeyMaJia, the prefix of these names.
  FormFileNames(v);

  if (s.Has("config", "ChannelUrls")) {
    auto urls = s.GetStringList("config", "ChannelUrls");
    if (urls.size() != ServerConfig::ChannelUrls().size())
      torvo::Log::Error("AssetDataPath: config ChannelUrls holds " + std::to_string(urls.size()) +
                        " addresses, not 9; the missing ones stay empty");
    // Runs over the nine slots, not over the list: with 7 addresses the slots 7 and 8 are emptied,
    // and a tenth address is ignored.
    for (std::size_t i = 0; i < ServerConfig::ChannelUrls().size(); ++i)
      ServerConfig::ChannelUrls()[i] = i < urls.size() ? urls[i] : std::string();
  }
  ServerConfig::Ip() = s.GetString("config", "DevServerIp", ServerConfig::Ip());
  PostWebRequest::PutKey() = s.GetString("config", "PutKey", PostWebRequest::PutKey());
  PostWebRequest::GetKey() = s.GetString("config", "GetKey", PostWebRequest::GetKey());
}
