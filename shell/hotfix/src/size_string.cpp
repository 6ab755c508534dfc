#include "hotfix/size_string.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
std::string Shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Rounds to two decimals with ties to even, on the double value.
double Round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }
}  // namespace

std::string HotFixSizeString(double size) {
  if (size <= 0) return "0B";
  if (size < 1024) return Shortest(size) + "B";
  if (size < 1048576) {
    float kb = static_cast<float>(size) * (1.0f / 1024.0f);
    return Shortest(Round2(static_cast<double>(kb))) + "KB";
  }
  if (size < 1073741824) {
    float mb = static_cast<float>(size) * (1.0f / 1048576.0f);
    return Shortest(Round2(static_cast<double>(mb))) + "MB";
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", size / 1073741824.0);
  return std::string(buf) + "GB";
}
