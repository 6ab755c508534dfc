/*
 * Compiles a module in a throwaway Lua state without running it and hands back the compiler's
 * message on failure.
 */
#include "lua_check.h"

#include <lua.hpp>

#include <memory>
#include <new>

namespace torvo::pack {

std::optional<std::string> LuaSyntaxError(std::span<const std::uint8_t> bytes, const std::string& path) {
  std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
  if (!L) throw std::bad_alloc();
  // The "@" tells Lua that the chunk name is a file name, so messages begin "path:line:".
  const std::string chunk = "@" + path;
  if (luaL_loadbufferx(L.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), chunk.c_str(), "bt") ==
      LUA_OK)
    return std::nullopt;
  const char* message = lua_tostring(L.get(), -1);
  return std::string(message ? message : path + ": does not compile");
}

}  // namespace torvo::pack
