#pragma once
// The load-order walk exactly as described, on a std::vector with linear searches, moves and
// front insertions: the reference the fast walk is checked against in the tests and measured
// against in the benchmarks. Quadratic and header-only (the benchmarks build without the tests).

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "torvo/core/strings.h"

namespace torvo::reference {

using Strings = std::vector<std::string>;
using DependencyTable = std::unordered_map<std::string, Strings>;

/// `list` put in load order by `table` (keys lower case; each bundle is looked up by its name
/// lower-cased). With `cap` >= 0 the walk gives up after that many moves, sets `*endless` and
/// returns the order so far.
inline Strings LoadOrder(DependencyTable& table, Strings list, long cap = -1, bool* endless = nullptr) {
  long moves = 0;
  std::unordered_map<std::string, Strings> recorded;
  auto has = [](const Strings& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); };
  auto index = [](const Strings& v, const std::string& s) { return std::find(v.begin(), v.end(), s) - v.begin(); };
  for (long i = 1; i <= static_cast<long>(list.size()); ++i) {
    const std::string current = list[list.size() - i];
    for (const auto& d : table[AsciiLower(current)]) {
      if (!has(list, d)) {
        list.insert(list.begin(), d);
        continue;
      }
      if (!has(recorded[d], current)) recorded[d].push_back(current);
      if (has(recorded[current], d)) continue;
      if (index(list, d) > index(list, current)) {
        list.erase(list.begin() + index(list, d));
        list.insert(list.begin(), d);
        --i;
        if (cap >= 0 && ++moves > cap) {
          *endless = true;
          return list;
        }
      }
    }
  }
  return list;
}

}  // namespace torvo::reference
