/*
 * Grows a randomised pause with each failure, and thins out runs of the same log line.
 */
#include "launch/retry.h"

#include <algorithm>
#include <cmath>

double RetryPause::Next() {
  ++failures_;
  if (failures_ <= 1) return 0.0;
  constexpr double kFirst = 1.0;
  constexpr double kMost = 30.0;
  // Failures 2, 3 and 4 give 1, 2 and 4 seconds; from the 7th on the cap of 30 holds.
  double pause = std::min(kMost, kFirst * std::ldexp(1.0, std::min(failures_ - 2, 16)));
  return pause * std::uniform_real_distribution<double>(0.5, 1.0)(rng_);
}

void RepeatedLines::Write(torvo::LogLevel level, const std::string& line) {
  if (line != last_) {
    last_ = line;
    repeats_ = 0;
    torvo::Log::Write(level, line);
    return;
  }
  ++repeats_;
  // True at powers of two: repeats_ 4 writes "(5 times in a row)".
  if ((repeats_ & (repeats_ - 1)) == 0) torvo::Log::Write(level, line + " (" + std::to_string(repeats_ + 1) + " times in a row)");
}
