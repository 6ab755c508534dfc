#pragma once
// The syntax of a Lua module, checked when it is packed, so that a typo stops the build with the
// file and line instead of stopping the game on the players' devices.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace torvo::pack {

/// "path:line: message" when `bytes` (source or a precompiled chunk) does not compile; nothing
/// when it does. The code is compiled, never run.
std::optional<std::string> LuaSyntaxError(std::span<const std::uint8_t> bytes, const std::string& path);

}  // namespace torvo::pack
