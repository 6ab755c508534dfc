#pragma once
// Frame timers: call a function after a number of the Lua host's frames. FrameManager keeps the
// running timers in start order and steps them once per host frame (the host calls Update first
// in its per-frame drive); each FrameTick is one timer. Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class FrameTick;

class FrameManager {
 public:
  /// The process-wide instance (an entry of ShellServices), created on first use.
  static FrameManager& GetInstance();

  /// Throws std::logic_error("单件实例错误") when an instance already exists.
  FrameManager();
  ~FrameManager();
  FrameManager(const FrameManager&) = delete;
  FrameManager& operator=(const FrameManager&) = delete;

  /// One step of every timer running when the pass starts, in start order. Timers started during
  /// the pass are first stepped in the next one.
  void Update();
  void AddTimer(std::shared_ptr<FrameTick> frames);
  /// Removes the first occurrence.
  void RemoveTimer(const std::shared_ptr<FrameTick>& frames);
  /// Empties the list without touching the timers.
  void Dispose();
  std::size_t Count() const { return _frames.size(); }

 private:
  // A deque: a timer that fires leaves from the front, a new one joins at the back, both O(1).
  std::deque<std::shared_ptr<FrameTick>> _frames;
};

class FrameTick : public std::enable_shared_from_this<FrameTick> {
 public:
  using Event = std::function<void()>;

  /// Starts a timer. With frame <= 0 the function is called before this returns and the timer
  /// is never registered; otherwise it fires during the frame-th host frame from now.
  static std::shared_ptr<FrameTick> Create(int frame, Event tickFun);

  /// One step: counts down and fires at 0. A timer that has finished or was stopped does
  /// nothing, also when a pass that began before it stopped still reaches it.
  void Update();
  /// Stops the timer; nothing for a finished one.
  void Destroy();
  bool IsDestroy() const { return _isDestroy; }
  int Frame() const { return _frame; }

  FrameTick(int frame, Event tickFun) : _frame(frame), _tickFun(std::move(tickFun)) {}

 private:
  int _frame;
  Event _tickFun;
  bool _isDestroy = false;
};
