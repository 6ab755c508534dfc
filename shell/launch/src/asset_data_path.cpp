#include "launch/asset_data_path.h"

#include <filesystem>
#include <stdexcept>

#include "launch/language_config.h"
#include "launch/pass_certificate.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "torvo/assets/resources.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/world.h"

std::shared_ptr<PassCertificate> AssetDataPath::PassCer = std::make_shared<PassCertificate>();

namespace {

// The singleton is owned here; AssetDataPath::_instance only registers it.
std::unique_ptr<AssetDataPath>& Owned() {
  static std::unique_ptr<AssetDataPath> owned;
  return owned;
}

std::uint64_t g_log_listener = 0;

void FormFileNames() {
  const std::string& k = AssetDataPath::KeyMaJia;
  AssetDataPath::LoadingPng = k + "Loading1.png";
  AssetDataPath::HotFixLogoPng = k + "HotFixLogo.png";
  AssetDataPath::LoginLogoPng = k + "LoginLogo.png";
  AssetDataPath::LoginBgPng = k + "LoginBg.png";
  AssetDataPath::LoginVideoMp4 = k + "LoginVideo.mp4";
  AssetDataPath::AppConfigFile = k + "AppConfig";
}

int ReadInt(const torvo::PackageSettings& s, const char* key, int current) {
  return static_cast<int>(s.GetInt("build", key, current));
}

}  // namespace

AssetDataPath& AssetDataPath::GetInstance() {
  if (!_instance) Owned() = std::make_unique<AssetDataPath>();
  return *_instance;
}

AssetDataPath::AssetDataPath() {
  if (_instance) {
    torvo::Log::Error("单件实例错误");
    throw std::logic_error("单件实例错误");
  }
  _instance = this;

  torvo::Application& app = torvo::World::Current().application();
  std::filesystem::path settings_file = std::filesystem::path(app.streaming_assets_path()) / "package-settings.json";
  if (std::filesystem::exists(settings_file)) {
    std::string error;
    if (auto settings = torvo::PackageSettings::Load(settings_file, &error))
      ApplyPackageSettings(*settings);
    else
      torvo::Log::Error("AssetDataPath: " + error);
  } else {
    torvo::Log::Warning("AssetDataPath: no " + settings_file.string() + "; the shipped build settings apply");
  }

  SandPath = app.streaming_assets_path();
  StreamingAssetsPath = SandPath + "/";
  // The package's built-in resources (templates such as the update window) live beside it.
  torvo::Resources::Shared().SetRoot(std::filesystem::path(SandPath) / "Resources");
  PersistentDataPath = app.persistent_data_path() + "/";
  // Keeping the screen awake is the player's window setting; this layer has no display to hold.
  switch (app.platform()) {
    case torvo::Platform::kEditor:
      StreamingAssetsPath = "file://" + StreamingAssetsPath;
      OS = OperatingSystem::Editor;
      break;
    case torvo::Platform::kWindows:
      StreamingAssetsPath = "file://" + StreamingAssetsPath;
      OS = OperatingSystem::WINDOWS;
      break;
    case torvo::Platform::kAndroid:
      OS = OperatingSystem::ANDROID;
      break;
    case torvo::Platform::kIOS:
      StreamingAssetsPath = "file://" + SandPath + "/";
      OS = OperatingSystem::IOS;
      break;
    case torvo::Platform::kOther:
      OS = OperatingSystem::Editor;
      break;
  }
  if (app.platform() != torvo::Platform::kOther) PersistentDataPath = "file://" + PersistentDataPath;

  if (SdkBridgeStarter) SdkBridgeStarter();
  if (g_log_listener == 0) g_log_listener = torvo::Log::AddListener([](const torvo::LogLine&) {});
  VakVer = 2021;
}

AssetDataPath::~AssetDataPath() {
  if (_instance == this) _instance = nullptr;
}

void AssetDataPath::ApplyPackageSettings(const torvo::PackageSettings& s) {
  ChannelStatus = ReadInt(s, "ChannelStatus", ChannelStatus);
  ClientVersion = ReadInt(s, "ClientVersion", ClientVersion);
  ResVersion = ReadInt(s, "ResVersion", ResVersion);
  Flags = ReadInt(s, "Flags", Flags);
  HotFixPlayAndDown = s.GetBool("build", "HotFixPlayAndDown", HotFixPlayAndDown);
  IsHotFix = s.GetBool("build", "IsHotFix", IsHotFix);
  IsAssetBundle = s.GetBool("build", "IsAssetBundle", IsAssetBundle);
  IsScriptBundle = s.GetBool("build", "IsScriptBundle", IsScriptBundle);
  IsLog = s.GetBool("build", "IsLog", IsLog);
  IsGM = s.GetBool("build", "IsGM", IsGM);
  IsFps = s.GetBool("build", "IsFps", IsFps);
  IsHotfixNow = s.GetBool("build", "IsHotfixNow", IsHotfixNow);
  isUserAgreement = s.GetBool("build", "isUserAgreement", isUserAgreement);
  SdkDir = s.GetString("build", "SdkDir", SdkDir);
  KeyMaJia = s.GetString("build", "KeyMaJia", KeyMaJia);
  FormFileNames();

  if (s.Has("config", "ChannelUrls")) {
    auto urls = s.GetStringList("config", "ChannelUrls");
    if (urls.size() != ServerConfig::ChannelUrls.size())
      torvo::Log::Error("AssetDataPath: config ChannelUrls holds " + std::to_string(urls.size()) +
                        " addresses, not 9; the missing ones stay empty");
    for (std::size_t i = 0; i < ServerConfig::ChannelUrls.size(); ++i)
      ServerConfig::ChannelUrls[i] = i < urls.size() ? urls[i] : std::string();
  }
  ServerConfig::Ip = s.GetString("config", "DevServerIp", ServerConfig::Ip);
  PostWebRequest::PutKey = s.GetString("config", "PutKey", PostWebRequest::PutKey);
  PostWebRequest::GetKey = s.GetString("config", "GetKey", PostWebRequest::GetKey);
}

void AssetDataPath::Release() {
  Owned().reset();
  _instance = nullptr;
  ChannelStatus = 5;
  ClientVersion = 3;
  ResVersion = 1000009;
  Flags = 1;
  HotFixPlayAndDown = true;
  IsHotFix = true;
  IsAssetBundle = true;
  IsScriptBundle = true;
  IsLog = false;
  IsGM = false;
  IsFps = false;
  IsHotfixNow = false;
  isUserAgreement = false;
  SdkDir = "NoSdk";
  KeyMaJia.clear();
  FormFileNames();
  VakVer = 0;
  SandPath.clear();
  StreamingAssetsPath.clear();
  PersistentDataPath.clear();
  OS = OperatingSystem::Editor;
  ServerConfig::Reset();
  PostWebRequest::PutKey.clear();
  PostWebRequest::GetKey.clear();
  LanguageConfig::Dictionary.reset();
  if (g_log_listener != 0) {
    torvo::Log::RemoveListener(g_log_listener);
    g_log_listener = 0;
  }
}
