/*
 * Steps the world until a signal flag, a quit request or the frame limit ends the loop, and routes
 * the log to the console, a file and the closing summary. Log lines arrive through the listener
 * added in the constructor and pass from OnLogLine to Emit under log_mutex_, which also covers the
 * repeat state. Run leaves the frame count and time that PrintSummary prints, so the summary comes
 * after it. Fail does not stop anything itself: it asks the application to quit, and the loop ends
 * at its next check.
 */
#include "player.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include "torvo/core/log.h"

namespace {
// The handlers do no more than set these flags, because little else is allowed inside a signal
// handler. Run reads them between frames, so a frame in progress is finished first.
volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_pause = 0;

void OnQuitSignal(int) { g_quit = 1; }
void OnStopSignal(int) { g_pause = 1; }
}  // namespace

namespace {
// With a fixed step the world shares this very clock object, so the Advance in Run is what moves
// the world's time.
std::shared_ptr<torvo::Clock> ClockFor(const std::shared_ptr<torvo::VirtualClock>& fixed) {
  if (fixed) return fixed;
  return std::make_shared<torvo::SteadyClock>();
}
}  // namespace

Player::Player(PlayerOptions options)
    : options_(std::move(options)),
      fixed_clock_(options_.fixed_step ? std::make_shared<torvo::VirtualClock>() : nullptr),
      world_(ClockFor(fixed_clock_)) {
  torvo::Application& app = world_.application();
  app.set_platform(options_.platform);
  app.set_streaming_assets_path(options_.package);
  app.set_persistent_data_path(options_.persistent);
  app.set_data_path(options_.package + "/..");
  // The player prints the log itself, so that repeats are collapsed on the console too.
  torvo::Log::SetConsoleEnabled(false);
  if (!options_.log_file.empty()) log_file_ = std::fopen(options_.log_file.c_str(), "w");
  log_listener_ = torvo::Log::AddListener([this](const torvo::LogLine& line) { OnLogLine(line); });
  // Reported only now because the log's own console output is off: the line needs the listener to
  // reach stderr.
  if (!options_.log_file.empty() && !log_file_)
    torvo::Log::Error("torvo-player: cannot write the log file " + options_.log_file);
}

Player::~Player() {
  // The listener goes before the file is closed, so that later log lines are not sent to it.
  torvo::Log::RemoveListener(log_listener_);
  {
    std::lock_guard lock(log_mutex_);
    FlushRepeats();
  }
  torvo::Log::SetConsoleEnabled(true);
  if (log_file_) std::fclose(log_file_);
}

void Player::OnLogLine(const torvo::LogLine& line) {
  std::lock_guard lock(log_mutex_);
  if (line.level == torvo::LogLevel::kWarning) ++warnings_;
  // The same error four times running gives errors_ 4, one entry in first_errors_ and repeats_ 3;
  // the next different line first prints "came 3 more times".
  const bool repeat = line.level == last_level_ && line.text == last_text_;
  if (line.level >= torvo::LogLevel::kError) {
    ++errors_;
    if (!repeat && first_errors_.size() < kErrorsShown) first_errors_.push_back(line.text);
  }
  if (repeat) {
    ++repeats_;
    return;
  }
  // Must run before last_level_ changes, since the count is emitted at the level of the repeated
  // line.
  FlushRepeats();
  last_level_ = line.level;
  last_text_ = line.text;
  Emit(line.level, line.text);
}

void Player::FlushRepeats() {
  if (repeats_ == 0) return;
  Emit(last_level_, "(the line above came " + std::to_string(repeats_) + (repeats_ == 1 ? " more time)" : " more times)"));
  repeats_ = 0;
}

void Player::Emit(torvo::LogLevel level, const std::string& text) {
  const std::string label(torvo::ToString(level));
  // The level threshold holds for the console only; the file gets every line, flushed at once so
  // that it survives a crash.
  if (level >= (options_.verbose ? torvo::LogLevel::kLog : torvo::LogLevel::kWarning))
    std::fprintf(stderr, "[%s] %s\n", label.c_str(), text.c_str());
  if (log_file_) {
    std::fprintf(log_file_, "[%s] %s\n", label.c_str(), text.c_str());
    std::fflush(log_file_);
  }
}

