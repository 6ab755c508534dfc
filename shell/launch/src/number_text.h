#pragma once
// Decimal integers as the configuration and the put-and-get answers write them: optional white
// space around, an optional sign, digits; nothing else.

#include <cstdint>
#include <optional>
#include <string_view>

namespace launch_detail {

std::optional<std::int64_t> ParseInt64(std::string_view text);
/// As ParseInt64, and within the 32-bit range.
std::optional<int> ParseInt32(std::string_view text);

}  // namespace launch_detail
