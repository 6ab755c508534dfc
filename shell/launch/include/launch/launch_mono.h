#pragma once
// LaunchMono: the component of the first scene and the first code of the shell to run. Its
// staged start makes the build settings and paths, loads the two launcher pictures from the
// built-in folder, shows the logo for 3 seconds of real time, waits for the user agreement when
// the build asks for it, starts the publisher SDK, reads the application configuration, fetches
// the server configuration (10-second time-out, retried without end) and hands over to the
// hot-update manager. Afterwards it only forwards pause and resume to the SDK event channel.
// Once per run of the shell's state: a second launcher does nothing. Main thread only. (The
// engine layer collects no usage analytics, so there is nothing to switch off at creation.)
//
// The SDK bridge, the update window and the hot update sit above this part; the launcher reaches
// them through LaunchLinks (launch/launch_links.h), which the boot hands down.

#include <memory>
#include <string>

#include "launch/retry.h"
#include "torvo/core/component.h"

namespace torvo {
class Texture2D;
}
class PostWebRequest;

class LaunchMono final : public torvo::Component {
 public:
  const char* type_name() const override { return "LaunchMono"; }

  // --- process-wide state: entries of ShellServices, valid until it is released ---------------
  /// Cleared by the first launcher start; a launcher that starts while it is false does nothing.
  static bool& LaunchGame();
  /// The loading background picture; the update window shows it and destroys it with itself.
  /// Owned here; the window's pictures only refer to it.
  static std::shared_ptr<torvo::Texture2D>& DynamicTexture();
  /// The logo picture; shown by the update window's "Logo" panel, destroyed with the window.
  static std::shared_ptr<torvo::Texture2D>& DynamicLogo();
  /// Set and cleared by the update window while it shows resource-loading progress.
  static bool& IsResLoading();
  /// Set before the start by a development run: the logo and its wait are left out.
  static bool& SkipLogo();

  // --- per launcher -----------------------------------------------------------------------------
  /// Every fetch of the launcher goes through this object; made at the start of the sequence.
  std::shared_ptr<PostWebRequest> _http;
  /// Real seconds since start at which the pending server-configuration request began; -1: none.
  double _t = -1.0;

  /// Starts the staged launch.
  void OnStart() override;
  /// Polls the server-configuration request: its answer, or the 10-second time-out.
  void OnUpdate() override;
  /// "OnApplicationPause,1" / ",0" to the SDK event channel's listener, when there is one.
  void OnPause(bool paused) override;

  /// Makes the component creatable from scene documents under the type name "LaunchMono" (the
  /// first scene carries it). Idempotent; main thread.
  static void RegisterComponent();

  /// True once the "DavuVar2Iva" SDK has reported "SDKInitSuccess" (or no wait was needed).
  bool sdkReady() const { return _sdkReady; }

 private:
  torvo::Task Launch();
  void MsgUI();
  torvo::Task RightUI();
  void ConfigUrl();
  void ConfigUrl_End();

  std::string _url;  // the address of the pending server-configuration request
  bool _sdkReady = false;
  /// After a failed answer: the real time at which the next attempt starts; -1: none waits.
  double _retryAt = -1.0;
  RetryPause _retry;
  RepeatedLines _failures;
};
