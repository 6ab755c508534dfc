#pragma once
// The gameplay components' operations and events, and the engine's physics under Native.Torvo.
#include "torvo/lua/lua.h"

void BindGameplay(torvo::lua::State& state);
