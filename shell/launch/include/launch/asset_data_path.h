#pragma once
// Build settings, platform paths and the platform code: process-wide values read by most of the
// shell.
//
// Build settings are constants of a game package. They come from the package settings file
// "<built-in folder>/package-settings.json" (torvo/core/package_settings.h), section "build",
// under these keys (absent keys keep the shipped value in brackets):
//   ChannelStatus [5]  ClientVersion [3]  ResVersion [1000009]  Flags [1]
//   HotFixPlayAndDown [true]  IsHotFix [true]  IsAssetBundle [true]  IsScriptBundle [true]
//   IsLog [false]  IsGM [false]  IsFps [false]  IsHotfixNow [false]  isUserAgreement [false]
//   SdkDir ["NoSdk"]  KeyMaJia [""]
// and section "config" (configuration values; absent ones stay empty):
//   ChannelUrls   array of the nine configuration base addresses (scheme, host, port, no
//                 trailing "/"), by channel row: 1/6/9/16, 2, 3, 5, 8, 10/11, 14, 15, 17
//   DevServerIp   the development game-server address (ServerConfig::Ip() before ChangeServerInfo)
//   PutKey        signing key of the put request (PostWebRequest)
//   GetKey        signing key of the get request (PostWebRequest)
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace torvo {
class PackageSettings;
}
class PassCertificate;

enum class OperatingSystem : int { Editor = 0, ANDROID = 1, IOS = 2, WINDOWS = 3 };

/// The build settings and platform fields, one block in ShellServices (so they return to these
/// shipped values when the shell's state is released). AssetDataPath's accessors of the same
/// names reach them.
struct AssetDataPathValues {
  int ChannelStatus = 5;
  int ClientVersion = 3;
  int ResVersion = 1000009;
  int Flags = 1;
  bool HotFixPlayAndDown = true;
  bool IsHotFix = true;
  bool IsAssetBundle = true;
  bool IsScriptBundle = true;
  bool IsLog = false;
  bool IsGM = false;
  bool IsFps = false;
  bool IsHotfixNow = false;
  bool isUserAgreement = false;
  std::string SdkDir = "NoSdk";
  std::string KeyMaJia;
  std::string LoadingPng = "Loading1.png";
  std::string HotFixLogoPng = "HotFixLogo.png";
  std::string LoginLogoPng = "LoginLogo.png";
  std::string LoginBgPng = "LoginBg.png";
  std::string LoginVideoMp4 = "LoginVideo.mp4";
  std::string AppConfigFile = "AppConfig";
  int VakVer = 0;
  std::string SandPath;
  std::string StreamingAssetsPath;
  std::string PersistentDataPath;
  OperatingSystem OS = OperatingSystem::Editor;
  std::shared_ptr<PassCertificate> PassCer;
  /// The engine log listener the construction adds; removed with these values.
  std::uint64_t LogListener = 0;
  AssetDataPathValues();
  ~AssetDataPathValues();
};

class AssetDataPath {
 public:
  // --- build settings (references valid until the shell's state is released) -------------------
  static int& ChannelStatus() { return V().ChannelStatus; }
  static int& ClientVersion() { return V().ClientVersion; }
  static int& ResVersion() { return V().ResVersion; }
  static int& Flags() { return V().Flags; }
  static bool& HotFixPlayAndDown() { return V().HotFixPlayAndDown; }
  static bool& IsHotFix() { return V().IsHotFix; }
  static bool& IsAssetBundle() { return V().IsAssetBundle; }
  static bool& IsScriptBundle() { return V().IsScriptBundle; }
  static bool& IsLog() { return V().IsLog; }
  static bool& IsGM() { return V().IsGM; }
  static bool& IsFps() { return V().IsFps; }
  static bool& IsHotfixNow() { return V().IsHotfixNow; }
  static bool& isUserAgreement() { return V().isUserAgreement; }
  static std::string& SdkDir() { return V().SdkDir; }
  static std::string& KeyMaJia() { return V().KeyMaJia; }
  /// Built-in file names, prefixed with KeyMaJia (formed again whenever settings are applied).
  static std::string& LoadingPng() { return V().LoadingPng; }
  static std::string& HotFixLogoPng() { return V().HotFixLogoPng; }
  static std::string& LoginLogoPng() { return V().LoginLogoPng; }
  static std::string& LoginBgPng() { return V().LoginBgPng; }
  static std::string& LoginVideoMp4() { return V().LoginVideoMp4; }
  static std::string& AppConfigFile() { return V().AppConfigFile; }
  /// 0 until the singleton is constructed, then 2021.
  static int& VakVer() { return V().VakVer; }

  // --- platform fields, set by the construction -----------------------------------------------
  /// The engine's built-in folder, exactly as the engine gives it.
  static std::string& SandPath() { return V().SandPath; }
  /// Address prefix of the built-in folder, ending with "/".
  static std::string& StreamingAssetsPath() { return V().StreamingAssetsPath; }
  /// Address prefix of the persistent folder, ending with "/".
  static std::string& PersistentDataPath() { return V().PersistentDataPath; }
  static OperatingSystem& OS() { return V().OS; }
  /// The one certificate handler of every web request; lives as long as the shell's state.
  static std::shared_ptr<PassCertificate>& PassCer() { return V().PassCer; }

  /// The singleton (an entry of ShellServices), constructed on first call from the current
  /// World's application.
  static AssetDataPath& GetInstance();
  /// Throws std::logic_error("单件实例错误") when one exists. Reads "package-settings.json" of
  /// the built-in folder when present, fixes the paths and the platform code, and starts the SDK
  /// bridge (LaunchLinks::StartSdkBridge).
  AssetDataPath();
  ~AssetDataPath();
  AssetDataPath(const AssetDataPath&) = delete;
  AssetDataPath& operator=(const AssetDataPath&) = delete;

  /// Applies the "build" section here and the "config" values to ServerConfig and
  /// PostWebRequest (keys listed above); absent keys keep their current values.
  static void ApplyPackageSettings(const torvo::PackageSettings& settings);

 private:
  static AssetDataPathValues& V();
};
