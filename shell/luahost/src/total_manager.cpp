/*
 * Hosts the Lua VM and passes frame, pause and quit events to the scripts. OnStart launches the
 * Start coroutine, which prepares the services, the dependency table and the script bundles before
 * it runs the Launch module. OnLuaInitialization then calls LaunchStart and sets _initialization;
 * until then OnUpdate and OnLateUpdate do nothing. The notification list outlives each scheduling,
 * so pausing and quitting can schedule it afresh. OnDestroy drops the Lua references before it
 * closes the VM.
 */
#include "luahost/total_manager.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "bundles/ab_dl_manager.h"
#include "launch/asset_data_path.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/frame_manager.h"
#include "luahost/game_utils.h"
#include "luahost/lua_host_links.h"
#include "net/client_socket.h"
#include "net/proto_msg.h"
#include "platform/sdk_manager.h"
#include "platform/voice_chat_manager.h"
#include "torvo/core/handle.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/world.h"
#include "torvo/lua/native_modules.h"

namespace {

// A borrowed pointer, null when there is no manager or it holds no SDK; callers test it and use it
// at once.
SDKBase* Sdk() {
  auto sdk = SDKManager::GetInstance();
  return sdk ? sdk->MsdkApi.get() : nullptr;
}

struct TotalManagerSlot {
  torvo::Handle<TotalManager> instance;
};
torvo::Handle<TotalManager>& Slot() { return ShellServices::Current().Get<TotalManagerSlot>().instance; }

// stoi stops at the first foreign character, so "30x" would pass as 30; comparing the used length
// rejects it. Empty text makes stoi itself throw.
int ParseField(const std::string& text) {
  std::size_t used = 0;
  int v = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument("not a number: " + text);
  return v;
}

}  // namespace

// Null when no host is live; unlike GetInstance, it creates nothing.
std::shared_ptr<TotalManager> TotalManager::Instance() { return Slot().Get(); }

std::shared_ptr<TotalManager> TotalManager::GetInstance() {
  if (auto live = Instance()) return live;
  torvo::World& world = torvo::World::Current();
  auto object = world.CreateObject("TotalManager");
  world.KeepAcrossLoads(*object);
  auto host = object->AddComponent<TotalManager>();
  Slot() = host;
  return host;
}

TotalManager::TotalManager() : _luaEnv(std::make_unique<torvo::lua::State>()) {
  torvo::lua::BindCore(*_luaEnv);
  // The link is optional. Binding in the constructor puts its types in place before Start runs any
  // script.
  if (auto& bind = ShellServices::Current().Get<LuaHostLinks>().bind) bind(*_luaEnv);
}

void TotalManager::OnStart() { StartTask(Start()); }

// Must run before the scripts connect, since a connection takes its frame limit when it is made.
// If the file does not load, start-up goes on with the values already set.
void TotalManager::ApplyPackageSettings() {
  auto settings = torvo::PackageSettings::Load(AssetDataPath::SandPath() + "/package-settings.json");
  if (!settings) {
    torvo::Log::Error("Vak.TotalManager: " + settings.status().detail());
    return;
  }
  GameUtils::LoadKeys(*settings);
  SocketEncryption::LoadCodes(*settings);
  ClientSocket& socket = ClientSocket::GetInstance();
  socket.SetMaxFrameLength(ClientSocket::MaxFrameLengthSetting(*settings));
}

torvo::Task TotalManager::Start() {
  world().time().set_target_frame_rate(30);
  if (auto* sdk = Sdk()) sdk->CleanNotification();
  world().application().set_quality_level(0);
  FrameManager::GetInstance();
  ClientSocket::GetInstance();
  VoiceChatManager::GetInstance();
  ApplyPackageSettings();
  co_await ABDLManager::GetInstance().WriteDependencies();
  // Returning here leaves _initialization false, so the frame steps stay idle, and _startFailure
  // keeps the reason.
  if (!ABDLManager::GetInstance().IsBuilt()) {
    _startFailure = "the bundle dependency table could not be built";
    torvo::Log::Error("Vak.TotalManager.Start: " + _startFailure + "; the game does not start");
    co_return;
  }
  co_await GameUtils::LoadABBytes();
  const std::string& folder = GameUtils::ScriptFolder();
  // Missing bundles stop the start only when they are the sole source: a script folder, debugging
  // or an unbundled tree lifts the requirement.
  if (folder.empty() && AssetDataPath::IsScriptBundle() && !ProjectSetting::Debugging() &&
      (!GameUtils::ConfigBundle() || !GameUtils::CodeBundle())) {
    _startFailure = "the script bundles could not be read";
    torvo::Log::Error("Vak.TotalManager.Start: " + _startFailure + "; the game does not start");
    co_return;
  }
  if (!folder.empty()) WatchScriptFolder(folder);
  _luaEnv->AddModuleLoader([](std::string_view name) { return GameUtils::ReadAllBytesByBundle(std::string(name)); });
  // Modules come from the script bundles only: never a Lua file or a native library found on
  // the disk beside the process.
  _luaEnv->Run("package.path = '' package.cpath = ''", "TotalManager");
  torvo::lua::RegisterNativeModules(*_luaEnv);
  _scriptEnv = _luaEnv->NewEnvironment();
  _scriptEnv.Set("self", std::static_pointer_cast<TotalManager>(shared_from_this()));
  try {
    _luaEnv->Run("require'Launch'", "Launch", &_scriptEnv);
  } catch (const std::exception& e) {
    torvo::lua::LogLuaError(e);
    const std::string what = e.what();
    // Keeps the first line only, which drops a traceback; without a newline, find gives npos and
    // substr takes the whole text.
    _startFailure = "the entry module Launch did not load: " + what.substr(0, what.find('\n'));
    co_return;
  }
  // If the SDK sets this key to "true", the frame steps wait until OnLuaInitialization is called
  // from elsewhere; without an SDK it runs at once.
  if (auto* sdk = Sdk(); !sdk || sdk->GetDic("IsShowRequirePorgress") != "true") OnLuaInitialization();
}

