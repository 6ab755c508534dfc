#pragma once
// Stored preferences: integer and string values by key, kept in one file that is rewritten
// atomically on every change, so a crash leaves the old set or the new one.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace torvo {

class Preferences {
 public:
  /// Reads the file when it exists; a missing or unreadable file starts empty (logged).
  explicit Preferences(std::filesystem::path file);

  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key, int fallback = 0) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  /// Writes the file now; false (and an error line) when it could not be written. Every Set
  /// already does this.
  bool Save();

  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace torvo
