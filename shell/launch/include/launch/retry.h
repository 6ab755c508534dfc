#pragma once
// Retrying failed fetches without flooding a failing server, and error lines that repeat.

#include <cstdint>
#include <random>
#include <string>

#include "torvo/core/log.h"

/// The pause before each new attempt after failures in a row: none before the first retry, then
/// 1 s doubling up to 30 s, each scaled by a random factor in [0.5, 1] so that clients that
/// failed together do not return together.
class RetryPause {
 public:
  /// Seconds to wait before the next attempt; counts one more failure.
  double Next();
  /// A success: the next failure retries at once again.
  void Reset() { failures_ = 0; }
  int Failures() const { return failures_; }

 private:
  int failures_ = 0;
  std::minstd_rand rng_{std::random_device{}()};
};

/// Log lines of one source: a line equal to the one before is written only at the 2nd, 4th,
/// 8th... repeat, with the count, so an endless retry leaves a few lines instead of one per try.
class RepeatedLines {
 public:
  /// Writes `line` at `level` unless it is a repeat to collapse.
  void Write(torvo::LogLevel level, const std::string& line);

 private:
  std::string last_;
  std::uint64_t repeats_ = 0;
};
