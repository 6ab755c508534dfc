/*
 * Builds the hot-fix window from a built-in template on first use, switches between its panels and
 * passes button presses to the stored callback. The Show and Set methods go through
 * ShowHotFixWindow or InitWindow, which make the window again if it was destroyed, so callers need
 * no set-up call. The shared state is one WindowState reached through W(), whose handles can turn
 * null at any time and are checked at use. Without a window the calls still keep their callback
 * and question but show nothing.
 */
#include "hotfix/hot_fix_window.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotfix/hot_fix_links.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/launch_mono.h"
#include "launch/shell_services.h"
#include "platform/sdk_manager.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"
#include "torvo/core/handle.h"
#include "torvo/core/log.h"
#include "torvo/core/preferences.h"
#include "torvo/core/world.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/text.h"

namespace {

// The window's state, an entry of ShellServices. Every reference into the window is a Handle:
// the scene objects belong to the world, and the window only points at them.
struct WindowState {
  torvo::Handle<torvo::Transform> view;
  bool made = false;  // view was set: a view that reads null now was destroyed from outside
  // The package has no window template: looked up once, so an update without a window does not
  // search the built-in folder and log an error line for every file it saves.
  bool noTemplate = false;
  // Receives the next button answer. It may own the object that asked, so clearing it can end that
  // object's life.
  EventUtils::EventWithBool event;
  std::string question;  // the text of a one- or two-button tip until a button answers it
  // Background and logo image are bound for the present window; a new window starts at false.
  bool initAll = false;
  // The panel InitWindow last switched to. Buttons that show or hide a panel directly leave it
  // unchanged.
  std::optional<std::string> panelNow;
  // Holds the panels found in the template, so a missing one has no entry.
  std::unordered_map<std::string, torvo::Handle<torvo::SceneObject>> panels;
  torvo::Handle<torvo::Image> imgLogo;
  torvo::Handle<torvo::SceneObject> slider;
  torvo::Handle<torvo::Image> imgSlider;
  torvo::Handle<torvo::Text> textSlider;

