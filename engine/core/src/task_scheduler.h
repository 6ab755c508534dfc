#pragma once
// Private to the core: the bookkeeping behind staged tasks.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "torvo/core/task.h"

namespace torvo {

class Time;

struct TaskState {
  enum class Wait : std::uint8_t { kNone, kNextFrame, kEndOfFrame, kScaledTime, kRealTime, kUntil, kChild };

  std::coroutine_handle<Task::promise_type> handle;
  TaskScheduler* scheduler = nullptr;
  Component* owner = nullptr;  // null for world-owned tasks
  Wait wait = Wait::kNone;
  double until = 0.0;
  std::function<bool()> condition;
  std::shared_ptr<TaskState> continuation;  // the parent waiting for this task
  bool running = false;
  bool finished = false;
  bool stopped = false;
};

class TaskScheduler {
 public:
  explicit TaskScheduler(const Time& time) : time_(time) {}
  ~TaskScheduler();

  /// Takes the task and runs its first step. `owner` may be null (the world owns it).
  std::shared_ptr<TaskState> Start(Component* owner, Task task);
  /// Runs next-frame, timed and conditional waits that are over.
  void RunFrameWaits();
  void RunEndOfFrame();
  void Stop(TaskState& state);
  void StopAll();

  // Called by the awaiters.
  void ParkNextFrame(TaskState& s);
  void ParkEndOfFrame(TaskState& s);
  void ParkTime(TaskState& s, double seconds, bool real);
  void ParkUntil(TaskState& s, std::function<bool()> condition);
  /// Starts `child` for `parent`; false when the child finished at once (parent goes on).
  bool StartChild(TaskState& parent, Task child);

  std::size_t waiting_count() const { return next_frame_.size() + end_of_frame_.size() + polled_.size(); }

 private:
  void Resume(const std::shared_ptr<TaskState>& s);
  void Finish(const std::shared_ptr<TaskState>& s);
  bool Ready(const TaskState& s) const;

  const Time& time_;
  std::vector<std::shared_ptr<TaskState>> next_frame_;
  std::vector<std::shared_ptr<TaskState>> end_of_frame_;
  std::vector<std::shared_ptr<TaskState>> polled_;
  std::vector<std::shared_ptr<TaskState>> scratch_;
  std::vector<std::shared_ptr<TaskState>> unowned_;
};

}  // namespace torvo
