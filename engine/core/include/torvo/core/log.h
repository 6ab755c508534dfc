#pragma once
// The engine log: one process-wide stream of lines with a level, fanned out to listeners.
// Any thread may write; listeners are called on the writing thread, under the log's lock, so a
// listener must not write to the log itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo {

enum class LogLevel : std::uint8_t { kLog, kWarning, kError, kException };

/// "Log", "Warning", "Error" or "Exception".
std::string_view ToString(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

using LogListener = std::function<void(const LogLine&)>;

class Log {
 public:
  static void Write(LogLevel level, std::string_view text);
  static void Info(std::string_view text) { Write(LogLevel::kLog, text); }
  static void Warning(std::string_view text) { Write(LogLevel::kWarning, text); }
  static void Error(std::string_view text) { Write(LogLevel::kError, text); }
  static void Exception(std::string_view text) { Write(LogLevel::kException, text); }

  /// Registers a listener; the returned id removes it again. Ids are never reused.
  static std::uint64_t AddListener(LogListener listener);
  static void RemoveListener(std::uint64_t id);

  /// Lines at or above this level are also printed to stderr (default: kWarning). The player
  /// lowers it for verbose runs; tests raise it to keep their output readable.
  static void SetConsoleLevel(LogLevel level);
  static void SetConsoleEnabled(bool enabled);
};

/// RAII listener that keeps every line written while it lives; tests assert on exact texts.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  /// Texts of the lines at exactly this level.
  std::vector<std::string> Texts(LogLevel level) const;
  /// Number of lines whose text contains `needle`.
  std::size_t Count(std::string_view needle) const;
  bool Contains(std::string_view needle) const { return Count(needle) > 0; }
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint64_t id_;
};

}  // namespace torvo
