#include "boot/shell_boot.h"

#include "bindings/bind_shell.h"
#include "bundles/ab_down_loader.h"
#include "bundles/bundle_links.h"
#include "hotfix/hot_fix_links.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "launch/launch_links.h"
#include "launch/launch_mono.h"
#include "launch/shell_services.h"
#include "luahost/frame_manager.h"
#include "luahost/lua_host_links.h"
#include "luahost/total_manager.h"
#include "platform/sdk_manager.h"
#include "torvo/core/world.h"
#include "ui/pell_button.h"
#include "ui/register_ui_components.h"

namespace {

// The launcher's view of the SDK bridge, the update window and the hot update.
class BootLaunchLinks final : public LaunchLinks {
 public:
  void StartSdkBridge() override { SDKManager::GetInstance(); }
  void SdkEvent(const std::string& name) override {
    auto sdk = SDKManager::GetInstance();
    if (sdk && sdk->MsdkApi) sdk->MsdkApi->AfSdk_Event(name);
  }
  EventUtils::EventWithString* SdkChannel() override {
    auto sdk = SDKManager::GetInstance();
    return sdk ? &sdk->CallBack : nullptr;
  }
  void ShowLogo(const std::string& logo) override { HotFixWindow::ShowLogo(logo); }
  void ShowUserAgreementPanel(EventUtils::EventWithBool evt) override {
    HotFixWindow::ShowUserAgreementPanel(std::move(evt));
  }
  void ShowBubbleTips(const std::string& text, bool showBackGround) override {
    HotFixWindow::ShowBubbleTips(text, showBackGround);
  }
  void StartHotUpdate() override { HotFixManager::GetInstance(); }
};

bool OnButtonClick(torvo::SceneObject& button, std::function<void(torvo::SceneObject*)> handler) {
  auto pell = button.GetComponent<Pellwyn::UI::PellButton>();
  if (!pell) return false;
  pell->OnClick().AddListener([handler = std::move(handler)](const std::shared_ptr<Pellwyn::UI::PellButton>& b) {
    handler(b ? b->object() : nullptr);
  });
  return true;
}

std::function<void()> NextHostFrame(std::function<void()> step) {
  std::weak_ptr<FrameTick> tick = FrameTick::Create(1, std::move(step));
  return [tick] {
    if (auto live = tick.lock()) live->Destroy();
  };
}

}  // namespace

void ShellBoot::Wire() {
  ShellServices& services = ShellServices::Current();
  // Scene documents and templates of the game may hold the bundle part's component.
  RegisterBundleComponents();
  // launch -> hot update
  services.Put<LaunchLinks>(std::make_shared<BootLaunchLinks>());
  // bundles: the Lua host runs their loads; the hot update holds what is still downloading
  BundleLinks& bundles = services.Get<BundleLinks>();
  bundles.taskHost = []() -> std::shared_ptr<torvo::Component> { return TotalManager::GetInstance(); };
  bundles.downloads = [](bool create) -> std::shared_ptr<PendingDownloads> {
    return create ? HotFixManager::GetInstance() : HotFixManager::Instance();
  };
  bundles.nextFrame = &NextHostFrame;
  // hot update -> Lua host; the window's buttons are the game's
  HotFixLinks& hotFix = services.Get<HotFixLinks>();
  hotFix.startLuaHost = [] { TotalManager::GetInstance(); };
  hotFix.registerWindowComponents = &Pellwyn::UI::RegisterUiComponents;
  hotFix.onButtonClick = &OnButtonClick;
  // Lua host <- the binding layer
  services.Get<LuaHostLinks>().bind = &BindShell;
}

std::shared_ptr<LaunchMono> ShellBoot::Launch(torvo::World& world) {
  Wire();
  return world.CreateObject("Launch")->AddComponent<LaunchMono>();
}
