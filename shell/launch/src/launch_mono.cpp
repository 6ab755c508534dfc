#include "launch/launch_mono.h"

#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/launch_links.h"
#include "launch/post_web_request.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"
#include "torvo/core/preferences.h"
#include "torvo/core/world.h"
#include "torvo/io/web_request.h"

namespace {

constexpr double kConfigTimeout = 10.0;
constexpr std::int64_t kServerConfigCap = 1 << 20;
constexpr double kLogoSeconds = 3.0;

LaunchLinks& Links() { return ShellServices::Current().Get<LaunchLinks>(); }

void SdkEvent(const std::string& name) { Links().SdkEvent(name); }

struct LaunchState {
  bool launchGame = true;
  std::shared_ptr<torvo::Texture2D> dynamicTexture;
  std::shared_ptr<torvo::Texture2D> dynamicLogo;
  bool isResLoading = false;
  bool skipLogo = false;
};
LaunchState& State() { return ShellServices::Current().Get<LaunchState>(); }

}  // namespace

bool& LaunchMono::LaunchGame() { return State().launchGame; }
std::shared_ptr<torvo::Texture2D>& LaunchMono::DynamicTexture() { return State().dynamicTexture; }
std::shared_ptr<torvo::Texture2D>& LaunchMono::DynamicLogo() { return State().dynamicLogo; }
bool& LaunchMono::IsResLoading() { return State().isResLoading; }
bool& LaunchMono::SkipLogo() { return State().skipLogo; }

void LaunchMono::RegisterComponent() {
  static const bool registered = (torvo::ComponentRegistry::Register<LaunchMono>("LaunchMono").ScriptPath("LaunchMono"), true);
  (void)registered;
}

void LaunchMono::OnStart() { StartTask(Launch()); }

torvo::Task LaunchMono::Launch() {
  if (!LaunchGame()) co_return;
  LaunchGame() = false;
  AssetDataPath::GetInstance();
  _http = std::make_shared<PostWebRequest>();
  // Keep the request object alive across the waits even if the field is replaced meanwhile.
  auto http = _http;

  co_await http->Get(AssetDataPath::StreamingAssetsPath() + AssetDataPath::LoadingPng(), 2);
  DynamicTexture() = http->texture;

  co_await http->Get(AssetDataPath::StreamingAssetsPath() + AssetDataPath::HotFixLogoPng(), 2);
  if (http->texture && !SkipLogo()) {
    DynamicLogo() = http->texture;
    Links().ShowLogo("Logo");
    co_await torvo::WaitRealSeconds{kLogoSeconds};
  }
  MsgUI();
}

void LaunchMono::MsgUI() {
  if (!AssetDataPath::isUserAgreement() || world().preferences().GetInt("UserAgreement") != 0) {
    StartTask(RightUI());
    return;
  }
  std::weak_ptr<LaunchMono> weak = torvo::SharedFrom(this);
  Links().ShowUserAgreementPanel(EventUtils::EventWithBool([weak](bool) {
    if (auto self = weak.lock(); self && !torvo::IsNull(self)) self->StartTask(self->RightUI());
  }));
}

torvo::Task LaunchMono::RightUI() {
  EventUtils::EventWithString* channel = Links().SdkChannel();
  const bool waitForSdk = AssetDataPath::SdkDir() == "DavuVar2Iva";
  _sdkReady = !waitForSdk;
  if (waitForSdk && channel) {
    std::weak_ptr<LaunchMono> weak = torvo::SharedFrom(this);
    *channel = [weak](const std::string& text) {
      if (text != "SDKInitSuccess") return;
      if (auto self = weak.lock()) self->_sdkReady = true;
      // Last statement: this assignment ends the lambda that is running.
      if (auto* own = Links().SdkChannel()) *own = nullptr;
    };
  }
  SdkEvent("SdkRightData");
  SdkEvent("Init");
  if (waitForSdk) co_await torvo::WaitUntil{[this] { return _sdkReady; }};

  L::Log("Reading ServerConfig!");
  Links().ShowBubbleTips(L::Language(1), false);
  SdkEvent("logStartGetServerConfig");

  auto http = _http;
  const std::string appConfig = AssetDataPath::StreamingAssetsPath() + AssetDataPath::AppConfigFile();
  co_await http->Get(appConfig, 0);
  std::string error;
  if (http->error) {
    error = *http->error;
  } else if (auto read = ServerConfig::ReadAppConfig(http->text.value_or(std::string())); !read) {
    error = read.detail();
  }
  if (!error.empty()) {
    // A packaging fault: no server request can be formed without the ids.
    L::LogError("Vak.LaunchMono.RightUI:" + appConfig + "\n>" + error);
    co_return;
  }
  // Every HTTPS connection of this shell goes through the engine's web requests, which already
  // verify the chain and the host name; there is no other validation to set here.
  ConfigUrl();
}

void LaunchMono::ConfigUrl() {
  _url = ServerConfig::SeverConfigUrl();
  // A configuration is a few kilobytes: a huge answer is junk, not worth the memory.
  _http->MaxBytes = kServerConfigCap;
  _http->GetIn(_url, 0);
  _t = world().time().realtime_since_startup();
}

void LaunchMono::OnUpdate() {
  if (_retryAt >= 0 && world().time().realtime_since_startup() >= _retryAt) {
    _retryAt = -1.0;
    ConfigUrl();
  }
  if (_t < 0 || !_http) return;
  if (_http->Http && _http->Http->done()) {
    ConfigUrl_End();
  } else if (world().time().realtime_since_startup() >= _t + kConfigTimeout) {
    L::LogError("Vak.LaunchMono.Update:超时10s重连" + _url);
    // Abandoned: it must not keep a connection open for ever beside the new attempt.
    if (_http->Http) _http->Http->Abort();
    ConfigUrl();
  }
}

void LaunchMono::ConfigUrl_End() {
  _t = -1.0;
  _http->GetIn2();
  std::optional<std::string> error = _http->error;
  const std::string text = _http->text.value_or(std::string());
  if (!error) {
    if (auto read = ServerConfig::ReadServerConfig(text); !read) error = text + "\n" + read.detail();
  }
  if (!error) {
    SdkEvent("logGetServerConfigSuccess");
    SdkEvent("checkGameUpdateLog");
    Links().StartHotUpdate();
    return;
  }
  _failures.Write(torvo::LogLevel::kError, "Vak.LaunchMono.ConfigUrl_End:" + _url + "\n>" + *error);
  SdkEvent("logGetServerConfigFail");
  // The first retry goes at once; then growing pauses, so that clients failing together do not
  // hammer a failing server at their frame rate.
  const double pause = _retry.Next();
  if (pause <= 0) {
    ConfigUrl();
  } else {
    _retryAt = world().time().realtime_since_startup() + pause;
  }
}

void LaunchMono::OnPause(bool paused) {
  EventUtils::EventWithString* channel = Links().SdkChannel();
  if (!channel) return;
  // A copy: the listener may replace itself while it runs.
  auto listener = *channel;
  if (listener) listener(std::string("OnApplicationPause,") + (paused ? "1" : "0"));
}
