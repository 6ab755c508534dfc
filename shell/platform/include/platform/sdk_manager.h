#pragma once
// The SDK bridge that the rest of the shell talks to: a component on the kept scene object
// "SDKManager", which the Android host addresses by name ("JavaEvent", "SetPhoto").
// Main thread only.

#include <memory>
#include <string>

#include "launch/event_utils.h"
#include "platform/sdk_base.h"
#include "torvo/core/component.h"
#include "torvo/host/host_bridge.h"

class SDKManager final : public torvo::Component, public torvo::HostMessageReceiver {
 public:
  const char* type_name() const override { return "SDKManager"; }

  /// The live instance, or a new kept object "SDKManager" with the component; its MsdkApi is an
  /// SDKForAndroid (an SDKBase if that cannot be made).
  static std::shared_ptr<SDKManager> GetInstance();
  /// The live instance, or null; makes nothing.
  static std::shared_ptr<SDKManager> Instance();

  /// The SDK object.
  std::shared_ptr<SDKBase> MsdkApi;
  /// The SDK event channel towards the scripts; empty: texts are dropped.
  EventUtils::EventWithString CallBack = [](const std::string&) {};
  /// The pending photo callback.
  EventUtils::EventWithByte _funcImg;
  /// Where "ScreenLog," texts go (the frame-rate widget installs itself); empty: the engine log.
  /// An entry of the shell's state, valid until it is released.
  static EventUtils::EventWithString& ScreenLog();

  /// Replaces the SDK event listener.
  void Listen(EventUtils::EventWithString func);
  /// The host's events: "SetDic,..." stores a value, "ScreenLog,..." shows a line, anything else
  /// goes to CallBack.
  void JavaEvent(const std::string& sData);
  /// The host's picked photo: empty calls the pending callback with none; else its bytes.
  void SetPhoto(const std::string& sUrl);
  /// Stores `func` and asks the SDK object for a photo; an empty `func` only clears.
  void PhotoUI(const std::string& sImg, int w, int h, EventUtils::EventWithByte func);
  /// "file://" + sUrl on Android and iOS, else sUrl.
  static std::string GetPhonePath(const std::string& sUrl);
  /// On iOS the host opens the page (SDK event "Web," + s); elsewhere the system's browser, for
  /// http, https and file addresses only, started without a shell. (GameUtils.OpenURL.)
  static void OpenURL(const std::string& s);

  bool OnHostMessage(std::string_view method, const std::string& text) override;
  void OnUpdate() override;
  void OnQuit() override;
};
