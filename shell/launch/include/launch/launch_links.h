#pragma once
// LaunchLinks: what the launch part reaches in the parts above it (the SDK bridge, the update
// window, the hot update that follows the launch). The boot stores its implementation in
// ShellServices before the first scene runs (ShellServices::Put<LaunchLinks>); without one, as
// in tools and tests of this part alone, every operation does nothing: no SDK bridge is
// started, the update window shows nothing and the launch ends after the server configuration.
// Main thread only.

#include <string>

#include "launch/event_utils.h"

namespace torvo {
class Component;
}

class LaunchLinks {
 public:
  virtual ~LaunchLinks() = default;

  // --- SDK bridge -------------------------------------------------------------------------------
  /// Makes the SDK bridge when it is missing (the construction of AssetDataPath).
  virtual void StartSdkBridge() {}
  /// Hands an SDK event ("Init", "logGetServerConfigSuccess", ...) to the SDK object.
  virtual void SdkEvent(const std::string& /*name*/) {}
  /// The SDK event channel towards the scripts (made with the bridge when missing); null without
  /// a bridge. The pointer is valid during the caller's statement only.
  virtual EventUtils::EventWithString* SdkChannel() { return nullptr; }

  // --- update window ------------------------------------------------------------------------------
  virtual void ShowLogo(const std::string& /*logo*/) {}
  virtual void ShowUserAgreementPanel(EventUtils::EventWithBool /*evt*/) {}
  virtual void ShowBubbleTips(const std::string& /*text*/, bool /*showBackGround*/) {}

  // --- the next stage ---------------------------------------------------------------------------
  /// Called once the server configuration is read: starts the hot update.
  virtual void StartHotUpdate() {}
};
