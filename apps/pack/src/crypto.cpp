/*
 * Walks bytes and key side by side and restarts the key at its end: three bytes under key "ab"
 * meet a, b, a.
 */
#include "crypto.h"

#include "json_tree.h"

namespace torvo::pack {

void XorWithKey(std::span<std::uint8_t> bytes, std::string_view key) {
  if (key.empty()) return;
  std::size_t k = 0;
  for (auto& b : bytes) {
    b ^= static_cast<std::uint8_t>(key[k]);
    if (++k == key.size()) k = 0;
  }
}

}  // namespace torvo::pack
