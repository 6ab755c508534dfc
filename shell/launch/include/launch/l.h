#pragma once
// The shell's log lines and launcher texts.

#include <string>
#include <string_view>
#include <vector>

class L {
 public:
  /// Writes to the engine log only when AssetDataPath::IsLog() is true. Main thread only (the
  /// build settings live in ShellServices); worker threads write to torvo::Log directly.
  static void Log(std::string_view s);
  /// Writes to the engine's error log, always.
  static void LogError(std::string_view s);
  /// Text `id` of the launcher table (built on first use) with "$1", "$2", ... replaced by
  /// `par` in order. Throws std::out_of_range for an id the table does not hold.
  static std::string Language(int id, const std::vector<std::string>& par = {});
};
