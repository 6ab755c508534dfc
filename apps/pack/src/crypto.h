#pragma once
// The byte operations a package needs: MD5 texts and storage names (shared with the client),
// and the two XOR scrambles.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/assets/storage_name.h"
#include "torvo/core/strings.h"
#include "torvo/crypto/digest.h"

namespace torvo::pack {

using Bytes = std::vector<std::uint8_t>;

/// XORs the bytes in place with the key's bytes, repeated from the first byte. An empty key
/// leaves them unchanged. Serves both the script-bundle cipher and the alternate-package
/// scramble, and undoes itself.
void XorWithKey(std::span<std::uint8_t> bytes, std::string_view key);

}  // namespace torvo::pack
