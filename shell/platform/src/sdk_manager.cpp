#include "platform/sdk_manager.h"

#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/post_web_request.h"
#include "platform/sdk_for_android.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"

namespace {

torvo::Task PhotoTask(std::weak_ptr<SDKManager> weak, std::string sUrl) {
  std::string path = SDKManager::GetPhonePath(sUrl);
  L::Log("Torvo.SDKManager.Cor_Photo:" + path);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (AssetDataPath::OS == OperatingSystem::ANDROID || AssetDataPath::OS == OperatingSystem::IOS) {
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
  auto func = std::exchange(self->_funcImg, nullptr);
  func(bytes ? &*bytes : nullptr);
}

// Any program that links the bridge has AssetDataPath start it, as the launch expects.
[[maybe_unused]] const bool kLaunchHooksInstalled = (SDKManager::InstallLaunchHooks(), true);

}  // namespace

std::shared_ptr<SDKManager> SDKManager::GetInstance() {
  if (auto live = _instance.lock(); !torvo::IsNull(live)) return live;
  torvo::World& world = torvo::World::Current();
  auto object = world.CreateObject("SDKManager");
  world.KeepAcrossLoads(*object);
  auto manager = object->AddComponent<SDKManager>();
  _instance = manager;
  try {
    manager->MsdkApi = std::make_shared<SDKForAndroid>();
  } catch (const std::exception& e) {
    L::LogError(std::string("Vak.SDKForAndroid:") + e.what());
    manager->MsdkApi = std::make_shared<SDKBase>();
  }
  return manager;
}

void SDKManager::InstallLaunchHooks() {
  AssetDataPath::SdkBridgeStarter = [] { SDKManager::GetInstance(); };
}

void SDKManager::Listen(EventUtils::EventWithString func) { CallBack = std::move(func); }

void SDKManager::JavaEvent(const std::string& sData) {
  if (sData.starts_with("SetDic,")) {
    if (MsdkApi) MsdkApi->SetDic(sData.substr(7));
  } else if (sData.starts_with("ScreenLog,")) {
    if (ScreenLog)
      ScreenLog(sData.substr(10));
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
  _funcImg = std::move(func);
  if (_funcImg && MsdkApi) MsdkApi->PhotoUI(sImg, w, h);
}

std::string SDKManager::GetPhonePath(const std::string& sUrl) {
  if (AssetDataPath::OS == OperatingSystem::ANDROID || AssetDataPath::OS == OperatingSystem::IOS)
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
  if (MsdkApi) MsdkApi->Update();
}

void SDKManager::OnQuit() {
  if (MsdkApi) MsdkApi->OnApplicationQuit();
}
