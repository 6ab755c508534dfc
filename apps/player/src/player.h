#pragma once
// The player's frame loop: drives World::Step at the game's target frame rate, turns signals into
// pause, resume and quit, and prints a closing summary.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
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

  /// Runs until the game quits, a signal asks to, or --frames is reached. Returns the exit code.
  int Run();
  void PrintSummary() const;

 private:
  void WaitForNextFrame(double frame_start);

  PlayerOptions options_;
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
};
