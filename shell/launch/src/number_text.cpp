/*
 * Strict decimal parsing: blanks around the number are dropped, while other leftover characters or
 * a value out of range give nullopt.
 */
#include "number_text.h"

#include <charconv>
#include <limits>

namespace launch_detail {

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // std::from_chars accepts no plus sign, so one is removed here: "+5" gives 5, "++5" is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "12a", where from_chars stops after 12 without an error.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> ParseInt32(std::string_view text) {
  auto v = ParseInt64(text);
  // Checked before the cast: 2147483648 fits 64 bits but not a 32-bit int.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace launch_detail
