#pragma once
// Digests as the lower-case hexadecimal text the version files, signatures and storage names use.
// Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvo {

/// Two lower-case hexadecimal digits per byte.
std::string HexText(std::span<const std::uint8_t> bytes);
std::string HexText(std::string_view bytes);

/// The MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const std::uint8_t> bytes);
std::string Md5Hex(std::string_view bytes);

/// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace torvo
