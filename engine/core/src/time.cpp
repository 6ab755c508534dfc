/*
 * Measures frame times from a replaceable clock, with BeginFrame taking one reading that the whole
 * frame shares.
 */
#include "torvo/core/time.h"

#include <chrono>

namespace torvo {

double SteadyClock::Now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Time::Time(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), start_(clock_->Now()), last_real_(start_) {}

double Time::realtime_since_startup() const { return clock_->Now() - start_; }

void Time::BeginFrame() {
  double now = clock_->Now();
  ++frame_count_;
  if (frame_count_ == 1) {
    // The first frame has no previous one to measure against.
    unscaled_delta_ = 0.0;
  } else {
    unscaled_delta_ = now - last_real_;
  }
  last_real_ = now;
  // Scaling the step, not the total, means a new scale affects only later frames: 0.02 s at scale
  // 0.5 adds 0.01 to time_.
  delta_ = unscaled_delta_ * time_scale_;
  unscaled_time_ = now - start_;
  time_ += delta_;
}

}  // namespace torvo
