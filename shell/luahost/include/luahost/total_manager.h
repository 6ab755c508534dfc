#pragma once
// TotalManager: hosts the Lua VM that runs the game. Its staged start prepares the frame rate and
// the services, has the bundle dependency table built, reads the script bundles, registers the
// module loader and the native modules, and runs the entry module "Launch"; from then on it drives
// the scripts once per frame and after each frame, forwards pause and resume to them and
// schedules the game's local notifications. A component on the kept scene object
// "TotalManager"; the scripts see it as `self`. Main thread only. A development run
// (GameUtils::ScriptFolder) takes the modules from a folder and reloads a saved one on the next
// frame.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/files/folder_watcher.h"
#include "torvo/lua/lua.h"

struct NotificationStruct {
  int ID = 0;
  int Week = -1;  // -1 every day, else Sunday = 0 .. Saturday = 6
  std::string Time;  // "H:MM", 24-hour local time
  std::string Title;
  std::string Content;
};

class TotalManager final : public torvo::Component {
 public:
  const char* type_name() const override { return "TotalManager"; }

  /// The live instance, or a new kept object "TotalManager" with the component.
  static std::shared_ptr<TotalManager> GetInstance();
  /// The live instance, or null; makes nothing.
  static std::shared_ptr<TotalManager> Instance();

  /// A VM with the engine types and the shell's classes (LuaHostLinks::bind).
  TotalManager();

  /// Finishes the start: looks up the entry functions, calls "LaunchStart", unloads the script
  /// bundles and switches the per-frame drive on.
  void OnLuaInitialization();
  void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                              const std::string& content);
  /// Schedules one notification with the device, without storing it.
  void NotificationMessage(int id, int week, const std::string& time, const std::string& title,
                           const std::string& content);
  void OnNotificationMessage();
  void OnCleanNotification();

  /// The moment a notification for `time` on `week` is due, seen from `now`, and whether it
  /// repeats daily. Throws std::invalid_argument for a time that is not "hour:minute".
  static std::pair<std::chrono::system_clock::time_point, bool> NotificationMoment(
      std::chrono::system_clock::time_point now, int week, const std::string& time);

  const torvo::lua::Ref& ScriptEnv() const { return _scriptEnv; }
  const torvo::lua::Ref& LuaCommand() const { return _luaCommand; }
  bool Initialization() const { return _initialization; }
  /// Why the start stopped for good (the dependency table, the script bundles or the entry
  /// module failed), or empty while it runs or after it succeeded.
  const std::string& StartFailure() const { return _startFailure; }
  torvo::lua::State& LuaEnv() { return *_luaEnv; }
  const std::vector<NotificationStruct>& Notifications() const { return _notificationList; }

  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;
  void OnPause(bool paused) override;
  void OnQuit() override;
  void OnDestroy() override;

 private:
  torvo::Task Start();
  /// Calls one of the argument-less entry functions under the guard; one that the scripts do not
  /// define is logged by its name instead.
  void CallEntry(const torvo::lua::Ref& function, const char* name);
  /// The package's keys and tables for the services the scripts use (bundle key, text-cipher
  /// prefix, message XOR table, frame length limit, game-server address source).
  void ApplyPackageSettings();
  /// A development run: modules from the folder first, and a watch on it.
  void WatchScriptFolder(const std::string& folder);
  /// Reloads the loaded modules whose files were saved since the last frame; a module that
  /// fails to load is logged and the working one kept.
  void ReloadChangedScripts();
  /// The per-frame entry functions, looked up again after a reload may have replaced them.
  void LookUpEntries();

  std::unique_ptr<torvo::lua::State> _luaEnv;
  torvo::lua::Ref _scriptEnv;
  torvo::lua::Ref _luaUpdate;
  torvo::lua::Ref _luaLateUpdate;
  torvo::lua::Ref _luaCommand;
  std::optional<torvo::files::FolderWatcher> _scriptWatcher;
  bool _initialization = false;
  std::string _startFailure;
  std::vector<NotificationStruct> _notificationList;
};
