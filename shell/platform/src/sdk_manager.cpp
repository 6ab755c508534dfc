/*
 * Routes messages between scripts, host and SDK object. Host texts enter through OnHostMessage and
 * go to the value store, the screen log or the script listener. For a photo, PhotoUI stores the
 * callback and asks the SDK object; the host or SDKBase::Update later calls SetPhoto, whose task
 * reads the bytes and hands them to that callback. The live instance and the screen log sink are
 * kept in ShellServices, not in globals.
 */
#include "platform/sdk_manager.h"

#include <cctype>

#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/post_web_request.h"
#include "launch/shell_services.h"
#include "platform/sdk_for_android.h"
#include "torvo/core/handle.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/core/strings.h"

namespace {

// The path is taken by value because the coroutine can outlive its caller's string. The weak
// pointer lets the manager go away during the load.
torvo::Task PhotoTask(std::weak_ptr<SDKManager> weak, std::string sUrl) {
  std::string path = SDKManager::GetPhonePath(sUrl);
  L::Log("Torvo.SDKManager.Cor_Photo:" + path);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (AssetDataPath::OS() == OperatingSystem::ANDROID || AssetDataPath::OS() == OperatingSystem::IOS) {
    auto http = std::make_shared<PostWebRequest>();
    co_await http->Get(path, 1);
    bytes = std::move(http->data);
  } else {
    auto read = torvo::files::ReadAll(path);
    if (!read) {
      torvo::Log::Error("Torvo.SDKManager.Cor_Photo: " + read.status().detail());
      co_return;
    }
    bytes = std::move(*read);
  }
  auto self = weak.lock();
  if (torvo::IsNull(self) || !self->_funcImg) co_return;
  // The callback is taken out before it runs, so it is called once and may register the next photo
  // without having it erased.
  auto func = std::exchange(self->_funcImg, nullptr);
  // The pointer leads to a local of this task and is valid only during the call; a callback that
  // needs the bytes later must copy them. Null means that no data arrived.
  func(bytes ? &*bytes : nullptr);
}

bool HasScheme(const std::string& s, std::string_view scheme) {
  if (s.size() <= scheme.size() || s[scheme.size()] != ':') return false;
  return torvo::EqualsIgnoringAsciiCase(std::string_view(s).substr(0, scheme.size()), scheme);
}

struct SdkBridgeState {
  torvo::Handle<SDKManager> instance;
  EventUtils::EventWithString screenLog;
};
SdkBridgeState& State() { return ShellServices::Current().Get<SdkBridgeState>(); }

}  // namespace

EventUtils::EventWithString& SDKManager::ScreenLog() { return State().screenLog; }

std::shared_ptr<SDKManager> SDKManager::Instance() { return State().instance.Get(); }

std::shared_ptr<SDKManager> SDKManager::GetInstance() {
  if (auto live = Instance()) return live;
  torvo::World& world = torvo::World::Current();
  auto object = world.CreateObject("SDKManager");
  world.KeepAcrossLoads(*object);
  auto manager = object->AddComponent<SDKManager>();
  // Registered before the SDK object is made, so code that asks for the manager during that
  // construction finds this one instead of creating a second.
  State().instance = manager;
  try {
    manager->MsdkApi = std::make_shared<SDKForAndroid>();
  } catch (const std::exception& e) {
    L::LogError(std::string("Vak.SDKForAndroid:") + e.what());
    manager->MsdkApi = std::make_shared<SDKBase>();
  }
  return manager;
}

void SDKManager::Listen(EventUtils::EventWithString func) { CallBack = std::move(func); }

void SDKManager::JavaEvent(const std::string& sData) {
  // The prefix is cut with its comma: "SetDic,token,abc" passes on "token,abc".
  if (sData.starts_with("SetDic,")) {
    if (MsdkApi) MsdkApi->SetDic(sData.substr(7));
  } else if (sData.starts_with("ScreenLog,")) {
    if (auto& screenLog = ScreenLog())
      screenLog(sData.substr(10));
    else
      torvo::Log::Info(sData.substr(10));
  } else if (CallBack) {
    CallBack(sData);
  }
}

void SDKManager::SetPhoto(const std::string& sUrl) {
  if (sUrl.empty()) {
    if (auto func = std::exchange(_funcImg, nullptr)) func(nullptr);
    return;
  }
  StartTask(PhotoTask(std::static_pointer_cast<SDKManager>(shared_from_this()), sUrl));
}

void SDKManager::PhotoUI(const std::string& sImg, int w, int h, EventUtils::EventWithByte func) {
  // Stored before the SDK object is asked, so an answer given during that call already finds its
  // callback.
  _funcImg = std::move(func);
  if (_funcImg && MsdkApi) MsdkApi->PhotoUI(sImg, w, h);
}

std::string SDKManager::GetPhonePath(const std::string& sUrl) {
  if (AssetDataPath::OS() == OperatingSystem::ANDROID || AssetDataPath::OS() == OperatingSystem::IOS)
    return "file://" + sUrl;
  return sUrl;
}

bool SDKManager::OnHostMessage(std::string_view method, const std::string& text) {
  if (method == "JavaEvent") {
    JavaEvent(text);
    return true;
  }
  if (method == "SetPhoto") {
    SetPhoto(text);
    return true;
  }
  return false;
}

void SDKManager::OnUpdate() {
  // This drives SDKBase's photo pick, which collects the dialog's answer and the loaded picture
  // only in Update.
  if (MsdkApi) MsdkApi->Update();
}

void SDKManager::OnQuit() {
  if (MsdkApi) MsdkApi->OnApplicationQuit();
}

void SDKManager::OpenURL(const std::string& s) {
  if (AssetDataPath::OS() == OperatingSystem::IOS) {
    // A static method has no manager of its own, so the instance is fetched, and created if
    // needed, to reach the SDK object.
    if (auto sdk = GetInstance(); sdk && sdk->MsdkApi) sdk->MsdkApi->AfSdk_Event("Web," + s);
    return;
  }
  // Only web pages and files: an address must never name another program to run.
  if (!HasScheme(s, "http") && !HasScheme(s, "https") && !HasScheme(s, "file")) {
    torvo::Log::Error("Torvo.GameUtils.OpenURL: not an http, https or file address: " + s);
    return;
  }
  if (!torvo::World::Current().application().OpenURL(s))
    torvo::Log::Error("Torvo.GameUtils.OpenURL: no browser could be started for " + s);
}
