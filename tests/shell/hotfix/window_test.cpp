// The update window driven through its panels. Buttons are pressed by pointer clicks sent
// through the event system at the centre of the button's rectangle on the 1280x720 screen.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "boot/shell_boot.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/launch_mono.h"
#include "launch/shell_services.h"
#include "platform/sdk_manager.h"
#include "test_world.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/texture.h"
#include "torvo/core/preferences.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "torvo/ui/text.h"
#include "ui/pell_button.h"

namespace {

using torvo::SceneObject;

// Drives the window through the static functions of HotFixWindow and reads the result from its
// scene objects. The fixture itself holds only the event system that delivers clicks and the
// answers the callbacks recorded.
class HotFixWindowTest : public torvo::testing::WorldTest {
 protected:
  HotFixWindowTest() {
    ShellBoot::Wire();
    // Has to be set before the first Show call, which builds the window from the template found
    // under this root.
    torvo::Resources::Shared().SetRoot(torvo::testing::SourceDir() / "tests/fixtures/content/resources");
    // While this is true a two-key tip answers yes by itself and shows nothing, so the tests start
    // from false.
    AssetDataPath::IsHotfixNow() = false;
    LaunchMono::DynamicTexture() = std::make_shared<torvo::Texture2D>("Loading1", 64, 32);
    events_ = world_->CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();
  }
  ~HotFixWindowTest() override { ShellServices::Release(); }

  // Paths are relative to the window's root, as in "TwoKeyPanel/Content". Null means either that
  // there is no window or that the path does not exist in it.
  SceneObject* Find(const std::string& path) {
    if (!HotFixWindow::_hotFixView()) return nullptr;
    torvo::Transform* t = HotFixWindow::_hotFixView()->Find(path);
    return t ? &t->object() : nullptr;
  }
  std::string TextAt(const std::string& path) {
    SceneObject* o = Find(path);
    auto text = o ? o->GetComponent<torvo::Text>() : nullptr;
    return text ? text->text() : "<none>";
  }
  /// Names of the seven panels that are shown.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    // The result follows the order of _sPanel and not the order in which panels were opened. It
    // looks at each panel's own active flag, so it says nothing about a hidden parent.
    for (const auto& name : HotFixWindow::_sPanel)
      if (SceneObject* p = Find(name); p && p->active_self()) out.push_back(name);
    return out;
  }
  /// A click at the centre of the object's rectangle; the click pause of the buttons is let run
  /// out first, so that every call is a fresh click.
  void Press(const std::string& path) {
    Step(1, 0.6);
    SceneObject* o = Find(path);
    ASSERT_NE(o, nullptr) << path;
    // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (100, 50) and (300,
    // 150) give (200, 100).
    auto corners = torvo::RectTransform::Of(*o)->GetWorldCorners();
    torvo::Vec2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    // A click outside the screen would simply hit nothing. These checks report the misplaced
    // button by its path, where otherwise only an answer would be missing later.
    ASSERT_GT(centre.x, 0.0f) << path;
    ASSERT_LT(centre.x, 1280.0f) << path;
    ASSERT_GT(centre.y, 0.0f) << path;
    ASSERT_LT(centre.y, 720.0f) << path;
    events_->Click(centre);
  }
  // Appends each answer, so the tests can check how often and in what order a callback ran, not
  // just its last value.
  EventUtils::EventWithBool Recorder() {
    return [this](bool yes) { answers_.push_back(yes); };
  }

  std::shared_ptr<torvo::EventSystem> events_;
  std::vector<bool> answers_;
};

TEST_F(HotFixWindowTest, TwoKeyTipAnswersThroughItsButtons) {
  HotFixWindow::ShowTipsTwoKey("download?", Recorder(), false);
  EXPECT_EQ(Shown(), std::vector<std::string>{"TwoKeyPanel"});
  EXPECT_EQ(TextAt("TwoKeyPanel/Content"), "download?");
  EXPECT_EQ(TextAt("TwoKeyPanel/TopTitle/Text"), L::Language(15));
  EXPECT_EQ(TextAt("TwoKeyPanel/CountersignBtn/Text"), L::Language(17));
  EXPECT_EQ(TextAt("TwoKeyPanel/CancelBtn/Text"), L::Language(18));

  Press("TwoKeyPanel/CountersignBtn");
  // Cancelling and closing both count as a no here.
  Press("TwoKeyPanel/CancelBtn");
  Press("TwoKeyPanel/CloseButton");
  // The callback stays armed: a second press answers again.
  Press("TwoKeyPanel/CountersignBtn");
  EXPECT_EQ(answers_, (std::vector<bool>{true, false, false, true}));
}