  WindowState() = default;
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;
  // The end of the shell's state closes the window with it while the world lives.
  ~WindowState() {
    // Outside the release of the shell's state, or with no world left, the scene tree is not
    // touched.
    if (!ShellServices::Releasing() || !torvo::World::HasCurrent()) return;
    if (auto root = view.Get()) torvo::World::Current().Destroy(torvo::SharedFrom(&root->object()));
  }
};
WindowState& W() { return ShellServices::Current().Get<WindowState>(); }

constexpr std::string_view kTemplate = "CSWindow/Prefabs/HotFixView";
using Handler = void (*)(torvo::SceneObject*);

// Accepts a null parent, so a missing panel needs no check by the caller: SetChildText and Wire
// then log the path. The pointer is borrowed from the scene tree.
torvo::SceneObject* Child(torvo::SceneObject* parent, std::string_view path) {
  if (!parent) return nullptr;
  torvo::Transform* t = parent->transform().Find(path);
  return t ? &t->object() : nullptr;
}

std::shared_ptr<torvo::SceneObject> Root() {
  auto view = W().view.Get();
  return view ? torvo::SharedFrom(&view->object()) : nullptr;
}

std::shared_ptr<torvo::SceneObject> Panel(const std::string& name) {
  auto it = W().panels.find(name);
  return it == W().panels.end() ? nullptr : it->second.Get();
}

void SetPanelShown(const std::string& name, bool show) {
  if (auto panel = Panel(name)) panel->SetActive(show);
}

// Silent when the object or its text is missing, unlike SetChildText, which logs it.
void SetText(torvo::SceneObject* object, const std::string& text) {
  auto label = object ? object->GetComponent<torvo::Text>() : nullptr;
  if (label) label->set_text(text);
}

void SetChildText(torvo::SceneObject* parent, std::string_view path, const std::string& text) {
  torvo::SceneObject* child = Child(parent, path);
  if (!child || !child->GetComponent<torvo::Text>()) {
    torvo::Log::Error("HotFixWindow: the template has no text at " + std::string(path));
    return;
  }
  SetText(child, text);
}

void Wire(torvo::SceneObject* panel, std::string_view path, Handler handler) {
  torvo::SceneObject* child = Child(panel, path);
  auto& onButtonClick = ShellServices::Current().Get<HotFixLinks>().onButtonClick;
  // A missing child, an unset link and a refused connection end in the same log line, and the
  // window is still used without that button.
  if (!child || !onButtonClick || !onButtonClick(*child, handler)) {
    torvo::Log::Error("HotFixWindow: the template has no button at " + (panel ? panel->name() : std::string()) + "/" +
                      std::string(path));
  }
}

// A picture of the whole texture with its pivot at the lower-left corner.
std::shared_ptr<torvo::Sprite> Picture(const std::shared_ptr<torvo::Texture2D>& texture) {
  // No texture gives no sprite, and the callers then set the image to null.
  if (torvo::IsNull(texture)) return nullptr;
  return std::make_shared<torvo::Sprite>(
      texture->name(), texture,
      torvo::Rect{0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
      torvo::Vec2{0.0f, 0.0f});
}

void BindBackground() {
  torvo::SceneObject* panel = Child(Root().get(), "DynamicPanel");
  auto image = panel ? panel->GetComponent<torvo::Image>() : nullptr;
  if (image) image->set_sprite(Picture(LaunchMono::DynamicTexture()));
}

// The callback is copied first: it may replace or clear _event while it runs.
void Answer(bool yes) {
  // Cleared before the callback, so a question that the callback opens keeps its text. HotFixWork
  // shows why the copy matters: its yes answer calls Load, whose ShowBubbleTips clears the stored
  // event while that callback is running. The event is not cleared here, so a second press can
  // call it again.
  W().question.clear();
  EventUtils::EventWithBool evt = W().event;
  if (evt) evt(yes);
}

// Puts the state back to "no window" without destroying scene objects. noTemplate is kept on
// purpose, otherwise each later call would search for the missing template again. Running it twice
// does no harm.
void ForgetWindow() {
  WindowState& w = W();
  w.view.Reset();
  w.made = false;
  w.panels.clear();
  w.imgLogo.Reset();
  w.slider.Reset();
  w.imgSlider.Reset();
  w.textSlider.Reset();
  w.event = nullptr;
  w.panelNow.reset();
  w.initAll = false;
}

// Rides on the window's root: when the root goes by any path (a world torn down, a script
// destroying it), the window's state lets go of it too, so no part of a dead tree outlives
// its world.
class HotFixWindowLife final : public torvo::Component {
 public:
  const char* type_name() const override { return "HotFixWindowLife"; }
  void OnDestroy() override {
    // The view is compared because an old root may go after a new window was made; its end must
    // not wipe the new window's state.
    WindowState* w = ShellServices::Live() ? ShellServices::Live()->Find<WindowState>() : nullptr;
    if (w && w->made && w->view.Is(&object()->transform())) ForgetWindow();
  }
};

// Returns true once the template has a root, even if panels or buttons are missing: those are
// logged and skipped. A missing template is remembered in noTemplate, whereas a template without a
// root is tried again on the next call.
bool MakeWindow() {
  if (auto& registerComponents = ShellServices::Current().Get<HotFixLinks>().registerWindowComponents)
    registerComponents();
  if (W().noTemplate) return false;
  auto view = torvo::Resources::Shared().Load<torvo::Template>(kTemplate);
  if (!view) {
    torvo::Log::Error("HotFixWindow: no built-in template " + std::string(kTemplate));
    W().noTemplate = true;
    return false;
  }
  torvo::World& world = torvo::World::Current();
  auto root = view->Instantiate(world);
  if (!root) {
    torvo::Log::Error("HotFixWindow: the template " + std::string(kTemplate) + " has no root");
    return false;
  }
  world.KeepAcrossLoads(*root);
  // Set before HotFixWindowLife is attached, whose OnDestroy acts only when made is true and view
  // is its own root.
  W().view = root->transform_ptr();
  W().made = true;
  root->AddComponent<HotFixWindowLife>();

  for (const std::string& name : HotFixWindow::_sPanel) {
    torvo::SceneObject* panel = Child(root.get(), name);
    if (!panel) {
      torvo::Log::Error("HotFixWindow: the template has no panel " + name);
      continue;
    }
    W().panels[name] = torvo::SharedFrom(panel);
  }

  // The raw pointer outlives the temporary shared_ptr because the scene tree holds the panel. It
  // is null if the template lacks the panel, which Child accepts.
  torvo::SceneObject* message = Panel("MessagePanel").get();
  if (torvo::SceneObject* slider = Child(message, "Slider")) {
    // The bar starts hidden, until SetSliderShow(true).
    slider->SetActive(false);
    W().slider = torvo::SharedFrom(slider);
  }
  if (torvo::SceneObject* fill = Child(message, "Slider/Fill")) W().imgSlider = fill->GetComponent<torvo::Image>();
  if (torvo::SceneObject* text = Child(message, "Text")) W().textSlider = text->GetComponent<torvo::Text>();

  torvo::SceneObject* oneKey = Panel("OneKeyPanel").get();
  SetChildText(oneKey, "TopTitle/Text", L::Language(15));
  // Closing the one-button tip counts as confirming it: both buttons answer true.
  Wire(oneKey, "CloseButton", &HotFixWindow::OnTrueButton);
  Wire(oneKey, "CountersignBtn", &HotFixWindow::OnTrueButton);
  SetChildText(oneKey, "CountersignBtn/Text", L::Language(16));

  torvo::SceneObject* twoKey = Panel("TwoKeyPanel").get();
  SetChildText(twoKey, "TopTitle/Text", L::Language(15));
  // Here closing means no, the same as the cancel button.
  Wire(twoKey, "CloseButton", &HotFixWindow::OnFalseButton);
  Wire(twoKey, "CountersignBtn", &HotFixWindow::OnTrueButton);
  SetChildText(twoKey, "CountersignBtn/Text", L::Language(17));
  Wire(twoKey, "CancelBtn", &HotFixWindow::OnFalseButton);
  SetChildText(twoKey, "CancelBtn/Text", L::Language(18));

  Wire(Panel("PermissionPanel").get(), "PermissionBtn", &HotFixWindow::OnPermissionButton);

  torvo::SceneObject* agreement = Panel("UserAgreementPanel").get();
  Wire(agreement, "Btn1", &HotFixWindow::OnAgreement);
  Wire(agreement, "Btn2", &HotFixWindow::OnShowTips);
  Wire(agreement, "link1", &HotFixWindow::OnShowUrl1);
  Wire(agreement, "link11", &HotFixWindow::OnShowUrl1);
  Wire(agreement, "link2", &HotFixWindow::OnShowUrl2);
  Wire(agreement, "link22", &HotFixWindow::OnShowUrl2);

  torvo::SceneObject* tips = Panel("UserAgreementTipsPanel").get();
  Wire(tips, "Btn1", &HotFixWindow::OnHideTips);
  Wire(tips, "Btn2", &HotFixWindow::OnCloseGame);
  return true;
}

}  // namespace

std::shared_ptr<torvo::Transform> HotFixWindow::InitWindow(const std::optional<std::string>& sPanel) {
  // A window destroyed from outside (a world torn down, a script's Destroy) is made again.
  if (W().made && !W().view) ForgetWindow();
  if (!W().view && !MakeWindow()) {
    ForgetWindow();
    return nullptr;
  }
  if (!sPanel) return nullptr;
  auto panel = Panel(*sPanel);
  if (!panel) {
    torvo::Log::Error("HotFixWindow: no panel named " + *sPanel);
    return nullptr;
  }
  // The switch runs only on a change, so repeated progress updates do not touch the panels. A
  // panel that a button has hidden is not shown again by asking for it twice in a row.
  if (sPanel != W().panelNow) {
    W().panelNow = sPanel;
    for (auto& [name, handle] : W().panels)
      if (auto object = handle.Get()) object->SetActive(name == *sPanel);
  }
  return panel->transform_ptr();
}

std::shared_ptr<torvo::Transform> HotFixWindow::ShowHotFixWindow(const std::optional<std::string>& sPanel) {
  auto panel = InitWindow(sPanel);
  // Tests the view, not the returned panel, which is null for a call without a panel name. The
  // binding runs once per window.
  if (W().view && !W().initAll) {
    W().initAll = true;
    BindBackground();
    if (auto logo = Panel("Logo")) W().imgLogo = logo->GetComponent<torvo::Image>();
  }
  return panel;
}

void HotFixWindow::ShowLogo(const std::string& logo) {
  auto picture = Picture(LaunchMono::DynamicLogo());
  ShowHotFixWindow(logo);
  // Read after ShowHotFixWindow, which is what fills imgLogo on the first showing.
  if (auto image = W().imgLogo.Get()) image->set_sprite(std::move(picture));
}

void HotFixWindow::ShowDynamicPanel() {
  // Refreshes an existing window and does not create one; a later first showing binds the
  // background itself.
  if (W().view) BindBackground();
}

void HotFixWindow::ShowBubbleTips(const std::string& text, bool /*showBackGround*/) {
  ShowHotFixWindow(std::string("MessagePanel"));
  if (auto label = W().textSlider.Get()) label->set_text(text);
  // A plain message expects no answer, so the callback of an earlier question is dropped, along
  // with anything it owns.
  W().event = nullptr;
  W().question.clear();
}

void HotFixWindow::ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool evt, bool /*showBackGround*/) {
  auto panel = ShowHotFixWindow(std::string("OneKeyPanel"));
  if (panel) SetText(Child(&panel->object(), "Content"), text);
  // Stored after the window is shown, because InitWindow may call ForgetWindow, which clears the
  // event.
  W().event = std::move(evt);
  W().question = text;
}

