#pragma once
// The script utilities of shell/luahost under Native (part of BindShell).
#include "torvo/lua/lua.h"

/// Binds LuaUIUtils, LuaUtils, ExtensionMethod and TorvoEngineObjectExtention, with Torvo.Tween
/// (the tween handle) and Torvo.Sprite.
void BindScriptUtils(torvo::lua::State& state);
