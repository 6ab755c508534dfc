#pragma once
// The navigation layer under Native.Torvo and LuaUtils' navigation operations (part of BindShell).
#include "torvo/lua/lua.h"

/// Binds Torvo.NavMesh, Torvo.NavMeshHit, Torvo.Navigation (the current world's queries), the
/// members of Torvo.NavigationMesh its description cannot give, and LuaUtils'
/// NavMeshSamplePosition, NavMeshSampleLongPosition, NavMeshRaycast and LeftOperation.
void BindNav(torvo::lua::State& state);