void HotFixWindow::ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool evt, bool /*showBackGround*/) {
  // In this mode nothing is asked: the callback gets true before this method returns, so the
  // caller must be ready for it by then.
  if (AssetDataPath::IsHotfixNow()) {
    ShowHotFixWindow(std::nullopt);
    if (evt) evt(true);
    return;
  }
  auto panel = ShowHotFixWindow(std::string("TwoKeyPanel"));
  if (panel) SetText(Child(&panel->object(), "Content"), text);
  W().event = std::move(evt);
  W().question = text;
}

void HotFixWindow::ShowTipsPermissionPanel(EventUtils::EventWithBool evt) {
  W().event = std::move(evt);
  ShowPermissionPanel(true);
}

void HotFixWindow::ShowPermissionPanel(bool isShow) {
  // The explicit SetActive is needed for true as well: InitWindow skips a panel that is already
  // current, even if a button has hidden it. With false the other panels are hidden too when the
  // current panel changes.
  if (auto panel = ShowHotFixWindow(std::string("PermissionPanel"))) panel->object().SetActive(isShow);
}

void HotFixWindow::ShowUserAgreementPanel(EventUtils::EventWithBool evt) {
  W().event = std::move(evt);
  ShowUserAgreementPanel(true);
}

void HotFixWindow::ShowUserAgreementPanel(bool isShow) {
  if (auto panel = ShowHotFixWindow(std::string("UserAgreementPanel"))) panel->object().SetActive(isShow);
}

