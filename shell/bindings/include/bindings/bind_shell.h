#pragma once
// The binding layer: every script-facing class of the shell's parts under the global table
// Native, on top of all of them. The boot hands BindShell to the Lua host (LuaHostLinks).
#include "torvo/lua/lua.h"

/// Binds every script-facing class of the shell into `state`. Main thread; once per VM.
void BindShell(torvo::lua::State& state);
