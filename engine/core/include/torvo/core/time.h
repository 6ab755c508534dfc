#pragma once
// Frame time. The clock is injected: the player uses the steady clock, tests a VirtualClock that
// they advance by hand, so "wait 3 seconds of real time" is tested without sleeping.

#include <cmath>
#include <cstdint>
#include <memory>

namespace torvo {

/// Seconds on a monotonic scale; only differences matter.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  double Now() const override;
};

/// A clock that moves only when told to.
class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  void Advance(double seconds) { now_ += seconds; }
  void Set(double seconds) { now_ = seconds; }

 private:
  double now_ = 0.0;
};

class Time {
 public:
  explicit Time(std::shared_ptr<Clock> clock);

  /// Scaled game time at the start of this frame, in seconds.
  double time() const { return time_; }
  /// Scaled seconds since the active scene was loaded (World::LoadScene), at the start of this
  /// frame; since start for the first scene. 0 in the frame of the load.
  double time_since_level_load() const { return time_ - level_load_time_; }
  /// Scaled seconds between the previous frame's start and this one's.
  float delta_time() const { return static_cast<float>(delta_); }
  /// Real seconds since start, at the start of this frame; the time scale does not affect it.
  double unscaled_time() const { return unscaled_time_; }
  float unscaled_delta_time() const { return static_cast<float>(unscaled_delta_); }
  /// Real seconds since start, read from the clock now (changes within a frame).
  double realtime_since_startup() const;
  /// Frames started so far; 1 during the first Step.
  std::uint64_t frame_count() const { return frame_count_; }

  float time_scale() const { return time_scale_; }
  /// Negative counts as 0; NaN or infinite (a script's 0/0) keeps the scale it had, since game
  /// time, once not finite, would never be finite again.
  void set_time_scale(float scale) {
    if (std::isfinite(scale)) time_scale_ = scale < 0.0f ? 0.0f : scale;
  }
  /// Frames per second the player paces to; -1 means as fast as possible.
  int target_frame_rate() const { return target_frame_rate_; }
  void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }
  /// Seconds of game time per physics step.
  float fixed_delta_time() const { return fixed_delta_; }
  void set_fixed_delta_time(float seconds) { fixed_delta_ = seconds; }

  Clock& clock() const { return *clock_; }

  /// Called by World::Step at the start of every frame.
  void BeginFrame();
  /// Called by World::LoadScene: the scene's time starts at this frame's time.
  void MarkSceneLoad() { level_load_time_ = time_; }

 private:
  std::shared_ptr<Clock> clock_;
  double start_;
  double last_real_;
  double time_ = 0.0;
  double level_load_time_ = 0.0;
  double delta_ = 0.0;
  double unscaled_time_ = 0.0;
  double unscaled_delta_ = 0.0;
  std::uint64_t frame_count_ = 0;
  float time_scale_ = 1.0f;
  int target_frame_rate_ = -1;
  float fixed_delta_ = 0.02f;
};

}  // namespace torvo
