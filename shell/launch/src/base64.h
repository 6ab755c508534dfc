#pragma once
// Base64 of RFC 4648 (standard alphabet, padded).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launch_detail {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
/// Nullopt unless `text` is padded Base64 of the standard alphabet (length a multiple of 4).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace launch_detail
