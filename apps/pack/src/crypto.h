#pragma once
// The byte operations a package needs: MD5 texts, storage names and the two XOR scrambles.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::pack {

using Bytes = std::vector<std::uint8_t>;

/// 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
std::string Md5Hex(std::span<const std::uint8_t> bytes);
std::string Md5Hex(std::string_view text);
/// ASCII lower-casing; other bytes (UTF-8 sequences) stay as they are.
std::string Lower(std::string_view text);
/// The name a file is stored under: Md5Hex of the lower-cased logical name.
std::string StorageName(std::string_view logical_name);
/// XORs the bytes in place with the key's bytes, repeated from the first byte. An empty key
/// leaves them unchanged. Serves both the script-bundle cipher and the alternate-package
/// scramble, and undoes itself.
void XorWithKey(std::span<std::uint8_t> bytes, std::string_view key);

}  // namespace torvo::pack