// If the folder cannot be watched, its modules still load; only reloading is lost.
void TotalManager::WatchScriptFolder(const std::string& folder) {
  _luaEnv->AddModuleFolder(folder);
  auto watcher = torvo::files::FolderWatcher::Open(folder);
  if (!watcher) {
    torvo::Log::Warning("Vak.TotalManager: scripts from " + folder + " are not reloaded: " + watcher.status().detail());
    return;
  }
  _scriptWatcher.emplace(std::move(*watcher));
  torvo::Log::Info("Vak.TotalManager: scripts from " + folder + "; a saved module is reloaded on the next frame");
}

void TotalManager::ReloadChangedScripts() {
  bool any = false;
  for (const std::string& rel : _scriptWatcher->Changed()) {
    // Editors' hidden swap and backup files are no modules.
    if (rel.front() == '.' || rel.find("/.") != std::string::npos || rel.back() == '~') continue;
    const auto dot = rel.rfind('.');
    const auto slash = rel.rfind('/');
    // A dot counts as an extension only after the last slash: "ui/main.lua" gives "ui/main", while
    // "v1.2/main" stays whole.
    const std::string name = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? rel : rel.substr(0, dot);
    std::string dotted = name;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    // A module may have been required as "ui/main" or "ui.main", so both keys are tried until one
    // reloads. An error inside Guard leaves the flag false.
    for (const std::string& key : {name, dotted}) {
      bool reloaded = false;
      torvo::lua::Guard([&] { reloaded = _luaEnv->ReloadModule(key); });
      if (!reloaded) continue;
      torvo::Log::Info("Vak.TotalManager: reloaded " + key + " from " + rel);
      any = true;
      break;
    }
  }
  // The stored references still point to the functions from before the reload.
  if (any) LookUpEntries();
}

void TotalManager::LookUpEntries() {
  _luaUpdate = _scriptEnv["LaunchUpdate"];
  _luaLateUpdate = _scriptEnv["LaunchLateUpdate"];
  _luaCommand = _scriptEnv["LaunchCommand"];
}

void TotalManager::OnLuaInitialization() {
  if (_initialization) return;
  torvo::lua::Ref start = _scriptEnv["LaunchStart"];
  // Runs before LaunchStart, so Launch must define its entries while loading; one that LaunchStart
  // replaces is not seen until a reload.
  LookUpEntries();
  if (start.is_function()) torvo::lua::Guard([&] { start.Call(); });
  // The bundles go once LaunchStart returns, so modules that exist only there must be required by
  // then.
  GameUtils::UnLoadABBytes();
  _initialization = true;
}

void TotalManager::OnUpdate() {
  if (!_initialization) return;
  if (_scriptWatcher) ReloadChangedScripts();
  // ClientSocket's Run lets exceptions from the event callback through; they land here and cost
  // this frame its voice update and LaunchUpdate.
  try {
    FrameManager::GetInstance().Update();
    ClientSocket::GetInstance().Run();
    VoiceChatManager::GetInstance().Update();
  } catch (const std::exception& e) {
    torvo::lua::LogLuaError(e);
    return;  // ends this frame's step; the next frame starts again from the timers
  }
  // Called even when absent: a missing "LaunchUpdate" shows as one logged error per frame.
  CallEntry(_luaUpdate, "LaunchUpdate");
}

