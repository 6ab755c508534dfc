/*
 * Ties three Lua module names to the functions that open them, for one given State.
 */
#include "torvo/lua/native_modules.h"

extern "C" {
#include <lua-lpeg.h>
}

namespace torvo::lua {

void RegisterNativeModules(State& state) {
  state.AddBuiltinModule("lpeg", luaopen_lpeg);
  state.AddBuiltinModule("rapidjson", OpenRapidJson);
  state.AddBuiltinModule("protobuf.c", OpenProtobuf);
}

}  // namespace torvo::lua