TEST_F(HotFixWindowTest, TwoKeyTipWithIsHotfixNowAnswersYesWithoutShowing) {
  AssetDataPath::IsHotfixNow() = true;
  HotFixWindow::ShowTipsTwoKey("download?", Recorder(), false);
  EXPECT_EQ(answers_, std::vector<bool>{true});
  // The window is built although no panel appears, and no panel becomes the current one.
  ASSERT_NE(HotFixWindow::_hotFixView(), nullptr);
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(HotFixWindow::_sPanelNow().has_value());
  EXPECT_TRUE(HotFixWindow::isInitAll());
}

TEST_F(HotFixWindowTest, BubbleTipDisarmsTheOldTip) {
  HotFixWindow::ShowTipsOneKey("damaged", Recorder(), false);
  EXPECT_EQ(TextAt("OneKeyPanel/CountersignBtn/Text"), L::Language(16));
  // Closing a one-key tip answers true, the same value as confirming, whereas closing the two-key
  // tip answers false.
  Press("OneKeyPanel/CloseButton");
  EXPECT_EQ(answers_, std::vector<bool>{true});

  HotFixWindow::ShowBubbleTips("checking", true);
  EXPECT_EQ(Shown(), std::vector<std::string>{"MessagePanel"});
  EXPECT_EQ(HotFixWindow::MessageText(), "checking");
  // A late press on the hidden panel's button reaches its listener but no callback.
  auto button = Find("OneKeyPanel/CountersignBtn")->GetComponent<Pellwyn::UI::PellButton>();
  // The listener is called directly because a pointer click can't reach a button on a hidden
  // panel.
  button->OnClick().Invoke(button);
  EXPECT_EQ(answers_, std::vector<bool>{true});
}

TEST_F(HotFixWindowTest, ProgressSwitchesBackToTheMessagePanel) {
  HotFixWindow::ShowBubbleTips("start", false);
  EXPECT_FALSE(HotFixWindow::SliderShown());
  HotFixWindow::ShowTipsOneKey("tip", Recorder(), false);

  // Setting the progress is enough to replace the open tip with the message panel; no
  // ShowBubbleTips call is needed in between.
  HotFixWindow::SetSliderValue(0.4f);
  EXPECT_EQ(Shown(), std::vector<std::string>{"MessagePanel"});
  EXPECT_FLOAT_EQ(HotFixWindow::SliderValue(), 0.4f);

  // One call sets the loading flag, shows the bar and changes both its value and the message.
  // OnCompleteLoading clears the flag and fills the bar to 1, whatever value it had reached.
  HotFixWindow::OnResLoading(0.25f, "loading 25%");
  EXPECT_TRUE(LaunchMono::IsResLoading());
  EXPECT_TRUE(HotFixWindow::SliderShown());
  EXPECT_FLOAT_EQ(HotFixWindow::SliderValue(), 0.25f);
  EXPECT_EQ(HotFixWindow::MessageText(), "loading 25%");
  HotFixWindow::OnCompleteLoading();
  EXPECT_FALSE(LaunchMono::IsResLoading());
  EXPECT_FLOAT_EQ(HotFixWindow::SliderValue(), 1.0f);

  // The message line and the bar sit in the lower part of the screen.
  for (const char* path : {"MessagePanel/Text", "MessagePanel/Slider"})
    EXPECT_LT(torvo::RectTransform::Of(*Find(path))->GetWorldCorners()[1].y, 200.0f) << path;
}

