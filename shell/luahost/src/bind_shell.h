#pragma once
// The shell's script-facing classes under the global table Native.
#include "torvo/lua/lua.h"

/// Binds every script-facing class of the shell into `state`.
void BindShell(torvo::lua::State& state);
