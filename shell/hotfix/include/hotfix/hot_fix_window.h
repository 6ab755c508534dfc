#pragma once
// HotFixWindow: the launcher's full-screen window before the game's own interface exists. A
// background picture and seven panels, at most one shown at a time: the message line with its
// progress bar, tips with one or two buttons, the permission request, the logo, and the user
// agreement with the panel shown when the player declines it. Static operations; the window is
// made from the built-in template "CSWindow/Prefabs/HotFixView" on first need and lives until
// OnDestroy or the release of the shell's state. Its buttons are the game's buttons, reached
// through HotFixLinks. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "launch/event_utils.h"

namespace torvo {
class Transform;
class SceneObject;
class Image;
class Text;
}  // namespace torvo

class HotFixWindow {
 public:
  static inline const std::array<std::string, 7> _sPanel = {
      "MessagePanel", "OneKeyPanel", "TwoKeyPanel", "PermissionPanel", "Logo", "UserAgreementPanel",
      "UserAgreementTipsPanel"};

  // The window's state is an entry of ShellServices; these read it.
  /// Root transform of the window; null before it is made, after OnDestroy and once destroyed.
  static std::shared_ptr<torvo::Transform> _hotFixView();
  /// The callback of the tip now shown; the buttons call it.
  static EventUtils::EventWithBool& _event();
  static bool& isInitAll();
  static const std::optional<std::string>& _sPanelNow();
  /// Panels the window found in its template (0 when there is no window).
  static std::size_t PanelCount();

  /// Makes the window when there is none, then switches to `sPanel` (none: no switch, null).
  static std::shared_ptr<torvo::Transform> InitWindow(const std::optional<std::string>& sPanel);
  /// InitWindow, and on the first call after the window was made binds the background picture.
  static std::shared_ptr<torvo::Transform> ShowHotFixWindow(const std::optional<std::string>& sPanel);
  static void ShowLogo(const std::string& logo);
  static void ShowDynamicPanel();
  static void ShowBubbleTips(const std::string& text, bool showBackGround);
  static void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool evt, bool showBackGround);
  /// With IsHotfixNow on: makes sure the window exists and answers yes at once.
  static void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool evt, bool showBackGround);
  static void ShowTipsPermissionPanel(EventUtils::EventWithBool evt);
  static void ShowPermissionPanel(bool isShow);
  static void ShowUserAgreementPanel(EventUtils::EventWithBool evt);
  static void ShowUserAgreementPanel(bool isShow);
  /// "本地版本：1.0.00009"-style texts (seven digits at most).
  static void SetVersionValue(int localVersions, int newVersions);
  static void SetSliderShow(bool show);
  static void SetSliderValue(float fillAmount);
  static void OnResLoading(float percent, const std::string& language);
  static void OnCompleteLoading();
  /// Destroys the window and the launcher's pictures; the next need makes it again.
  static void OnDestroy();

  // Button handlers, each given the pressed button's object.
  static void OnTrueButton(torvo::SceneObject* button);
  static void OnFalseButton(torvo::SceneObject* button);
  static void OnPermissionButton(torvo::SceneObject* button);
  static void OnAgreement(torvo::SceneObject* button);
  static void OnShowTips(torvo::SceneObject* button);
  static void OnHideTips(torvo::SceneObject* button);
  static void OnCloseGame(torvo::SceneObject* button);
  static void OnShowUrl1(torvo::SceneObject* button);
  static void OnShowUrl2(torvo::SceneObject* button);

  /// The version text of a resource version: "#0000000" cut to seven digits, as d.d.ddddd.
  static std::string VersionText(int version);

  /// The message line's text, the slider's fill and visibility, for tests and the player's
  /// terminal progress bar.
  static std::string MessageText();
  static float SliderValue();
  static bool SliderShown();
  /// The text of the one- or two-button tip that waits for a button, or empty; kept also
  /// without a window, so that a run with nobody to tap can say what it waits for.
  static const std::string& QuestionText();
};
