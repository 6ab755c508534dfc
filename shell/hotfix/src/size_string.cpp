#include "hotfix/size_string.h"

#include <charconv>
#include <cmath>

namespace {
// Rounds to two decimals with ties to even, on the double value.
double Round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }
}  // namespace

std::string HotFixNumberText(double v) {
  // The plain form would pick "1e+06" for a million, being shorter; readers expect digits.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string HotFixSizeString(double size) {
  if (size <= 0) return "0B";
  if (size < 1024) return HotFixNumberText(size) + "B";
  if (size < 1048576) {
    float kb = static_cast<float>(size) * (1.0f / 1024.0f);
    return HotFixNumberText(Round2(static_cast<double>(kb))) + "KB";
  }
  if (size < 1073741824) {
    float mb = static_cast<float>(size) * (1.0f / 1048576.0f);
    return HotFixNumberText(Round2(static_cast<double>(mb))) + "MB";
  }
  // Room for every digit of the largest double: a fixed buffer of a few dozen cut them off.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, size / 1073741824.0, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr) + "GB";
}
