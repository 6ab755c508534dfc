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
//   DevServerIp   the development game-server address (ServerConfig::Ip before ChangeServerInfo)
//   PutKey        signing key of the put request (PostWebRequest)
//   GetKey        signing key of the get request (PostWebRequest)
//
// Main thread only.

#include <memory>
#include <string>

namespace torvo {
class PackageSettings;
}
class PassCertificate;

enum class OperatingSystem : int { Editor = 0, ANDROID = 1, IOS = 2, WINDOWS = 3 };

class AssetDataPath {
 public:
  // --- build settings --------------------------------------------------------------------------
  static inline int ChannelStatus = 5;
  static inline int ClientVersion = 3;
  static inline int ResVersion = 1000009;
  static inline int Flags = 1;
  static inline bool HotFixPlayAndDown = true;
  static inline bool IsHotFix = true;
  static inline bool IsAssetBundle = true;
  static inline bool IsScriptBundle = true;
  static inline bool IsLog = false;
  static inline bool IsGM = false;
  static inline bool IsFps = false;
  static inline bool IsHotfixNow = false;
  static inline bool isUserAgreement = false;
  static inline std::string SdkDir = "NoSdk";
  static inline std::string KeyMaJia;
  /// Built-in file names, prefixed with KeyMaJia (formed again whenever settings are applied).
  static inline std::string LoadingPng = "Loading1.png";
  static inline std::string HotFixLogoPng = "HotFixLogo.png";
  static inline std::string LoginLogoPng = "LoginLogo.png";
  static inline std::string LoginBgPng = "LoginBg.png";
  static inline std::string LoginVideoMp4 = "LoginVideo.mp4";
  static inline std::string AppConfigFile = "AppConfig";
  /// 0 until the singleton is constructed, then 2021.
  static inline int VakVer = 0;

  // --- platform fields, set by the construction -----------------------------------------------
  /// The engine's built-in folder, exactly as the engine gives it.
  static inline std::string SandPath;
  /// Address prefix of the built-in folder, ending with "/".
  static inline std::string StreamingAssetsPath;
  /// Address prefix of the persistent folder, ending with "/".
  static inline std::string PersistentDataPath;
  static inline OperatingSystem OS = OperatingSystem::Editor;
  /// The one certificate handler of every web request; lives for the process.
  static std::shared_ptr<PassCertificate> PassCer;

  /// The singleton, constructed on first call from the current World's application.
  static AssetDataPath& GetInstance();
  /// Registers this instance; throws std::logic_error("单件实例错误") when one exists.
  /// Reads "package-settings.json" of the built-in folder when present, fixes the paths and the
  /// platform code, and starts the SDK bridge (SdkBridgeStarter).
  AssetDataPath();
  ~AssetDataPath();
  AssetDataPath(const AssetDataPath&) = delete;
  AssetDataPath& operator=(const AssetDataPath&) = delete;

  /// Applies the "build" section here and the "config" values to ServerConfig and
  /// PostWebRequest (keys listed above); absent keys keep their current values.
  static void ApplyPackageSettings(const torvo::PackageSettings& settings);
  /// Drops the singleton and restores every value above (and the launch config values) to the
  /// shipped defaults; for tools and tests that run several worlds in one process.
  static void Release();

  /// Called by the construction to create the SDK bridge. The platform layer sits above this one
  /// and installs it during static initialisation of any program that links the bridge; a plain
  /// pointer, so it is set before any dynamic initialiser runs. Null: no bridge is started.
  static inline void (*SdkBridgeStarter)() = nullptr;

 private:
  static inline AssetDataPath* _instance = nullptr;
};
