/*
 * Checks the lifetime rules of ShellServices, the set that creates entries on demand and ends them
 * together in Release. The entry types write their end to a shared list, so its order can be
 * compared, while Single registers itself through Claim and Unclaim.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "launch/shell_services.h"

namespace {

std::vector<std::string>* g_ends = nullptr;  // where the entries below write their end

struct Late {
  ~Late() { g_ends->push_back("late"); }
};
struct First {
  ~First() { g_ends->push_back("first"); }
};
struct Second {
  // An end that reaches another entry: the entry it makes goes in the same release.
  ~Second() {
    g_ends->push_back("second");
    ShellServices::Current().Get<Late>();
  }
};
struct Single {
  Single() {
    // Throwing from the constructor means the destructor does not run, so a refused second object
    // cannot release the first one's claim.
    if (!ShellServices::Current().Claim(this)) throw std::logic_error("second");
  }
  ~Single() {
    // Live is null when no set exists, whereas Current would create one just for this call.
    if (auto* services = ShellServices::Live()) services->Unclaim(this);
  }
  int value = 0;
};

class ShellServicesTest : public ::testing::Test {
 protected:
  ShellServicesTest() { g_ends = &ends_; }
  ~ShellServicesTest() override {
    // Release runs the entries' destructors, which write through g_ends, so the pointer is cleared
    // afterwards.
    ShellServices::Release();
    g_ends = nullptr;
  }
  std::vector<std::string> ends_;
};

TEST_F(ShellServicesTest, ReleaseEndsEveryEntryNewestFirst) {
  ShellServices::Current().Get<First>();
  ShellServices::Current().Get<Second>();
  EXPECT_EQ(&ShellServices::Current().Get<First>(), ShellServices::Current().Find<First>());
  ShellServices::Release();
  EXPECT_EQ(ends_, (std::vector<std::string>{"second", "late", "first"}));
  EXPECT_EQ(ShellServices::Live(), nullptr);
  EXPECT_EQ(ShellServices::Current().Find<First>(), nullptr) << "the next run starts empty";
}

TEST_F(ShellServicesTest, ASingletonRefusesASecondInstanceUntilTheFirstEnds) {
  {
    Single own;  // constructed by a caller, not by the set
    EXPECT_EQ(&ShellServices::Current().Instance<Single>(), &own);
    EXPECT_THROW(Single second, std::logic_error);
  }
  Single& made = ShellServices::Current().Instance<Single>();
  made.value = 7;
  EXPECT_EQ(ShellServices::Current().Instance<Single>().value, 7);
  EXPECT_THROW(Single second, std::logic_error);
  ShellServices::Release();
  // A value of 0 instead of 7 shows a new object.
  EXPECT_EQ(ShellServices::Current().Instance<Single>().value, 0);
}

}  // namespace
