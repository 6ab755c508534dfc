#pragma once
// The reference of what the scripts reach under Native: a Markdown page and a Lua language-server
// annotation file, made from the bindings of a live VM, each member with the first sentence of
// the contract comment its C++ header gives it.

#include <filesystem>
#include <string>

#include "torvo/lua/lua.h"

namespace torvo::testing {

struct LuaApiDocs {
  std::string markdown;     // docs/lua-api.md
  std::string annotations;  // docs/lua-api.d.lua
};

/// Documents every class bound into `lua`; contracts come from the headers below `source`.
LuaApiDocs DescribeLuaApi(lua::State& lua, const std::filesystem::path& source);

}  // namespace torvo::testing
