/*
 * Sends each log line to stderr and to registered listeners, all under one process-wide mutex, so
 * lines from different threads never interleave. Console settings and the listener list share that
 * mutex. A capture is a listener that collects lines in its own locked state, from registration at
 * construction until removal at destruction.
 */
#include "torvo/core/log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace torvo {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, LogListener>> listeners;
  std::uint64_t next_id = 1;
  LogLevel console_level = LogLevel::kWarning;
  bool console = true;
};

// The log is process-wide by nature: every thread and every module writes to the same stream.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::string_view ToString(LogLevel level) {
  switch (level) {
    case LogLevel::kLog: return "Log";
    case LogLevel::kWarning: return "Warning";
    case LogLevel::kError: return "Error";
    case LogLevel::kException: return "Exception";
  }
  return "Log";
}

void Log::Write(LogLevel level, std::string_view text) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  LogLine line{level, std::string(text)};
  // The console switch and level affect stderr alone; listeners receive every line.
  if (r.console && level >= r.console_level) {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(ToString(level).size()),
                 ToString(level).data(), static_cast<int>(text.size()), text.data());
  }
  // Listeners run with the registry mutex held, and it is not recursive: a listener must not write
  // to the log or add or remove listeners.
  for (auto& [id, listener] : r.listeners) listener(line);
}

std::uint64_t Log::AddListener(LogListener listener) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::uint64_t id = r.next_id++;
  r.listeners.emplace_back(id, std::move(listener));
  return id;
}

void Log::RemoveListener(std::uint64_t id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.listeners, [id](const auto& entry) { return entry.first == id; });
}

void Log::SetConsoleLevel(LogLevel level) {
  std::lock_guard lock(registry().mutex);
  registry().console_level = level;
}

void Log::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(registry().mutex);
  registry().console = enabled;
}

// Has its own mutex because lines arrive from any logging thread while the owner reads.
struct LogCapture::State {
  std::mutex mutex;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  // The listener holds a share of the state, not a pointer to the capture, so the state lives as
  // long as either does.
  id_ = Log::AddListener([state = state_](const LogLine& line) {
    std::lock_guard lock(state->mutex);
    state->lines.push_back(line);
  });
}

// Removal waits for the registry mutex, so no delivery is in progress once it returns.
LogCapture::~LogCapture() { Log::RemoveListener(id_); }

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (const auto& line : state_->lines)
    if (line.level == level) out.push_back(line.text);
  return out;
}

// Counts matching lines, not occurrences: a line holding the needle twice adds one.
std::size_t LogCapture::Count(std::string_view needle) const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const auto& line : state_->lines)
    if (line.text.find(needle) != std::string::npos) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace torvo