// Formats the padded digits as one, one and five: 1234567 gives "1.2.34567", and 42 becomes
// "0000042" and then "0.0.00042". The padding also guarantees that the substr positions exist.
std::string HotFixWindow::VersionText(int version) {
  // "#0000000": the sign, then the magnitude padded to seven digits.
  std::int64_t magnitude = version;
  std::string sign;
  if (magnitude < 0) {
    sign = "-";
    // Negated in 64 bits, since 2147483648, the magnitude of the smallest int, does not fit in an
    // int.
    magnitude = -magnitude;
  }
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
  const std::string s = sign + digits;
  return s.substr(0, 1) + "." + s.substr(1, 1) + "." + s.substr(2, 5);
}

void HotFixWindow::SetVersionValue(int localVersions, int newVersions) {
  ShowHotFixWindow(std::nullopt);
  torvo::SceneObject* root = Root().get();
  if (!root) return;
  // These texts hang on the root, not on a panel, so the current panel is left alone.
  SetChildText(root, "LocalVersions", L::Language(10) + VersionText(localVersions));
  SetChildText(root, "NewVersions", L::Language(11) + VersionText(newVersions));
}

void HotFixWindow::SetSliderShow(bool show) {
  ShowHotFixWindow(std::nullopt);
  // The bar is a child of MessagePanel and this call does not switch panels, so it becomes visible
  // only with that panel.
  if (auto slider = W().slider.Get()) slider->SetActive(show);
}

// Brings MessagePanel to the front as a side effect. 1.0 is a full bar; HotFixWork passes saved
// bytes over total, so 30 of 120 gives 0.25.
void HotFixWindow::SetSliderValue(float fillAmount) {
  ShowHotFixWindow(std::string("MessagePanel"));
  if (auto fill = W().imgSlider.Get()) fill->set_fill_amount(fillAmount);
}

