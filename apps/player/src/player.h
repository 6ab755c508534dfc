#pragma once
// The player's frame loop: drives World::Step at the game's target frame rate, turns signals into
// pause, resume and quit, and prints a closing summary.

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

class Player {
 public:
  explicit Player(PlayerOptions options);
  ~Player();

  torvo::World& world() { return world_; }
  const PlayerOptions& options() const { return options_; }

  /// Adds a line to the closing summary, asked for when the run ends.
  void AddSummary(std::string label, std::function<std::string()> value);
  /// Adds lines whose labels are known only when the run ends (printed after the fixed ones).
  void AddSummaryProvider(std::function<std::vector<std::pair<std::string, std::string>>()> provider);
  /// Called after every frame (progress bars, screenshots).
  void AddFrameObserver(std::function<void(long frame)> observer);

  /// Ends the run as failed: the game cannot get past `reason`. The first reason is kept.
  void Fail(std::string reason);
  /// Writes one line to the --log file (if any) under `label`, as the log's own lines are.
  void WriteToLogFile(std::string_view label, std::string_view text);

  /// Runs until the game quits, a signal asks to, --frames is reached or the run failed.
  /// Returns the exit code: 1 when it failed, else 0.
  int Run();
  void PrintSummary();

 private:
  void WaitForNextFrame(double frame_start);
  void OnLogLine(const torvo::LogLine& line);
  void Emit(torvo::LogLevel level, const std::string& text);  // to the console and the file
  void FlushRepeats();                                        // holding log_mutex_

  PlayerOptions options_;
  std::shared_ptr<torvo::VirtualClock> fixed_clock_;  // with --fixed-step only
  torvo::World world_;
  std::vector<std::pair<std::string, std::function<std::string()>>> summary_;
  std::vector<std::function<std::vector<std::pair<std::string, std::string>>()>> providers_;
  std::vector<std::function<void(long)>> observers_;
  long frames_run_ = 0;
  double seconds_run_ = 0;
  static constexpr std::size_t kErrorsShown = 5;
  static constexpr int kDefaultFrameRate = 60;
  std::size_t errors_ = 0;
  std::vector<std::string> first_errors_;  // the first kErrorsShown, for the summary
  std::size_t warnings_ = 0;
  std::uint64_t log_listener_ = 0;
  std::FILE* log_file_ = nullptr;
  std::string failure_;
  // The log may be written from any thread; a line repeated frame after frame is shown once,
  // then as a count when a different line comes or the run ends.
  std::mutex log_mutex_;
  torvo::LogLevel last_level_ = torvo::LogLevel::kLog;
  std::string last_text_;
  std::size_t repeats_ = 0;
};
