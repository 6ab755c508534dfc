// The load order of several bundles. The walk goes from the last path towards the first; every
// dependency missing from the list is put in front, and one that stands behind the bundle that
// needs it moves to the front, unless the two depend on each other. Since the list only ever
// grows or reorders at its front, it is kept as a linked list whose nodes carry a rank that
// falls towards the front: "stands after" is a rank comparison, and every step is constant time.
//
// A table of closures (as the manifest gives) always lets the walk end. A table set by hand may
// hold a cycle that is not a closure (a needs b, b needs c, c needs a), round which the walk
// moves the same bundles to the front for ever. Every move that records nothing new and inserts
// nothing is counted; past a bound no closure table reaches, each such move fingerprints the
// whole state (order, current bundle, place in its entry), and a state seen again means the
// walk would go round for ever: it stops there with an error line.
#include <cctype>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "torvo/core/log.h"
#include "torvo/core/strings.h"

#include "bundles/ab_dl_manager.h"

namespace {
struct Node {
  const std::string* value;
  int prev;
  int next;
  std::int64_t rank;
  bool fromTable;  // table entries are lower case already
};

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}
}  // namespace

std::vector<std::string> ABDLManager::GetDependencies(const std::vector<std::string>& paths, bool contain) {
  if (!contain || paths.empty()) return {};
  std::vector<Node> nodes;
  nodes.reserve(paths.size() * 4);
  // The first (frontmost) node of each value; moves and insertions keep it the first.
  std::unordered_map<std::string_view, int> first;
  first.reserve(paths.size() * 4);
  // R as (dependency, dependent) pairs of first-node ids.
  std::unordered_set<std::uint64_t> recorded;
  auto pairKey = [](int a, int b) { return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b); };

  int head = -1;
  std::int64_t frontRank = 0;
  for (const auto& p : paths) {
    const int id = static_cast<int>(nodes.size());
    nodes.push_back({&p, id - 1, -1, static_cast<std::int64_t>(id), false});
    if (id > 0) nodes[id - 1].next = id;
    first.emplace(p, id);
  }
  head = 0;
  auto linkFront = [&](int id) {
    nodes[id].prev = -1;
    nodes[id].next = head;
    nodes[head].prev = id;
    nodes[id].rank = --frontRank;
    head = id;
  };

  // Moves since the walk last learnt something (a new pair recorded or a bundle inserted).
  std::size_t idleMoves = 0;
  std::unordered_set<std::uint64_t> seenStates;
  auto learnt = [&] {
    idleMoves = 0;
    seenStates.clear();
  };
  // True when the walk has been in this state before, since it last learnt something.
  auto goesRound = [&](int cur, std::size_t place) {
    if (++idleMoves <= 4 * nodes.size() + 64) return false;
    std::uint64_t h = Mix(static_cast<std::uint64_t>(cur), place);
    for (int id = head; id != -1; id = nodes[id].next) h = Mix(h, static_cast<std::uint64_t>(id));
    return !seenStates.insert(h).second;
  };

  for (int cur = static_cast<int>(nodes.size()) - 1; cur != -1; cur = nodes[cur].prev) {
    // Copies: pushing nodes below may move the array.
    const std::string* value = nodes[cur].value;
    const int curId = first.at(*value);
    const auto& entry = nodes[cur].fromTable ? Entry(*value) : Entry(torvo::AsciiLower(*value));
    for (std::size_t place = 0; place < entry.size(); ++place) {
      const std::string& d = entry[place];
      auto found = first.find(d);
      if (found == first.end()) {
        const int id = static_cast<int>(nodes.size());
        nodes.push_back({&d, -1, -1, 0, true});
        first.emplace(d, id);
        linkFront(id);
        learnt();
        continue;
      }
      const int dId = found->second;
      if (recorded.insert(pairKey(dId, curId)).second) learnt();
      if (recorded.count(pairKey(curId, dId))) continue;
      if (nodes[dId].rank > nodes[cur].rank) {
        Node& moved = nodes[dId];
        if (moved.prev != -1) nodes[moved.prev].next = moved.next;
        if (moved.next != -1) nodes[moved.next].prev = moved.prev;
        linkFront(dId);
        if (goesRound(cur, place)) {
          torvo::Log::Error("Vak.ABDLManager.GetDependencies: the dependencies of " + *value +
                            " go round a cycle that is not a mutual dependency; the load order stops there");
          cur = -1;
          break;
        }
      }
    }
    if (cur == -1) break;
  }

  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (int id = head; id != -1; id = nodes[id].next) out.push_back(*nodes[id].value);
  return out;
}
