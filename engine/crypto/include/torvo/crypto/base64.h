#pragma once
// Base64 of RFC 4648: the standard alphabet ("+", "/"), padded with "=". Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/status.h"

namespace torvo {

/// The padded Base64 text of the bytes.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view bytes);

/// The bytes of padded Base64 text (length a multiple of four, "=" only in the last two places).
/// Damaged otherwise, the detail naming the fault: "Base64 length is not a multiple of four" or
/// "invalid Base64 character at N" (N counted from 0). Whitespace is not skipped.
Result<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace torvo
