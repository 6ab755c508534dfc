#pragma once
// The names scripts use for a class under Native, as they are written in the scripts, and the
// check that every one of them is bound (and writable where the scripts write it).
#include <algorithm>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "torvo/lua/lua.h"

namespace torvo::testing {

/// Space-separated names per kind; a path that is not bound is reported as a whole.
struct ScriptContract {
  const char* path;
  const char* statics = "";
  const char* writable_statics = "";
  const char* instance = "";  // operations and readable properties
  const char* writable = "";
};

/// "Path" for a class not bound, "Path.Name" for a static, "Path:Name" for an instance member,
/// with " (write)" for one the scripts cannot write; empty when everything is there.
inline std::vector<std::string> MissingNames(lua::State& lua, std::span<const ScriptContract> contracts) {
  auto words = [](const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  std::vector<std::string> missing;
  for (const ScriptContract& c : contracts) {
    const lua::ClassMembers m = lua::MembersOf(lua, c.path);
    if (!m.found) {
      missing.push_back(c.path);
      continue;
    }
    const std::string path = c.path;
    for (const auto& n : words(c.statics))
      if (!has(m.statics, n)) missing.push_back(path + "." + n);
    for (const auto& n : words(c.writable_statics))
      if (!has(m.writable_statics, n)) missing.push_back(path + "." + n + " (write)");
    for (const auto& n : words(c.instance))
      if (!has(m.operations, n) && !has(m.readable, n)) missing.push_back(path + ":" + n);
    for (const auto& n : words(c.writable))
      if (!has(m.writable, n)) missing.push_back(path + ":" + n + " (write)");
  }
  return missing;
}

}  // namespace torvo::testing
