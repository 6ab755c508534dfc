// The load order of several bundles, against its worked examples and a plain list-based
// version of the same walk on random graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

#include "bundles/ab_dl_manager.h"
#include "launch/shell_services.h"
#include "reference/load_order_reference.h"
#include "torvo/core/log.h"

namespace {

using Strings = std::vector<std::string>;
using Table = std::unordered_map<std::string, Strings>;

class LoadOrderTest : public ::testing::Test {
 protected:
  ~LoadOrderTest() override { ShellServices::Release(); }
  ABDLManager& Manager(Table table) {
    ABDLManager::GetInstance().SetDependencies(std::move(table));
    return ABDLManager::GetInstance();
  }
};

// The walk exactly as described, on a std::vector: the reference for the fast version.
using torvo::reference::LoadOrder;

TEST_F(LoadOrderTest, WorkedExamples) {
  auto& m = Manager({{"ui/main", {"ui/common", "font/base", "tex/atlas"}}, {"ui/common", {"font/base", "tex/atlas"}}});
  EXPECT_EQ(m.GetDependencies(Strings{"ui/main"}, true), (Strings{"tex/atlas", "font/base", "ui/common", "ui/main"}));
  EXPECT_EQ(m.GetDependencies(Strings{"font/base", "ui/common"}, true), (Strings{"tex/atlas", "font/base", "ui/common"}));
  EXPECT_TRUE(m.GetDependencies(Strings{"ui/main"}, false).empty());
  EXPECT_TRUE(m.GetDependencies(Strings{}, true).empty());
}

TEST_F(LoadOrderTest, OneBundleIgnoresLetterCaseAndEndsWithItself) {
  auto& m = Manager({{"ui/main", {"ui/common", "font/base"}}});
  const Strings expected{"ui/common", "font/base", "ui/main"};
  EXPECT_EQ(m.GetDependencies("UI/Main", true), expected);
  EXPECT_EQ(m.GetDependencies("ui/main", true), expected);
  EXPECT_EQ(m.GetDependencies("UI/Main", false), (Strings{"ui/common", "font/base"}));
  // The several-bundle form keeps the given spelling.
  EXPECT_EQ(m.GetDependencies(Strings{"UI/Main"}, true).back(), "UI/Main");
  EXPECT_EQ(m.GetDependencies("missing/one", true), (Strings{"missing/one"}));
}

TEST_F(LoadOrderTest, MutualPairKeepsItsOrder) {
  auto& m = Manager({{"role/hero", {"role/weapon"}}, {"role/weapon", {"role/hero"}}, {"ui/main", {"role/hero", "role/weapon"}}});
  // The walk puts the dependency first, then moves the bundle back in front of it once.
  EXPECT_EQ(m.GetDependencies(Strings{"role/hero"}, true), (Strings{"role/hero", "role/weapon"}));
  Table copy{{"role/hero", {"role/weapon"}}, {"role/weapon", {"role/hero"}}, {"ui/main", {"role/hero", "role/weapon"}}};
  EXPECT_EQ(m.GetDependencies(Strings{"role/weapon", "ui/main", "role/hero"}, true),
            LoadOrder(copy, {"role/weapon", "ui/main", "role/hero"}));
}

TEST_F(LoadOrderTest, MatchesThePlainWalkOnRandomGraphs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const int n = 3 + static_cast<int>(rng() % 30);
    Table table;
    for (int b = 0; b < n; ++b) {
      // Mostly downward edges (chains and diamonds), some upward (mutual and longer cycles).
      Strings deps;
      for (int k = static_cast<int>(rng() % 5); k > 0; --k) {
        int d = static_cast<int>(rng() % n);
        if (d != b && std::find(deps.begin(), deps.end(), "b" + std::to_string(d)) == deps.end())
          deps.push_back("b" + std::to_string(d));
      }
      table["b" + std::to_string(b)] = deps;
    }
    // The table holds closures, as the manifest gives them.
    Table closures;
    for (auto& [name, deps] : table) closures[name] = ABDLManager::GetAllDependencies(name, table);
    Strings paths;
    for (int k = 1 + static_cast<int>(rng() % 6); k > 0; --k) {
      std::string p = "b" + std::to_string(rng() % n);
      if (rng() % 4 == 0) p = "B" + p.substr(1);  // a spelling the table does not hold as such
      if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    }
    Table reference = closures;
    auto& m = Manager(closures);
    ASSERT_EQ(m.GetDependencies(paths, true), LoadOrder(reference, paths)) << "round " << round;
    ShellServices::Release();
  }
}

// A hand-made table may hold a cycle that is not a closure; the walk would go round it for ever.
TEST_F(LoadOrderTest, CycleThatIsNotAClosureEndsWithAnErrorLine) {
  torvo::LogCapture log;
  auto& m = Manager({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"ui/main", {"tex/atlas"}}});
  // ui/main is walked first: its dependency goes in front of it before the cycle is reached.
  const Strings order = m.GetDependencies(Strings{"a", "ui/main"}, true);
  EXPECT_EQ(log.Count("Vak.ABDLManager.GetDependencies: the dependencies of "), 1u);
  Strings sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Strings{"a", "b", "c", "tex/atlas", "ui/main"}));
  const auto at = [&](const std::string& s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
  EXPECT_LT(at("tex/atlas"), at("ui/main"));
}

// Tables of raw lists, not closures: where the plain walk ends, the same order and no error
// line; where it goes on for ever, an end with every name once and one error line.
TEST_F(LoadOrderTest, RawTablesEndAsThePlainWalkDoesOrWithAnErrorLine) {
  std::mt19937 rng(11);
  int endless = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 7);
    Table table;
    for (int b = 0; b < n; ++b) {
      Strings deps;
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
        const std::string d = "b" + std::to_string(rng() % n);
        if (d != "b" + std::to_string(b) && std::find(deps.begin(), deps.end(), d) == deps.end()) deps.push_back(d);
      }
      table["b" + std::to_string(b)] = deps;
    }
    Strings paths;
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      const std::string p = "b" + std::to_string(rng() % n);
      if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    }
    Table reference = table;
    bool goesRound = false;
    const Strings expected = LoadOrder(reference, paths, 5000, &goesRound);
    torvo::LogCapture log;
    const Strings order = Manager(table).GetDependencies(paths, true);
    if (!goesRound) {
      EXPECT_EQ(order, expected) << "round " << round;
      EXPECT_TRUE(log.Texts(torvo::LogLevel::kError).empty()) << "round " << round;
    } else {
      ++endless;
      EXPECT_EQ(log.Count("go round a cycle"), 1u) << "round " << round;
      Strings sorted = order;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "round " << round;
      for (const auto& p : paths) EXPECT_NE(std::find(order.begin(), order.end(), p), order.end()) << p;
    }
    ShellServices::Release();
  }
  EXPECT_GT(endless, 10);  // the rounds do reach the endless case
}

}  // namespace