TEST_F(HotFixWindowTest, PermissionPanel) {
  HotFixWindow::ShowTipsPermissionPanel(Recorder());
  EXPECT_EQ(Shown(), std::vector<std::string>{"PermissionPanel"});
  // The press answers and also hides the panel, which leaves nothing shown.
  Press("PermissionPanel/PermissionBtn");
  EXPECT_EQ(answers_, std::vector<bool>{true});
  EXPECT_TRUE(Shown().empty());

  HotFixWindow::ShowBubbleTips("x", false);
  // With false the permission panel becomes the current one but stays hidden, and the message
  // panel that was open goes away as well.
  HotFixWindow::ShowPermissionPanel(false);
  EXPECT_TRUE(Shown().empty());
  // Asking again for the current panel does not switch, so it stays hidden.
  HotFixWindow::InitWindow(std::string("PermissionPanel"));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(HotFixWindowTest, UserAgreementStoresThePreference) {
  auto sdk = SDKManager::GetInstance();
  // SetDic takes the key and the value as one text, separated by a comma.
  sdk->MsdkApi->SetDic("KWPZ_USER_AGREEMENT,ftp://agreement");
  sdk->MsdkApi->SetDic("KWPZ_PRIVACY_AGREEMENT,ftp://privacy");
  HotFixWindow::ShowUserAgreementPanel(Recorder());
  EXPECT_EQ(Shown(), std::vector<std::string>{"UserAgreementPanel"});

  // The links open the configured pages; these addresses are refused by the opener, which
  // names them, so no browser starts.
  Press("UserAgreementPanel/link1");
  Press("UserAgreementPanel/link22");
  EXPECT_EQ(log_.Count("ftp://agreement"), 1u);
  EXPECT_EQ(log_.Count("ftp://privacy"), 1u);

  // Declining opens the tips on top of the agreement and leaves both shown. Going back closes just
  // the tips; the callback stays silent until the agreement is accepted.
  Press("UserAgreementPanel/Btn2");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"UserAgreementPanel", "UserAgreementTipsPanel"}));
  Press("UserAgreementTipsPanel/Btn1");
  EXPECT_EQ(Shown(), std::vector<std::string>{"UserAgreementPanel"});
  EXPECT_TRUE(answers_.empty());

  // Read before the press as well, to show that it is accepting which stores the 1 and that
  // declining stored nothing.
  EXPECT_EQ(world_->preferences().GetInt("UserAgreement"), 0);
  Press("UserAgreementPanel/Btn1");
  EXPECT_EQ(world_->preferences().GetInt("UserAgreement"), 1);
  EXPECT_EQ(answers_, std::vector<bool>{true});
  EXPECT_TRUE(Shown().empty());

  HotFixWindow::ShowUserAgreementPanel(true);
  // Called the way a button listener would be, with no button. Opening the tips must not quit yet;
  // that takes the second button on them.
  HotFixWindow::OnShowTips(nullptr);
  EXPECT_FALSE(world_->application().quit_requested());
  Press("UserAgreementTipsPanel/Btn2");
  EXPECT_TRUE(world_->application().quit_requested());
}

TEST_F(HotFixWindowTest, LogoAndBackgroundPictures) {
  auto logo = std::make_shared<torvo::Texture2D>("HotFixLogo", 40, 20);
  LaunchMono::DynamicLogo() = logo;
  HotFixWindow::ShowLogo("Logo");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Logo"});
  auto logoImage = Find("Logo")->GetComponent<torvo::Image>();
  ASSERT_NE(logoImage->sprite(), nullptr);
  EXPECT_EQ(logoImage->sprite()->texture(), logo);
  // The sprite's pivot is the corner at (0, 0), and its rectangle spans the texture's full width
  // of 40.
  EXPECT_EQ(logoImage->sprite()->pivot(), torvo::Vec2(0.0f, 0.0f));
  EXPECT_EQ(logoImage->sprite()->rect().width, 40.0f);
  // The background was filled from DynamicTexture when the window was built, without a call of its
  // own.
  auto background = Find("DynamicPanel")->GetComponent<torvo::Image>();
  ASSERT_NE(background->sprite(), nullptr);
  EXPECT_EQ(background->sprite()->texture(), LaunchMono::DynamicTexture());

  auto newer = std::make_shared<torvo::Texture2D>("Loading2", 8, 8);
  LaunchMono::DynamicTexture() = newer;
  // Changing DynamicTexture alone is not what is tested: this call puts the new texture on the
  // panel. The Image fetched earlier shows it, so the component is reused and not replaced.
  HotFixWindow::ShowDynamicPanel();
  EXPECT_EQ(background->sprite()->texture(), newer);
}

