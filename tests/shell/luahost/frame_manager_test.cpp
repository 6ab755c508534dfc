/*
 * Checks a timer counted in frames: FrameTick::Create with a positive count puts a tick on the
 * shared FrameManager, Update counts a frame, and the callback runs once when the count is
 * reached. The manager is a single instance, so the fixture releases the services after each test
 * and ticks do not carry over. Several tests fix what happens when a callback starts, stops or
 * fails a timer during a pass.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "launch/shell_services.h"
#include "luahost/frame_manager.h"

namespace {

class FrameManagerTest : public ::testing::Test {
 protected:
  ~FrameManagerTest() override { ShellServices::Release(); }
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Raised before Update, so a callback that reads frame_ sees the number of the pass it runs
      // in, counted from 1.
      ++frame_;
      FrameManager::GetInstance().Update();
    }
  }
  int frame_ = 0;
  std::vector<std::string> fired_;
};

TEST_F(FrameManagerTest, ZeroOrNegativeFiresInsideConstruction) {
  for (int frames : {0, -3}) {
    bool called = false;
    // The callback runs before Create returns, so it cannot use the returned pointer. The tick is
    // already destroyed and does not enter the list.
    auto tick = FrameTick::Create(frames, [&] { called = true; });
    EXPECT_TRUE(called) << frames;
    EXPECT_TRUE(tick->IsDestroy());
  }
  EXPECT_EQ(FrameManager::GetInstance().Count(), 0u);
}

TEST_F(FrameManagerTest, FiresOnceInTheNthFrame) {
  int calls = 0;
  int at = 0;
  auto tick = FrameTick::Create(2, [&] {
    ++calls;
    at = frame_;
  });
  Pass(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(at, 2);
  tick->Destroy();  // after firing: nothing
  EXPECT_EQ(FrameManager::GetInstance().Count(), 0u);
}

TEST_F(FrameManagerTest, TimerStartedInCallbackWaitsForNextPass) {
  std::shared_ptr<FrameTick> inner;
  int inner_at = 0;
  // The inner timer is made during pass 1 and fires in pass 2; the running pass must not count it.
  auto outer = FrameTick::Create(1, [&] { inner = FrameTick::Create(1, [&] { inner_at = frame_; }); });
  Pass();
  EXPECT_EQ(inner_at, 0);
  Pass();
  EXPECT_EQ(inner_at, 2);
}

TEST_F(FrameManagerTest, TimerStoppedByEarlierCallbackInSamePassDoesNotFire) {
  bool second_fired = false;
  std::shared_ptr<FrameTick> second;
  // The capture is by reference because second is assigned on the next line. Ticks run in creation
  // order, so first stops it just before its turn.
  auto first = FrameTick::Create(1, [&] { second->Destroy(); });
  second = FrameTick::Create(1, [&] { second_fired = true; });
  Pass(2);
  EXPECT_FALSE(second_fired);
}

TEST_F(FrameManagerTest, FailingCallbackFiresOnceAndLeavesTheList) {
  int calls = 0;
  auto tick = FrameTick::Create(1, [&] {
    ++calls;
    throw std::runtime_error("callback failed");
  });
  // The exception travels out through Update, yet the tick must already count as fired, or the
  // next passes would throw again.
  EXPECT_THROW(Pass(), std::runtime_error);
  Pass(2);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(tick->IsDestroy());
  EXPECT_EQ(FrameManager::GetInstance().Count(), 0u);
}

TEST_F(FrameManagerTest, SecondConstructionIsRefused) {
  // Makes sure an instance exists, so the construction below is the second one.
  FrameManager::GetInstance();
  try {
    FrameManager another;
    FAIL() << "a second manager was constructed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "单件实例错误");
  }
}

}  // namespace
