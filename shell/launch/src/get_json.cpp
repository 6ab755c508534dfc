/*
 * Pulls one string value out of JSON text by plain search instead of parsing; the result is empty
 * when nothing matches.
 */
#include "launch/get_json.h"

std::string GetJson(std::string_view sFind, std::optional<std::string_view> sJson) {
  if (!sJson) return {};
  std::string needle;
  needle.reserve(sFind.size() + 4);
  // The match is exact: a space after the colon or a value without quotes is not found.
  needle.append("\"").append(sFind).append("\":\"");
  std::size_t at = sJson->find(needle);
  if (at == std::string_view::npos) return {};
  std::size_t begin = at + needle.size();
  std::size_t end = sJson->find('"', begin);
  if (end == std::string_view::npos) return {};
  std::string_view raw = sJson->substr(begin, end - begin);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only the escaped slash is undone, so "a\/b" gives "a/b"; other escapes stay as written.
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '/') {
      out += '/';
      ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}
