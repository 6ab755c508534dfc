/*
 * Passes SDK requests on to the Android host's Java objects through HostBridge. The constructor
 * looks up those objects once; if any lookup fails, _androidJO stays empty and the overrides hand
 * their work to SDKBase, so a desktop run still has its file dialog and defaults. Calls on the
 * activity object go through Call, which logs failures, and ValueOr then turns a failed result
 * into a fallback. Notifications use static methods of a second class.
 */
#include "platform/sdk_for_android.h"

#include <cmath>

#include "launch/l.h"
#include "torvo/core/log.h"
#include "platform/sdk_manager.h"

namespace {

constexpr const char* kMainAct = "com.torvo3d.player.MainAct";
constexpr const char* kNotifiMgr = "com.torvo3d.player.Utils.NotifiMgr";
// 24 * 60 * 60 * 1000, the repeat interval handed to the host for daily notifications.
constexpr std::int64_t kDayMs = 86400000;

// The fallback also covers a successful call whose value has another type. T must be the exact
// type held in the HostValue, since get_if converts nothing.
template <class T>
T ValueOr(const torvo::Result<torvo::HostValue>& r, T fallback) {
  if (!r) return fallback;
  if (const T* v = std::get_if<T>(&*r)) return *v;
  return fallback;
}

}  // namespace

SDKForAndroid::SDKForAndroid() {
  torvo::HostBridge& host = torvo::HostBridge::Current();
  auto main_act = host.FindClass(kMainAct);
  if (!main_act) {
    // A desktop run has no Android host at all: expected there, and the game goes on without the
    // publisher SDK. A host that lacks the class is a broken build.
    if (main_act.status().code() == torvo::StatusCode::kNotFound)
      torvo::Log::Warning("Vak.SDKForAndroid:" + main_act.status().detail());
    else
      L::LogError("Vak.SDKForAndroid:" + main_act.status().detail());
    return;
  }
  auto sdk = host.GetStaticField(std::get<torvo::HostObject>(*main_act), "SdkAct", torvo::HostType::kObject);
  if (!sdk) {
    L::LogError("Vak.SDKForAndroid:" + sdk.status().detail());
    return;
  }
  auto notifi = host.FindClass(kNotifiMgr);
  if (!notifi) {
    L::LogError("Vak.SDKForAndroid:" + notifi.status().detail());
    return;
  }
  // Both handles are set together, after the last lookup that can fail; this is why the
  // notification methods need to test only _androidJO.
  _androidJO = std::get<torvo::HostObject>(*sdk);
  _notificationJC = std::get<torvo::HostObject>(*notifi);
}

torvo::Result<torvo::HostValue> SDKForAndroid::Call(const char* method, std::vector<torvo::HostValue> args, torvo::HostType result) {
  auto r = torvo::HostBridge::Current().CallMethod(_androidJO, method, args, result);
  if (!r) L::LogError(std::string("Vak.SDKForAndroid.") + method + ":" + r.status().detail());
  return r;
}

void SDKForAndroid::AfSdk_Event(const std::string& sNam) {
  if (!_androidJO) return SDKBase::AfSdk_Event(sNam);
  DetermineLoginType();
  // Without an SDK log-in the host has no account to leave, so the base class answers the scripts
  // with "LogoutCallBack" itself.
  if (SdkLoginType == 1 && (sNam == "Logout" || sNam == "SwitchAccount")) return SDKBase::AfSdk_Event(sNam);
  Call("CsEvent", {sNam}, torvo::HostType::kVoid).IgnoreError();  // Call logged a failure
}

void SDKForAndroid::PhotoUI(const std::string& sImg, int w, int h) {
  if (!_androidJO) return SDKBase::PhotoUI(sImg, w, h);
  Call("PhotoUI", {sImg, std::int32_t{w}, std::int32_t{h}}, torvo::HostType::kVoid).IgnoreError();
}

bool SDKForAndroid::OpenQuitPanel() {
  if (!_androidJO) return SDKBase::OpenQuitPanel();
  DetermineLoginType();
  // Only an SDK with its own log-in is asked for a quit panel; false also stands for a failed
  // call.
  if (SdkLoginType != 2) return false;
  return ValueOr(Call("IsSdkQuitUI", {}, torvo::HostType::kBool), false);
}

// DetermineLoginType calls this to choose the log-in type, so a failed host call counts as no SDK
// log-in and selects type 1.
bool SDKForAndroid::IsSdkLoginIn() {
  if (!_androidJO) return SDKBase::IsSdkLoginIn();
  return ValueOr(Call("IsSdkLogin", {}, torvo::HostType::kBool), false);
}

int SDKForAndroid::GetLiuHai() {
  if (!_androidJO) return SDKBase::GetLiuHai();
  return ValueOr<std::int32_t>(Call("GetLiuHai", {}, torvo::HostType::kInt), 0);
}

std::string SDKForAndroid::GetSafeInsets() {
  if (!_androidJO) return SDKBase::GetSafeInsets();
  return ValueOr<std::string>(Call("GetSafeInsets", {}, torvo::HostType::kString), SDKBase::GetSafeInsets());
}

bool SDKForAndroid::IsFullScreen() {
  if (!_androidJO) return SDKBase::IsFullScreen();
  return ValueOr(Call("IsFullScreen", {}, torvo::HostType::kBool), false);
}

bool SDKForAndroid::HasRight(const std::string& sRight) {
  if (!_androidJO) return SDKBase::HasRight(sRight);
  // A failed call counts as a missing permission, whereas the base class, having no host to ask,
  // answers true.
  return ValueOr(Call("HasRight", {sRight}, torvo::HostType::kBool), false);
}

void SDKForAndroid::NotificationMessage(int id, const std::string& title, const std::string& content,
                                        std::chrono::system_clock::time_point newDate, bool isRepeatDay) {
  if (!_androidJO) return SDKBase::NotificationMessage(id, title, content, newDate, isRepeatDay);
  auto now = std::chrono::system_clock::now();
  if (newDate <= now) return;
  std::chrono::duration<double, std::milli> ms = newDate - now;
  // Rounding up keeps the notice from coming early: 1500.2 ms becomes 1501. As past and present
  // times have already returned, the delay is at least 1.
  auto delay = static_cast<std::int64_t>(std::ceil(ms.count()));
  std::vector<torvo::HostValue> args{std::int32_t{id}, delay, title, content};
  const char* method = "AddNotifi";
  // The daily form takes the same four arguments in the same order, with the interval as a fifth.
  if (isRepeatDay) {
    args.emplace_back(kDayMs);
    method = "AddRepeatNotifi";
  }
  // Call is tied to _androidJO, so this static call on the notification class logs its own
  // failure.
  auto r = torvo::HostBridge::Current().CallStatic(_notificationJC, method, args, torvo::HostType::kVoid);
  if (!r) L::LogError(std::string("Vak.SDKForAndroid.") + method + ":" + r.status().detail());
}

void SDKForAndroid::CleanNotification() {
  if (!_androidJO) return SDKBase::CleanNotification();
  auto r = torvo::HostBridge::Current().CallStatic(_notificationJC, "CancelNotifi", {}, torvo::HostType::kVoid);
  if (!r) L::LogError(std::string("Vak.SDKForAndroid.CancelNotifi:") + r.status().detail());
}