void TotalManager::CallEntry(const torvo::lua::Ref& function, const char* name) {
  // Named, since calling nothing would raise a bare "attempt to call" with an empty traceback.
  if (!function.is_function()) {
    torvo::Log::Error(std::string("Vak.TotalManager: the Launch module defines no function ") + name);
    return;
  }
  torvo::lua::Guard([&] { function.Call(); });
}

void TotalManager::OnLateUpdate() {
  if (!_initialization) return;
  CallEntry(_luaLateUpdate, "LaunchLateUpdate");
  // Apart: a failing "LaunchLateUpdate" must not stop the release of what the scripts dropped.
  torvo::lua::Guard([&] { _luaEnv->Step(); });
}

void TotalManager::OnPause(bool paused) {
  // Comes before scheduling, so notifications the script adds while handling the pause are
  // included. A missing LaunchCommand is passed over without a log line.
  if (_luaCommand.is_function()) torvo::lua::Guard([&] { _luaCommand.Call(std::string("ApplicationPause"), paused); });
  if (paused) {
    OnNotificationMessage();
    VoiceChatManager::GetInstance().Pause();
  } else {
    OnCleanNotification();
    VoiceChatManager::GetInstance().Resume();
  }
}

void TotalManager::OnQuit() { OnNotificationMessage(); }

void TotalManager::OnDestroy() {
  // First, because it joins the socket's threads and drops its callbacks while the VM they may
  // lead into still exists.
  ClientSocket::GetInstance().OnDestroy();
  // The scripts hold this component as `self`: close the VM so that neither keeps the other.
  _initialization = false;
  _scriptEnv = {};
  _luaUpdate = {};
  _luaLateUpdate = {};
  _luaCommand = {};
  _scriptWatcher.reset();
  _luaEnv.reset();
}

// The first entry with an id wins: a later call with the same id is ignored, even if its time or
// text differs.
void TotalManager::AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                          const std::string& content) {
  for (const auto& n : _notificationList)
    if (n.ID == id) return;
  _notificationList.push_back({id, week, time, title, content});
  NotificationMessage(id, week, time, title, content);
}

// Finds the next local occurrence of the time; the bool asks for repetition and is true only for
// week -1. Other weeks count from Sunday as 0. On Wednesday at 10:00, week 1 and "09:30" first
// move to Thursday (day 4), then (1 - 4) % 7 + 7 = 4 days on to Monday.
std::pair<std::chrono::system_clock::time_point, bool> TotalManager::NotificationMoment(
    std::chrono::system_clock::time_point now, int week, const std::string& time) {
  auto colon = time.find(':');
  if (colon == std::string::npos) throw std::invalid_argument("notification time without ':': " + time);
  auto second = time.find(':', colon + 1);
  int hour = ParseField(time.substr(0, colon));
  // Seconds are cut off unread: "08:05:30" gives hour 8 and minute 5.
  int minute = ParseField(time.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1));
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) throw std::invalid_argument("notification time out of range: " + time);

  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  // Makes mktime work out daylight saving itself. It is set again before each call, because mktime
  // writes its finding back.
  local.tm_isdst = -1;
  std::time_t moment = std::mktime(&local);
  if (std::chrono::system_clock::from_time_t(moment) < now) {
    // May run past the end of the month; mktime turns 32 January into 1 February. As seconds are
    // zero, "09:30" at 09:30:20 already counts as past.
    local.tm_mday += 1;
    local.tm_isdst = -1;
    moment = std::mktime(&local);
  }
  if (week == -1) return {std::chrono::system_clock::from_time_t(moment), true};
  std::tm at{};
  localtime_r(&moment, &at);
  local = at;
  // In 64 bits: a script's week near the int limits must not overflow the difference.
  local.tm_mday += static_cast<int>(((static_cast<long long>(week) - at.tm_wday) % 7 + 7) % 7);
  local.tm_isdst = -1;
  moment = std::mktime(&local);
  return {std::chrono::system_clock::from_time_t(moment), false};
}

// A malformed time is logged here instead of thrown, so one bad entry does not keep
// OnNotificationMessage from scheduling the rest.
void TotalManager::NotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                       const std::string& content) {
  try {
    auto [moment, repeat] = NotificationMoment(std::chrono::system_clock::now(), week, time);
    if (auto* sdk = Sdk()) sdk->NotificationMessage(id, title, content, moment, repeat);
  } catch (const std::exception& e) {
    torvo::Log::Error(std::string("Vak.TotalManager.NotificationMessage:") + e.what());
  }
}

// Clearing first avoids double scheduling. The moments are computed afresh, which moves a weekly
// entry whose time has passed to its next date.
void TotalManager::OnNotificationMessage() {
  OnCleanNotification();
  for (const auto& n : _notificationList) NotificationMessage(n.ID, n.Week, n.Time, n.Title, n.Content);
}

void TotalManager::OnCleanNotification() {
  if (auto* sdk = Sdk()) sdk->CleanNotification();
}
