/*
 * Exercises coroutine tasks that components start and the world resumes frame by frame. A test
 * starts a task on the host component, advances frames with Step, and compares the words the task
 * pushed into steps_ with what should have run by then. The handle returned by StartTask tells
 * whether the task has ended, be it by finishing, by an exception or by its object being switched
 * off. Task bodies hold references into the fixture, so the world has to go before the fixture's
 * own members do.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

class Host : public Component {};

// Stands for an operation finished from outside: a task can await a shared pointer to it, and
// done() is what tells the task to go on.
struct Pending {
  bool finished = false;
  bool done() const { return finished; }
};

// Starts a task from OnDisable, as a fade-out on switching off would.
class TaskOnDisable : public Component {
 public:
  explicit TaskOnDisable(std::vector<std::string>* steps) : steps_(steps) {}
  void OnDisable() override { StartTask(Later(*this)); }

 private:
  static Task Later(TaskOnDisable& self) {
    co_await NextFrame{};
    self.steps_->push_back("ran on " + self.name());
  }
  std::vector<std::string>* steps_;
};

// The derived members are destroyed before the base's world_, but suspended tasks still refer to
// steps_. Resetting the world in the destructor body ends those tasks while steps_ is alive.
class TaskTest : public testing::WorldTest {
 protected:
  std::shared_ptr<Host> host_ = world_->CreateObject("host")->AddComponent<Host>();
  std::vector<std::string> steps_;
  ~TaskTest() override { world_.reset(); }
};

TEST_F(TaskTest, FirstStepRunsInsideStart) {
  // The list is passed as a parameter because a coroutine keeps its parameters in its own frame,
  // while captures stay in the lambda object, which must then outlive the task.
  auto task = [](std::vector<std::string>& steps) -> Task {
    steps.push_back("first");
    co_await NextFrame{};
    steps.push_back("second");
  };
  TaskHandle h = host_->StartTask(task(steps_));
  EXPECT_EQ(steps_, (std::vector<std::string>{"first"}));
  EXPECT_FALSE(h.done());
  Step();
  EXPECT_EQ(steps_, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(h.done());
}

TEST_F(TaskTest, RealTimeWaitIgnoresTimeScale) {
  auto task = [](std::vector<std::string>& steps) -> Task {
    co_await WaitRealSeconds{3.0};
    steps.push_back("real");
  };
  auto scaled = [](std::vector<std::string>& steps) -> Task {
    co_await WaitSeconds{3.0};
    steps.push_back("scaled");
  };
  world_->time().set_time_scale(0.0f);
  host_->StartTask(task(steps_));
  host_->StartTask(scaled(steps_));
  // 89 frames of 1/30 s make about 2.97 s, just short of the wait; two more make about 3.03 s. The
  // scaled wait gains nothing at scale 0 and needs the 3 s frame after the scale is back at 1.
  Step(89, 1.0 / 30.0);
  EXPECT_TRUE(steps_.empty());
  Step(2, 1.0 / 30.0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"real"}));
  world_->time().set_time_scale(1.0f);
  Step(1, 3.0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"real", "scaled"}));
}

TEST_F(TaskTest, NonFiniteTimeScaleKeepsTheOldOne) {
  auto scaled = [](std::vector<std::string>& steps) -> Task {
    co_await WaitSeconds{1.0};
    steps.push_back("scaled");
  };
  host_->StartTask(scaled(steps_));
  world_->time().set_time_scale(0.5f);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    world_->time().set_time_scale(bad);
  EXPECT_EQ(world_->time().time_scale(), 0.5f);
  // At the kept scale of 0.5 a one-second frame adds 0.5 s, too little for the one-second wait.
  // After two more frames 1.5 s have passed. An accepted infinity would have ended the wait at
  // once.
  Step(1, 1.0);
  EXPECT_TRUE(steps_.empty());
  Step(2, 1.0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"scaled"}));
}

TEST_F(TaskTest, DeactivatingTheObjectStopsItsTasks) {
  auto task = [](std::vector<std::string>& steps) -> Task {
    for (;;) {
      steps.push_back("tick");
      co_await NextFrame{};
    }
  };
  TaskHandle h = host_->StartTask(task(steps_));
  Step(2);
  // One tick comes from inside StartTask and one from each of the two frames.
  EXPECT_EQ(steps_.size(), 3u);
  host_->object()->SetActive(false);
  EXPECT_TRUE(h.done());
  Step(3);
  EXPECT_EQ(steps_.size(), 3u);
  host_->object()->SetActive(true);
  Step();
  EXPECT_EQ(steps_.size(), 3u);  // a stopped task does not come back
}

TEST_F(TaskTest, WaitsForPendingOperationsConditionsAndChildren) {
  auto pending = std::make_shared<Pending>();
  auto child = [](std::vector<std::string>& steps) -> Task {
    steps.push_back("child");
    co_await WaitSeconds{0.1};
    steps.push_back("child done");
  };
  auto parent = [&](std::vector<std::string>& steps) -> Task {
    co_await pending;
    steps.push_back("op");
    co_await child(steps);
    steps.push_back("after child");
    co_await EndOfFrame{};
    steps.push_back("end of frame");
  };
  host_->StartTask(parent(steps_));
  Step(3);
  EXPECT_TRUE(steps_.empty());
  pending->finished = true;
  Step();
  EXPECT_EQ(steps_, (std::vector<std::string>{"op", "child"}));
  // One 0.2 s frame outlasts the child's 0.1 s wait. The parent resumes in that same frame when
  // the child ends, and its end-of-frame wait is also met before Step returns.
  Step(1, 0.2);
  EXPECT_EQ(steps_, (std::vector<std::string>{"op", "child", "child done", "after child", "end of frame"}));
}

TEST_F(TaskTest, ExceptionEndsTaskWithLogLine) {
  auto task = []() -> Task {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  };
  TaskHandle h = host_->StartTask(task());
  Step();
  EXPECT_TRUE(h.done());
  // The exception does not leave Step; it becomes one log line with the exception's text.
  EXPECT_EQ(log_.Texts(LogLevel::kException), (std::vector<std::string>{"Task failed: boom"}));
}

TEST_F(TaskTest, ThrowingWaitConditionEndsOnlyItsTask) {
  auto failing = []() -> Task {
    co_await WaitUntil{[]() -> bool { throw std::runtime_error("bad condition"); }};
  };
  // The awaiting parent does not receive the child's exception: the child counts as ended and the
  // parent carries on. The unrelated timed task must not be disturbed either.
  auto parent = [&](std::vector<std::string>& steps) -> Task {
    co_await failing();
    steps.push_back("parent goes on");
  };
  auto timed = [](std::vector<std::string>& steps) -> Task {
    co_await WaitSeconds{0.05};
    steps.push_back("timed");
  };
  host_->StartTask(parent(steps_));
  host_->StartTask(timed(steps_));
  Step(3);
  EXPECT_EQ(steps_, (std::vector<std::string>{"parent goes on", "timed"}));
  EXPECT_EQ(log_.Texts(LogLevel::kException), (std::vector<std::string>{"Task failed: bad condition"}));
}

TEST_F(TaskTest, TaskCanDestroyItsOwnObject) {
  auto task = [](Host& host, std::vector<std::string>& steps) -> Task {
    co_await NextFrame{};
    // The object goes away while its own task is running on the stack. The body must stay valid up
    // to its next suspension, and is not resumed after that.
    host.world().DestroyImmediate(SharedFrom(host.object()));
    steps.push_back("after destroy");
    co_await NextFrame{};
    steps.push_back("never");
  };
  host_->StartTask(task(*host_, steps_));
  Step(3);
  EXPECT_EQ(steps_, (std::vector<std::string>{"after destroy"}));
  // The shared pointer still holds the component, but IsNull reports a destroyed one as null.
  EXPECT_TRUE(IsNull(host_));
}

TEST_F(TaskTest, DestroyedComponentStartsNoTaskFromOnDisable) {
  auto go = world_->CreateObject("go");
  go->AddComponent<TaskOnDisable>(&steps_);
  // Destruction triggers OnDisable, whose StartTask call must be refused with one "is inactive"
  // line. Dropping the local pointer leaves the test with no reference of its own to the object.
  world_->Destroy(go);
  go.reset();
  Step(3);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(log_.Count("is inactive"), 1u);
}

TEST_F(TaskTest, StartOnInactiveObjectRunsNothing) {
  host_->object()->SetActive(false);
  auto task = [](std::vector<std::string>& steps) -> Task {
    steps.push_back("ran");
    co_return;
  };
  // Not even the first step runs, though it normally would inside StartTask. The handle comes back
  // already done, so code waiting on it does not hang.
  TaskHandle h = host_->StartTask(task(steps_));
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(log_.Count("is inactive"), 1u);
}

TEST_F(TaskTest, FirstStepThatDeactivatesTheObjectStopsTheTask) {
  auto deactivating = [](Host& host, std::vector<std::string>& steps) -> Task {
    host.object()->SetActive(false);
    co_await NextFrame{};
    steps.push_back("ran while inactive");
  };
  auto parent = [&](Host& host, std::vector<std::string>& steps) -> Task {
    co_await deactivating(host, steps);
    steps.push_back("parent ran while inactive");
  };
  // The second round puts the deactivating step inside an awaited child, so stopping must reach
  // the parent as well.
  for (bool as_child : {false, true}) {
    host_->object()->SetActive(true);
    TaskHandle h = host_->StartTask(as_child ? parent(*host_, steps_) : deactivating(*host_, steps_));
    // The object is switched on again before any frame passes; a task that had merely been paused
    // would then run and give itself away in steps_.
    host_->object()->SetActive(true);
    Step(2);
    EXPECT_TRUE(h.done()) << as_child;
  }
  EXPECT_TRUE(steps_.empty());
}

}  // namespace
}  // namespace torvo