void HotFixWindow::OnResLoading(float percent, const std::string& language) {
  LaunchMono::IsResLoading() = true;
  SetSliderShow(true);
  SetSliderValue(percent);
  // Writes the label directly instead of through ShowBubbleTips, so a stored callback survives
  // progress updates.
  if (auto label = W().textSlider.Get()) label->set_text(language);
}

void HotFixWindow::OnCompleteLoading() {
  LaunchMono::IsResLoading() = false;
  // Fills the bar but does not hide it; that takes SetSliderShow(false).
  SetSliderValue(1.0f);
}

void HotFixWindow::OnDestroy() {
  if (!W().made) return;
  if (torvo::World::HasCurrent()) {
    torvo::World& world = torvo::World::Current();
    // Destroying the root may already clear the state through HotFixWindowLife; the ForgetWindow
    // at the end covers the case without a world.
    if (auto root = Root()) world.Destroy(root);
    world.Destroy(LaunchMono::DynamicTexture());
    world.Destroy(LaunchMono::DynamicLogo());
  }
  // The shared references are dropped as well, so a window made later does not bind destroyed
  // textures.
  LaunchMono::DynamicTexture().reset();
  LaunchMono::DynamicLogo().reset();
  ForgetWindow();
}

void HotFixWindow::OnTrueButton(torvo::SceneObject* /*button*/) { Answer(true); }

void HotFixWindow::OnFalseButton(torvo::SceneObject* /*button*/) { Answer(false); }

void HotFixWindow::OnPermissionButton(torvo::SceneObject* /*button*/) {
  // Hidden before the answer, so a callback that shows this panel again is not undone.
  SetPanelShown("PermissionPanel", false);
  Answer(true);
}

void HotFixWindow::OnAgreement(torvo::SceneObject* /*button*/) {
  // Saved before the answer, so the callback already reads the consent as given. The panel is
  // hidden afterwards, whatever the callback showed.
  torvo::World::Current().preferences().SetInt("UserAgreement", 1);
  Answer(true);
  SetPanelShown("UserAgreementPanel", false);
}

// Shown without a panel switch, so the agreement panel stays active and is there again when the
// tips are hidden.
void HotFixWindow::OnShowTips(torvo::SceneObject* /*button*/) { SetPanelShown("UserAgreementTipsPanel", true); }

void HotFixWindow::OnHideTips(torvo::SceneObject* /*button*/) { SetPanelShown("UserAgreementTipsPanel", false); }

void HotFixWindow::OnCloseGame(torvo::SceneObject* /*button*/) {
  auto sdk = SDKManager::GetInstance();
  // Quitting goes through the SDK; without it the press does nothing.
  if (sdk && sdk->MsdkApi) sdk->MsdkApi->QuitNow();
}

void HotFixWindow::OnShowUrl1(torvo::SceneObject* /*button*/) {
  auto sdk = SDKManager::GetInstance();
  if (sdk && sdk->MsdkApi) SDKManager::OpenURL(sdk->MsdkApi->GetDic("KWPZ_USER_AGREEMENT"));
}

void HotFixWindow::OnShowUrl2(torvo::SceneObject* /*button*/) {
  auto sdk = SDKManager::GetInstance();
  if (sdk && sdk->MsdkApi) SDKManager::OpenURL(sdk->MsdkApi->GetDic("KWPZ_PRIVACY_AGREEMENT"));
}

std::string HotFixWindow::MessageText() {
  // This and the two readers below give an empty text, 0 or false when the window or the part is
  // missing, and they never create the window.
  auto label = W().textSlider.Get();
  return label ? label->text() : std::string();
}

float HotFixWindow::SliderValue() {
  auto fill = W().imgSlider.Get();
  return fill ? fill->fill_amount() : 0.0f;
}

bool HotFixWindow::SliderShown() {
  auto slider = W().slider.Get();
  return slider && slider->active_self();
}

std::shared_ptr<torvo::Transform> HotFixWindow::_hotFixView() { return W().view.Get(); }
// A reference into the shared state: assigning through it replaces the callback that the next
// button press runs.
EventUtils::EventWithBool& HotFixWindow::_event() { return W().event; }
bool& HotFixWindow::isInitAll() { return W().initAll; }
const std::optional<std::string>& HotFixWindow::_sPanelNow() { return W().panelNow; }
std::size_t HotFixWindow::PanelCount() { return W().panels.size(); }
const std::string& HotFixWindow::QuestionText() { return W().question; }
