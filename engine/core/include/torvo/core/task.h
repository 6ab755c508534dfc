#pragma once
// Staged tasks: C++20 coroutines that wait across frames.
//
//   Task Blink(Light& light) {
//     for (;;) {
//       light.Toggle();
//       co_await WaitSeconds{0.5};
//     }
//   }
//   component.StartTask(Blink(light));
//
// A task's first step runs at once, inside StartTask. It then waits with co_await for one of:
// NextFrame, WaitSeconds (scaled game time), WaitRealSeconds (unscaled), EndOfFrame, WaitUntil
// (a condition checked once per frame), a shared_ptr to a pending operation (anything with
// `bool done() const`), a TaskHandle, or another Task (started at once on the same component;
// the caller goes on in the frame the child finishes). Tasks belong to their component and stop
// when its scene object is deactivated or destroyed. An exception that leaves a task ends it
// and is written to the engine log as an exception line.

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace torvo {

class Component;
class TaskScheduler;
struct TaskState;

namespace detail {
void ParkNextFrame(TaskState& state);
void ParkEndOfFrame(TaskState& state);
void ParkTime(TaskState& state, double seconds, bool real_time);
void ParkUntil(TaskState& state, std::function<bool()> condition);
}  // namespace detail

class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  /// A task that was never started is discarded without running.
  ~Task();

  /// Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, nullptr); }

 private:
  explicit Task(Handle handle) : handle_(handle) {}
  Handle handle_;
};

/// Something a task can wait for: an operation that finishes on its own in some later frame.
template <class T>
concept PendingOperation = requires(const T& op) {
  { op.done() } -> std::convertible_to<bool>;
};

/// Shared view of a started task. Copies refer to the same task.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  /// True once the task finished, failed or was stopped (and for an empty handle).
  bool done() const;
  /// Stops the task; a task that is running right now stops at its next wait.
  void Stop();

 private:
  friend struct Task::promise_type;
  std::shared_ptr<TaskState> state_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::ParkNextFrame(*h.promise().state);
  }
  void await_resume() const noexcept {}
};

/// Resumes after the cameras have rendered, before the frame's pending destruction.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::ParkEndOfFrame(*h.promise().state);
  }
  void await_resume() const noexcept {}
};

/// Scaled game time; resumes in the first frame at or past the end time.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::ParkTime(*h.promise().state, seconds, false);
  }
  void await_resume() const noexcept {}
};

/// Real (unscaled) time; runs on while the time scale is changed or zero.
struct WaitRealSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::ParkTime(*h.promise().state, seconds, true);
  }
  void await_resume() const noexcept {}
};

/// Checked once per frame in the task phase, first in the frame after the wait starts.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::ParkUntil(*h.promise().state, std::move(condition));
  }
  void await_resume() const noexcept {}
};

struct Task::promise_type {
  std::shared_ptr<TaskState> state;  // set when the scheduler takes the task
  std::exception_ptr error;

  Task get_return_object() { return Task(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { error = std::current_exception(); }

  template <class A>
  A&& await_transform(A&& awaitable) noexcept {
    return std::forward<A>(awaitable);
  }
  template <PendingOperation T>
  WaitUntil await_transform(std::shared_ptr<T> op) {
    return WaitUntil{[op = std::move(op)] { return op->done(); }};
  }
  WaitUntil await_transform(TaskHandle other) {
    return WaitUntil{[other] { return other.done(); }};
  }

  struct ChildAwaiter {
    Task child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  ChildAwaiter await_transform(Task child) { return ChildAwaiter{std::move(child)}; }
};

}  // namespace torvo
