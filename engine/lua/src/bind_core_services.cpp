// Native.Torvo services: Time, Application, Preferences, Log; and BindCore itself.
#include "bind_core.h"

#include "torvo/core/log.h"
#include "torvo/core/preferences.h"

namespace torvo::lua {
namespace core_binding {
namespace {

// Any Lua value as log text, without calling metamethods (a failing __tostring must not turn
// a log call into an error).
struct LogText {
  // Wrapping the string in a type of its own lets Convert treat log arguments differently from
  // ordinary string parameters.
  std::string text;
};

}  // namespace
}  // namespace core_binding

// A specialization has to stand in a namespace enclosing its template, which is why core_binding
// is closed above and opened again below. It must also come before BindServices, whose log
// functions use it.
template <>
struct Convert<core_binding::LogText> {
  static core_binding::LogText Get(lua_State* L, int index) {
    switch (lua_type(L, index)) {
      case LUA_TSTRING:
      case LUA_TNUMBER: {
        // The length is passed along so that text with zero bytes inside is not cut short. For a
        // number, lua_tolstring also turns the stack slot itself into a string; that changes the
        // argument slot, not the script's variable.
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return {std::string(s, n)};
      }
      case LUA_TBOOLEAN: return {lua_toboolean(L, index) ? "true" : "false"};
      case LUA_TNIL:
      case LUA_TNONE: return {"nil"};
      default: break;
    }
    // An object shows its bare name, without the class that BoxToString adds: "Player" and not
    // "Player (Torvo.SceneObject)". The destroyed test comes before the name is read. A box
    // without an object shows its class name.
    if (detail::Box* box = detail::ToBox(L, index)) {
      if (box->object) return {box->object->destroyed() ? "null" : box->object->name()};
      return {box->info->name};
    }
    // Tables, functions and foreign userdata give only their type name, for example "table".
    // Calling luaL_tolstring here would run __tostring.
    return {luaL_typename(L, index)};
  }
  // Every value has a text, so an overload check never turns one down.
  static bool Is(lua_State*, int) { return true; }
  static void Push(lua_State* L, const core_binding::LogText& t) {
    lua_pushlstring(L, t.text.data(), t.text.size());
  }
};

namespace core_binding {

void BindServices(State& state) {
  // The helper looks up the world at each call, so the bindings follow CurrentWorld() instead of
  // holding on to the world that was current when they were made. It returns a pointer because a
  // lambda without a stated return type would return the Time by value, and the setters would then
  // change a copy.
  auto time = [] { return &CurrentWorld().time(); };
  // Only timeScale, targetFrameRate and fixedDeltaTime have setters; assigning one of the others
  // ends in the read-only error of StaticNewIndex. frameCount is cast to lua_Integer so that it
  // reaches the script as an integer.
  ClassBinder<Time>(state, "Torvo.Time")
      .StaticProperty("time", [time] { return time()->time(); })
      .StaticProperty("deltaTime", [time] { return time()->delta_time(); })
      .StaticProperty("timeSinceLevelLoad", [time] { return time()->time_since_level_load(); })
      .StaticProperty("unscaledTime", [time] { return time()->unscaled_time(); })
      .StaticProperty("unscaledDeltaTime", [time] { return time()->unscaled_delta_time(); })
      .StaticProperty("realtimeSinceStartup", [time] { return time()->realtime_since_startup(); })
      .StaticProperty("frameCount", [time] { return static_cast<lua_Integer>(time()->frame_count()); })
      .StaticProperty("timeScale", [time] { return time()->time_scale(); },
                      [time](float s) { time()->set_time_scale(s); })
      .StaticProperty("targetFrameRate", [time] { return time()->target_frame_rate(); },
                      [time](int fps) { time()->set_target_frame_rate(fps); })
      .StaticProperty("fixedDeltaTime", [time] { return time()->fixed_delta_time(); },
                      [time](float s) { time()->set_fixed_delta_time(s); });

  // Layer names and the collision matrix of the package.
  auto layers = [] { return &CurrentWorld().layers(); };
  // The same lookup at each call as for Time. The mask is cast to lua_Integer so that scripts can
  // use it with Lua's bitwise operators.
  ClassBinder<Layers>(state, "Torvo.Layers")
      .StaticFunction("LayerToName", [layers](int layer) { return layers()->LayerToName(layer); })
      .StaticFunction("NameToLayer", [layers](std::string_view name) { return layers()->NameToLayer(name); })
      .StaticFunction("Collide", [layers](int a, int b) { return layers()->Collide(a, b); })
      .StaticFunction("CollisionMask", [layers](int layer) { return static_cast<lua_Integer>(layers()->CollisionMask(layer)); });

  auto app = [] { return &CurrentWorld().application(); };
  // The numbers are taken from the C++ enum, so reordering Platform needs no change here. A new
  // enumerator does need its own entry, or scripts have no name for it.
  BindEnum(state, "Torvo.RuntimePlatform",
           {{"Editor", static_cast<lua_Integer>(Platform::kEditor)},
            {"Windows", static_cast<lua_Integer>(Platform::kWindows)},
            {"Android", static_cast<lua_Integer>(Platform::kAndroid)},
            {"IOS", static_cast<lua_Integer>(Platform::kIOS)},
            {"Other", static_cast<lua_Integer>(Platform::kOther)}});
  // None of these properties has a setter, so scripts can read the application's state but an
  // assignment raises an error.
  ClassBinder<Application>(state, "Torvo.Application")
      .StaticProperty("platform", [app] { return app()->platform(); })
      .StaticProperty("isEditor", [app] { return app()->is_editor(); })
      .StaticProperty("isPlaying", [app] { return app()->is_playing(); })
      .StaticProperty("streamingAssetsPath", [app] { return app()->streaming_assets_path(); })
      .StaticProperty("persistentDataPath", [app] { return app()->persistent_data_path(); })
      .StaticProperty("dataPath", [app] { return app()->data_path(); })
      .StaticProperty("operatingSystem", [app] { return app()->operating_system(); })
      .StaticProperty("deviceModel", [app] { return app()->device_model(); })
      .StaticProperty("version", [app] { return app()->version(); })
      .StaticProperty("screenWidth", [app] { return app()->screen_width(); })
      .StaticProperty("screenHeight", [app] { return app()->screen_height(); })
      .StaticFunction("Quit", [app] { app()->Quit(); })
      .StaticFunction("OpenURL", [app](const std::string& address) { return app()->OpenURL(address); });

  auto prefs = [] { return &CurrentWorld().preferences(); };
  // The getters are registered twice, with and without a fallback, and the overload set picks by
  // the arguments: GetInt("level") takes the first form, GetInt("level", 3) the second. The Set
  // functions do not call Save, which a script calls itself and which hands back its result.
  ClassBinder<Preferences>(state, "Torvo.Preferences")
      .StaticFunction("GetInt", [prefs](std::string_view key) { return prefs()->GetInt(key); })
      .StaticFunction("GetInt", [prefs](std::string_view key, int fallback) { return prefs()->GetInt(key, fallback); })
      .StaticFunction("SetInt", [prefs](std::string_view key, int v) { prefs()->SetInt(key, v); })
      .StaticFunction("GetString", [prefs](std::string_view key) { return prefs()->GetString(key); })
      .StaticFunction("GetString", [prefs](std::string_view key, std::string_view fallback) {
        return prefs()->GetString(key, fallback);
      })
      .StaticFunction("SetString", [prefs](std::string_view key, std::string_view v) { prefs()->SetString(key, v); })
      .StaticFunction("GetFloat", [prefs](std::string_view key) { return prefs()->GetFloat(key); })
      .StaticFunction("GetFloat", [prefs](std::string_view key, float fallback) { return prefs()->GetFloat(key, fallback); })
      .StaticFunction("SetFloat", [prefs](std::string_view key, float v) { prefs()->SetFloat(key, v); })
      .StaticFunction("HasKey", [prefs](std::string_view key) { return prefs()->HasKey(key); })
      .StaticFunction("DeleteKey", [prefs](std::string_view key) { prefs()->DeleteKey(key); })
      .StaticFunction("DeleteAll", [prefs] { prefs()->DeleteAll(); })
      .StaticFunction("Save", [prefs] { return prefs()->Save(); });

  // The LogText parameter accepts any Lua value, so Log(nil) logs "nil" and Log(true) logs "true"
  // where a string parameter could refuse them.
  ClassBinder<Log>(state, "Torvo.Log")
      .StaticFunction("Log", [](const LogText& t) { Log::Info(t.text); })
      .StaticFunction("LogWarning", [](const LogText& t) { Log::Warning(t.text); })
      .StaticFunction("LogError", [](const LogText& t) { Log::Error(t.text); });
}

}  // namespace core_binding

// BindObjects runs before BindScenes, which opens Torvo.Object again to add Instantiate. When
// adding a group, place it after the groups whose classes it builds on.
void BindCore(State& state) {
  core_binding::BindMath(state);
  core_binding::BindObjects(state);
  core_binding::BindServices(state);
  core_binding::BindAnim(state);
  core_binding::BindAnimation(state);
  core_binding::BindScenes(state);
  BindComponents(state);
}

}  // namespace torvo::lua
