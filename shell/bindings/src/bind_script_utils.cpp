// The script utilities under Native: LuaUIUtils, LuaUtils, ExtensionMethod and
// TorvoEngineObjectExtention, with the tween handle and the sprite they hand out.
#include "bind_script_utils.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "luahost/extension_method.h"
#include "luahost/lua_ui_utils.h"
#include "luahost/lua_utils.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/texture.h"
#include "torvo/core/transform.h"
#include "torvo/physics/physics_components.h"
#include "torvo/ui/canvas_group.h"

namespace {

using torvo::lua::ClassBinder;
using torvo::lua::Ref;
using torvo::lua::TypeError;

// A value's text form as the scripts mean it. A float with an integral value is written without
// its fraction: Lua 5.4 writes 3.0 as "3.0", which no integer reader takes.
std::string TextOf(lua_State* L, int index) {
  // Tests for Lua's integer subtype first, so 64-bit integers keep all their digits; going through
  // a double would round values above 2^53.
  if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
  // Compares the actual type because lua_isnumber also accepts numeric strings, and a string such
  // as "007" must reach the end of the function unchanged.
  if (lua_type(L, index) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(L, index);
    // The finite test keeps infinities and NaN away from the integer cast, where they would be
    // undefined behaviour. Below 1e15 every integral double is exact and fits a long long, so 3.0
    // becomes "3" and -0.0 becomes "0".
    if (std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 1e15)
      return std::to_string(static_cast<long long>(n));
    // Seventeen significant digits let a double be read back exactly: 2.5 stays "2.5", while 0.1
    // becomes "0.10000000000000001". The longest results, with sign and exponent, take about 24
    // characters, so 40 leave room.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(n));
    return text;
  }
  if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
  // Booleans, nil and tables end here, with the argument's index in the error.
  throw TypeError{index, "number or string", {}};
}

// Binds the tween handle next to the functions that take it, so a script can start an animation,
// adjust it and ask whether it is still playing.
void BindLuaUIUtils(torvo::lua::State& s) {
  ClassBinder<torvo::Tween>(s, "Torvo.Tween")
      .Function("IsPlaying", &torvo::Tween::IsPlaying)
      .Function("IsComplete", &torvo::Tween::IsComplete)
      .Property("duration", &torvo::Tween::duration)
      .Property("delay", &torvo::Tween::delay);
  // The last entry gives Kill a second overload with one argument, because a C++ default argument
  // is not part of a function pointer and would be lost in the binding.
  ClassBinder<LuaUIUtils>(s, "LuaUIUtils")
      .StaticFunction("DoMove", &LuaUIUtils::DoMove)
      .StaticFunction("DoMove2", &LuaUIUtils::DoMove2)
      .StaticFunction("DoMoveX", &LuaUIUtils::DoMoveX)
      .StaticFunction("DoMoveY", &LuaUIUtils::DoMoveY)
      .StaticFunction("DoMoveZ", &LuaUIUtils::DoMoveZ)
      .StaticFunction("DoLocalMove", &LuaUIUtils::DoLocalMove)
      .StaticFunction("DoLocalMove2", &LuaUIUtils::DoLocalMove2)
      .StaticFunction("DoLocalMoveX", &LuaUIUtils::DoLocalMoveX)
      .StaticFunction("DoLocalMoveY", &LuaUIUtils::DoLocalMoveY)
      .StaticFunction("DoLocalMoveZ", &LuaUIUtils::DoLocalMoveZ)
      .StaticFunction("DoScale", &LuaUIUtils::DoScale)
      .StaticFunction("DoScale2", &LuaUIUtils::DoScale2)
      .StaticFunction("DoScaleX", &LuaUIUtils::DoScaleX)
      .StaticFunction("DoScaleY", &LuaUIUtils::DoScaleY)
      .StaticFunction("DoScaleZ", &LuaUIUtils::DoScaleZ)
      .StaticFunction("DoRotate", &LuaUIUtils::DoRotate)
      .StaticFunction("DoRotate2", &LuaUIUtils::DoRotate2)
      .StaticFunction("DoLocalRotate", &LuaUIUtils::DoLocalRotate)
      .StaticFunction("DoLocalRotate2", &LuaUIUtils::DoLocalRotate2)
      .StaticFunction("DoFloat", &LuaUIUtils::DoFloat)
      .StaticFunction("SetEase", &LuaUIUtils::SetEase)
      .StaticFunction("SetDelay", &LuaUIUtils::SetDelay)
      .StaticFunction("SetRelative", &LuaUIUtils::SetRelative)
      .StaticFunction("OnStart", &LuaUIUtils::OnStart)
      .StaticFunction("OnUpdate", &LuaUIUtils::OnUpdate)
      .StaticFunction("OnComplete", &LuaUIUtils::OnComplete)
      .StaticFunction("Kill", &LuaUIUtils::Kill)
      // Kill(t) reads as Kill(t, false), as the scripts' optional argument means.
      .StaticFunction("Kill", [](const LuaUIUtils::Tweener& t) { LuaUIUtils::Kill(t, false); });
}

void BindLuaUtils(torvo::lua::State& s) {
  ClassBinder<torvo::Sprite>(s, "Torvo.Sprite")
      .Base<torvo::Asset>()
      .Property("texture", [](torvo::Sprite& p) { return p.texture(); })
      .Property("pivot", [](torvo::Sprite& p) { return p.pivot(); })
      .Property("width", [](torvo::Sprite& p) { return p.rect().width; })
      .Property("height", [](torvo::Sprite& p) { return p.rect().height; });
  // The two RaycastHitRay forms are told apart by argument count, and their tails differ in order:
  // with a ray, distance comes before mask; with start and direction, mask comes before distance.
  ClassBinder<LuaUtils>(s, "LuaUtils")
      .StaticFunction("ClickButton", &LuaUtils::ClickButton)
      .StaticFunction("AddNotificationMessage", &LuaUtils::AddNotificationMessage)
      .StaticFunction("LoadImage", [](const std::string& bytes, int iW, int iH) {
        return LuaUtils::LoadImage(bytes, iW, iH);
      })
      .StaticFunction("LoadWWWImage", [](const std::string& bytes) { return LuaUtils::LoadWWWImage(bytes); })
      .StaticFunction("GetPngByte", &LuaUtils::GetPngByte)
      // Physics: masks as the physics binding reads them, so 1 << 31 and -1 both work.
      .StaticFunction("RaycastHitRay", [](const torvo::Ray& ray, float distance, torvo::lua::Mask mask) {
        return LuaUtils::RaycastHitRay(ray, distance, mask.bits);
      })
      .StaticFunction("RaycastHitRay", [](const torvo::Vec3& start, const torvo::Vec3& direction,
                                          torvo::lua::Mask mask, float distance) {
        return LuaUtils::RaycastHitRay(start, direction, mask.bits, distance);
      });
  // The animation helper: a state by name, since scripts cannot index the component.
  ClassBinder<LuaUtils>(s, "LuaUtils").StaticFunction("GetAnimatorState", &LuaUtils::GetAnimatorState);
}

void BindExtensionMethod(torvo::lua::State& s) {
  ClassBinder<ExtensionMethod>(s, "ExtensionMethod")
      .StaticFunction("GetCanvasGroup", &ExtensionMethod::GetCanvasGroup)
      .StaticFunction("SetAlpha", &ExtensionMethod::SetAlpha)
      .StaticFunction("DOAlpha", &ExtensionMethod::DOAlpha)
      // A list or an array table alike; nil (with an error line) for an empty one.
      .StaticFunction("RandomItem", [](const Ref& list) -> Ref {
        // Checks the type before asking for a length, so a wrong argument is reported as a type
        // error on argument 1.
        if (!list.is_table()) throw TypeError{1, "table", {}};
        const auto index = ExtensionMethod::RandomIndex(list.Length());
        if (!index) return Ref();
        // RandomIndex counts from 0 and Lua arrays from 1. With three items, the indices 0 to 2
        // read list[1] to list[3].
        return list[static_cast<lua_Integer>(*index + 1)];
      })
      .StaticFunction("ToInt", [](lua_State* L) {
        // Takes the raw state so that TextOf can still see whether the value was an integer, a
        // float or a string. A float 3.0 arrives as "3", which the integer parser can read.
        const std::string text = TextOf(L, 1);
        const auto value = ExtensionMethod::ToInt(text);
        if (!value) throw std::invalid_argument("'" + text + "' is not an integer");
        return *value;
      })
      .StaticFunction("ToFloat", [](lua_State* L) {
        // Numbers take the same route through text as strings, so both forms are judged by one
        // parser; text it refuses becomes an exception quoting that text.
        const std::string text = TextOf(L, 1);
        const auto value = ExtensionMethod::ToFloat(text);
        if (!value) throw std::invalid_argument("'" + text + "' is not a number");
        return *value;
      });
  ClassBinder<TorvoEngineObjectExtention>(s, "TorvoEngineObjectExtention")
      .StaticFunction("IsNull", [](lua_State* L) {
        // Anything that is not an engine object (an animation state, a table) is present.
        if (lua_isnoneornil(L, 1)) return true;
        // The type test must come before Get, which expects an engine object. What passes it goes
        // to the engine's own null test, so a non-nil Lua value can still count as null.
        if (!torvo::lua::Convert<std::shared_ptr<torvo::Object>>::Is(L, 1)) return false;
        return torvo::IsNull(torvo::lua::Convert<std::shared_ptr<torvo::Object>>::Get(L, 1));
      });
}

}  // namespace

// The helpers do not depend on each other's order. LuaUtils also gains its navigation members from
// BindNav, which opens the same path.
void BindScriptUtils(torvo::lua::State& state) {
  BindLuaUIUtils(state);
  BindLuaUtils(state);
  BindExtensionMethod(state);
}
