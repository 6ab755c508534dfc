#include "torvo/core/task.h"

#include <cassert>
#include <string>

#include "task_scheduler.h"
#include "torvo/core/component.h"
#include "torvo/core/log.h"
#include "torvo/core/time.h"

namespace torvo {

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

bool TaskHandle::done() const { return !state_ || state_->finished || state_->stopped; }

void TaskHandle::Stop() {
  if (state_ && state_->scheduler) state_->scheduler->Stop(*state_);
}

bool Task::promise_type::ChildAwaiter::await_suspend(Handle parent) {
  TaskState& state = *parent.promise().state;
  return state.scheduler->StartChild(state, std::move(child));
}

namespace detail {
void ParkNextFrame(TaskState& s) { s.scheduler->ParkNextFrame(s); }
void ParkEndOfFrame(TaskState& s) { s.scheduler->ParkEndOfFrame(s); }
void ParkTime(TaskState& s, double seconds, bool real) { s.scheduler->ParkTime(s, seconds, real); }
void ParkUntil(TaskState& s, std::function<bool()> c) { s.scheduler->ParkUntil(s, std::move(c)); }
}  // namespace detail

namespace {
// The awaiters only get a reference; the scheduler's lists need the owning pointer, which the
// promise holds.
std::shared_ptr<TaskState> Owning(TaskState& s) { return s.handle.promise().state; }
}  // namespace

TaskScheduler::~TaskScheduler() { StopAll(); }

std::shared_ptr<TaskState> TaskScheduler::Start(Component* owner, Task task) {
  auto s = std::make_shared<TaskState>();
  s->handle = task.Release();
  s->scheduler = this;
  s->owner = owner;
  s->handle.promise().state = s;
  // The owner knows the task before its first step, so that a step switching the object off
  // or destroying it stops this task too.
  if (owner) {
    owner->tasks_.push_back(s);
  } else {
    std::erase_if(unowned_, [](const auto& t) { return t->finished || t->stopped; });
    unowned_.push_back(s);
  }
  Resume(s);
  return s;
}

bool TaskScheduler::StartChild(TaskState& parent, Task child) {
  // A parent stopped in this step (its owner may be gone), or by the child's first step, waits
  // here and Resume ends it.
  if (parent.stopped) return true;
  auto s = Start(parent.owner, std::move(child));
  if (parent.stopped) return true;
  if (s->finished || s->stopped) return false;
  parent.wait = TaskState::Wait::kChild;
  s->continuation = Owning(parent);
  return true;
}

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& s) {
  if (s->stopped || s->finished) return;
  s->wait = TaskState::Wait::kNone;
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->stopped) {
    // Stopped from inside its own step: the frame could not be destroyed while it ran.
    if (s->handle) {
      s->handle.promise().state.reset();
      std::exchange(s->handle, nullptr).destroy();
    }
    return;
  }
  if (s->handle.done()) Finish(s);
}

void TaskScheduler::Finish(const std::shared_ptr<TaskState>& s) {
  s->finished = true;
  if (auto error = s->handle.promise().error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::Exception(std::string("Task failed: ") + e.what());
    } catch (...) {
      Log::Exception("Task failed: unknown exception");
    }
  }
  s->handle.promise().state.reset();
  std::exchange(s->handle, nullptr).destroy();
  if (auto parent = std::exchange(s->continuation, nullptr)) Resume(parent);
}

void TaskScheduler::Stop(TaskState& s) {
  if (s.stopped || s.finished) return;
  s.stopped = true;
  s.continuation.reset();
  s.condition = nullptr;
  if (!s.running && s.handle) {
    // Resetting the promise's pointer may release the last reference to `s`: keep it alive.
    auto keep = Owning(s);
    keep->handle.promise().state.reset();
    std::exchange(keep->handle, nullptr).destroy();
  }
}

void TaskScheduler::StopAll() {
  for (auto* list : {&next_frame_, &end_of_frame_, &polled_, &unowned_}) {
    auto tasks = std::move(*list);
    list->clear();
    for (auto& s : tasks) Stop(*s);
  }
}

void TaskScheduler::ParkNextFrame(TaskState& s) {
  s.wait = TaskState::Wait::kNextFrame;
  next_frame_.push_back(Owning(s));
}

void TaskScheduler::ParkEndOfFrame(TaskState& s) {
  s.wait = TaskState::Wait::kEndOfFrame;
  end_of_frame_.push_back(Owning(s));
}

void TaskScheduler::ParkTime(TaskState& s, double seconds, bool real) {
  s.wait = real ? TaskState::Wait::kRealTime : TaskState::Wait::kScaledTime;
  s.until = (real ? time_.realtime_since_startup() : time_.time()) + seconds;
  polled_.push_back(Owning(s));
}

void TaskScheduler::ParkUntil(TaskState& s, std::function<bool()> condition) {
  s.wait = TaskState::Wait::kUntil;
  s.condition = std::move(condition);
  polled_.push_back(Owning(s));
}

bool TaskScheduler::Ready(const TaskState& s) const {
  switch (s.wait) {
    case TaskState::Wait::kScaledTime: return time_.time() >= s.until;
    case TaskState::Wait::kRealTime: return time_.realtime_since_startup() >= s.until;
    case TaskState::Wait::kUntil: return s.condition && s.condition();
    default: return false;
  }
}

void TaskScheduler::RunFrameWaits() {
  // Tasks that park again while resuming land in the fresh lists and wait for the next frame.
  scratch_.swap(next_frame_);
  for (auto& s : scratch_) Resume(s);
  scratch_.clear();

  scratch_.swap(polled_);
  for (auto& s : scratch_) {
    if (s->stopped || s->finished) continue;
    bool ready = false;
    try {
      ready = Ready(*s);
    } catch (...) {
      // A wait condition that throws fails its task, as a throw inside the task would; the
      // other waiting tasks must not lose their place over it.
      s->condition = nullptr;
      s->handle.promise().error = std::current_exception();
      Finish(s);
      continue;
    }
    if (ready) {
      s->condition = nullptr;
      Resume(s);
    } else {
      polled_.push_back(std::move(s));
    }
  }
  scratch_.clear();
}

void TaskScheduler::RunEndOfFrame() {
  scratch_.swap(end_of_frame_);
  for (auto& s : scratch_) Resume(s);
  scratch_.clear();
}

}  // namespace torvo
