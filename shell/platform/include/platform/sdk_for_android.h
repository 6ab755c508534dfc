#pragma once
// The SDK object that calls into the Android host ("com.torvo3d.player.MainAct" and its static
// field "SdkAct"; "com.torvo3d.player.Utils.NotifiMgr"). Without the host object every operation
// behaves as SDKBase.

#include "platform/sdk_base.h"
#include "torvo/host/host_bridge.h"

class SDKForAndroid : public SDKBase {
 public:
  /// Looks the host's classes up through torvo::HostBridge::Current(); on failure writes
  /// "Vak.SDKForAndroid:" + the message.
  SDKForAndroid();

  /// The host's SDK object (null handle when missing) and notification class.
  torvo::HostObject _androidJO;
  torvo::HostObject _notificationJC;

  void AfSdk_Event(const std::string& sNam) override;
  void PhotoUI(const std::string& sImg, int w, int h) override;
  bool OpenQuitPanel() override;
  bool IsSdkLoginIn() override;
  int GetLiuHai() override;
  std::string GetSafeInsets() override;
  bool IsFullScreen() override;
  bool HasRight(const std::string& sRight) override;
  void NotificationMessage(int id, const std::string& title, const std::string& content,
                           std::chrono::system_clock::time_point newDate, bool isRepeatDay) override;
  void CleanNotification() override;

 private:
  torvo::Result<torvo::HostValue> Call(const char* method, std::vector<torvo::HostValue> args, torvo::HostType result);
};
