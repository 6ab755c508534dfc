/*
 * Matches by consuming pattern and path from the front: plain characters and "?" advance in a
 * loop, while a star tries each length it may cover and recurses on the rest.
 */
#include "glob.h"

namespace torvo::pack {

bool GlobMatch(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    if (p.starts_with("**")) {
      std::string_view rest = p.substr(2);
      // "**/" may also stand for no folder at all.
      if (rest.starts_with('/') && GlobMatch(rest.substr(1), s)) return true;
      for (std::size_t i = 0; i <= s.size(); ++i)
        if (GlobMatch(rest, s.substr(i))) return true;
      return false;
    }
    if (p.front() == '*') {
      std::string_view rest = p.substr(1);
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (GlobMatch(rest, s.substr(i))) return true;
        if (i < s.size() && s[i] == '/') break;
      }
      return false;
    }
    if (s.empty()) return false;
    if (p.front() == '?' ? s.front() == '/' : p.front() != s.front()) return false;
    p.remove_prefix(1);
    s.remove_prefix(1);
  }
  return s.empty();
}

}  // namespace torvo::pack