void Player::WriteToLogFile(std::string_view label, std::string_view text) {
  std::lock_guard lock(log_mutex_);
  if (!log_file_) return;
  // In order: a count of repeats belongs before this line, and the next line is no repeat.
  FlushRepeats();
  last_text_.clear();
  last_level_ = torvo::LogLevel::kLog;
  std::fprintf(log_file_, "[%.*s] %.*s\n", static_cast<int>(label.size()), label.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(log_file_);
}

// The reason must not be empty: Run and PrintSummary tell a failed run by failure_ having text.
void Player::Fail(std::string reason) {
  if (failure_.empty()) failure_ = std::move(reason);
  world_.application().Quit();
}

// The function is called from PrintSummary, so whatever it captures must still be alive then.
void Player::AddSummary(std::string label, std::function<std::string()> value) {
  summary_.emplace_back(std::move(label), std::move(value));
}

void Player::AddSummaryProvider(std::function<std::vector<std::pair<std::string, std::string>>()> provider) {
  providers_.push_back(std::move(provider));
}

void Player::AddFrameObserver(std::function<void(long)> observer) { observers_.push_back(std::move(observer)); }

void Player::WaitForNextFrame(double frame_start) {
  // Until the game asks for a rate, the desktop's usual 60 keeps a waiting launcher from
  // spinning a core.
  int fps = world_.time().target_frame_rate();
  if (fps <= 0) fps = kDefaultFrameRate;
  if (options_.uncapped || fixed_clock_) return;
  // At 60 frames per second a frame that took 5 ms sleeps about 11.7 ms. A late frame does not
  // sleep, and the next deadline counts from its own start, so lost time is not caught up.
  double next = frame_start + 1.0 / fps;
  double now = world_.time().realtime_since_startup();
  if (next > now) std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
}

int Player::Run() {
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGTSTP, OnStopSignal);
  double start = world_.time().realtime_since_startup();
  while (!g_quit && !world_.application().quit_requested()) {
    if (g_pause) {
      // Tell the game, then stop for real; execution continues here after SIGCONT.
      g_pause = 0;
      world_.SetPaused(true);
      // With the handler still installed, raise would only set g_pause again; the default action
      // is what suspends the process.
      std::signal(SIGTSTP, SIG_DFL);
      std::raise(SIGTSTP);
      std::signal(SIGTSTP, OnStopSignal);
      world_.SetPaused(false);
    }
    double frame_start = world_.time().realtime_since_startup();
    if (fixed_clock_) {
      const int fps = world_.time().target_frame_rate();
      // Advanced before the step, so that the frame already sees its new time: 1/30 s at a target
      // rate of 30.
      fixed_clock_->Advance(1.0 / (fps > 0 ? fps : kDefaultFrameRate));
    }
    world_.Step();
    ++frames_run_;
    for (auto& observer : observers_) observer(frames_run_);
    // Checked after the observers, so they see the last frame too; zero or a negative limit means
    // none.
    if (options_.frames > 0 && frames_run_ >= options_.frames) break;
    WaitForNextFrame(frame_start);
  }
  world_.NotifyQuit();
  seconds_run_ = world_.time().realtime_since_startup() - start;
  // From here a signal ends the process as usual instead of setting a flag that no loop reads.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGTSTP, SIG_DFL);
  return failure_.empty() ? 0 : 1;
}

void Player::PrintSummary() {
  {
    std::lock_guard lock(log_mutex_);
    FlushRepeats();
  }
  std::printf("\n== torvo-player summary\n");
  std::printf("  %-22s %ld\n", "frames", frames_run_);
  std::printf("  %-22s %.2f s\n", "time", seconds_run_);
  for (const auto& [label, value] : summary_) std::printf("  %-22s %s\n", label.c_str(), value().c_str());
  for (const auto& provider : providers_)
    for (const auto& [label, value] : provider()) std::printf("  %-22s %s\n", label.c_str(), value.c_str());
  std::printf("  %-22s %zu errors, %zu warnings\n", "log", errors_, warnings_);
  // Only the first line of a multi-line error is shown.
  for (const auto& text : first_errors_) std::printf("  %-22s %s\n", "", text.substr(0, text.find('\n')).c_str());
  if (errors_ > first_errors_.size()) std::printf("  %-22s ... (--log FILE keeps them all)\n", "");
  std::printf("  %-22s %s\n", "result", failure_.empty() ? "ok" : ("failed: " + failure_).c_str());
  std::fflush(stdout);
}
