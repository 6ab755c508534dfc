#pragma once
// Constants and little-endian helpers of the container; bundle.h documents the layout.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace torvo::bundle_format {

inline constexpr std::string_view kMagic = "TVBUNDLE";
inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kHeaderChecked = 40;
inline constexpr std::size_t kEntryFixed = 2 + 1 + 1 + 8 * 4;
inline constexpr std::uint32_t kFlagScene = 1;
inline constexpr std::uint8_t kEntryLz4 = 1;
/// An LZ4 block gives at most 255 bytes for each stored byte (a match length grows by at most
/// 255 per byte), so an entry that claims more lies about its size.
inline constexpr std::uint64_t kLz4MaxRatio = 255;

inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void SetU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void SetU64(std::uint8_t* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

/// Reads fields in order and remembers whether it ran out of bytes; reads past the end give 0.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::uint64_t Uint(std::size_t width) {
    if (!Have(width)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  std::string_view Text(std::size_t n) {
    if (!Have(n)) return {};
    std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  bool Have(std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace torvo::bundle_format