TEST_F(HotFixWindowTest, OnDestroyThenANewWindowFromTheTemplate) {
  // OnDestroy clears the launcher's own pointers, so copies are taken first to check afterwards
  // that the textures themselves were destroyed.
  auto first = LaunchMono::DynamicTexture();
  LaunchMono::DynamicLogo() = std::make_shared<torvo::Texture2D>("HotFixLogo", 4, 4);
  auto logo = LaunchMono::DynamicLogo();
  HotFixWindow::ShowTipsOneKey("tip", Recorder(), false);
  // Holding the old root keeps its memory from being reused. Without that, the new window could
  // get the same address and the comparison further down would mean nothing.
  auto oldRoot = torvo::SharedFrom(&HotFixWindow::_hotFixView()->object());

  HotFixWindow::OnDestroy();
  EXPECT_EQ(HotFixWindow::_hotFixView(), nullptr);
  EXPECT_EQ(LaunchMono::DynamicTexture(), nullptr);
  EXPECT_EQ(LaunchMono::DynamicLogo(), nullptr);
  EXPECT_FALSE(HotFixWindow::_event());
  EXPECT_FALSE(HotFixWindow::_sPanelNow().has_value());
  EXPECT_FALSE(HotFixWindow::isInitAll());
  // The state of the destroyed objects is checked after a frame, whereas the window's own fields
  // are already cleared when OnDestroy returns.
  Step();
  EXPECT_TRUE(torvo::IsNull(oldRoot));
  EXPECT_TRUE(first->destroyed());
  EXPECT_TRUE(logo->destroyed());

  auto second = std::make_shared<torvo::Texture2D>("Loading1", 16, 16);
  LaunchMono::DynamicTexture() = second;
  // The next Show call builds a fresh window from the template and takes the background that is
  // current at that moment, not the one from the first window.
  HotFixWindow::ShowBubbleTips("again", false);
  ASSERT_NE(HotFixWindow::_hotFixView(), nullptr);
  EXPECT_NE(&HotFixWindow::_hotFixView()->object(), oldRoot.get());
  EXPECT_TRUE(HotFixWindow::isInitAll());
  EXPECT_EQ(Find("DynamicPanel")->GetComponent<torvo::Image>()->sprite()->texture(), second);
  EXPECT_EQ(HotFixWindow::MessageText(), "again");
}

TEST_F(HotFixWindowTest, RootDestroyedElsewhereReleasesTheWindow) {
  HotFixWindow::ShowBubbleTips("x", false);
  // Goes around OnDestroy, as any other owner of the scene could. The window must drop its
  // pointers to the dead objects, answer with empty values and build itself anew on the next Show
  // call.
  world_->Destroy(torvo::SharedFrom(&HotFixWindow::_hotFixView()->object()));
  Step();
  EXPECT_EQ(HotFixWindow::_hotFixView(), nullptr);
  EXPECT_TRUE(HotFixWindow::PanelCount() == 0);
  EXPECT_EQ(HotFixWindow::MessageText(), "");
  HotFixWindow::ShowBubbleTips("y", false);
  EXPECT_EQ(HotFixWindow::MessageText(), "y");
}

TEST_F(HotFixWindowTest, VersionTexts) {
  struct Case {
    int version;
    const char* text;
  };
  // The number is padded to seven digits and split into one, one and five: 9 becomes 0000009 and
  // so "0.0.00009". Digits after the seventh are left out, so 12345678 shows as "1.2.34567".
  for (Case c : {Case{1000009, "1.0.00009"}, Case{12345678, "1.2.34567"}, Case{9, "0.0.00009"}}) {
    HotFixWindow::SetVersionValue(c.version, 1000010);
    EXPECT_EQ(TextAt("LocalVersions"), L::Language(10) + c.text) << c.version;
    EXPECT_EQ(TextAt("NewVersions"), L::Language(11) + "1.0.00010");
  }
}

TEST_F(HotFixWindowTest, UnknownPanelIsRefusedWithoutSwitching) {
  HotFixWindow::ShowBubbleTips("x", false);
  EXPECT_EQ(HotFixWindow::InitWindow(std::string("NoSuchPanel")), nullptr);
  EXPECT_TRUE(log_.Contains("HotFixWindow: no panel named NoSuchPanel"));
  // The old panel stays open: the name is checked before anything is hidden.
  EXPECT_EQ(Shown(), std::vector<std::string>{"MessagePanel"});
}

// A package without the window: the update runs without it, and finding that out costs one look
// and one error line, not one per file it saves.
TEST_F(HotFixWindowTest, MissingTemplateIsLookedUpOnce) {
  torvo::testing::TempDir empty;
  torvo::Resources::Shared().SetRoot(empty.path());
  // Ten calls in all want the window, and the failed lookup is remembered after the first, so one
  // error line is expected.
  for (int i = 0; i < 5; ++i) {
    HotFixWindow::ShowBubbleTips("file " + std::to_string(i), false);
    HotFixWindow::SetSliderValue(0.2f * static_cast<float>(i));
  }
  EXPECT_EQ(HotFixWindow::_hotFixView(), nullptr);
  EXPECT_EQ(log_.Count("HotFixWindow: no built-in template"), 1u);
  log_.Clear();
}

}  // namespace
