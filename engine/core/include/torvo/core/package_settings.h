#pragma once
// The settings of a game package: its build settings and its configuration values (keys,
// addresses, tables), written by torvo-pack into "<built-in folder>/package-settings.json" and
// read by the player at start. No secret lives in the source; it lives here.
//
// The file is one JSON object of sections, each an object of named values:
//   { "build":  { "ChannelStatus": 5, "IsLog": false, "SdkDir": "...", ... },
//     "config": { "PutKey": "...", "BundleKey": "...", "XorTable": [ ... ], ... } }
// Values are strings, numbers, booleans or arrays of those.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "torvo/core/status.h"

namespace torvo {

class PackageSettings {
 public:
  using Scalar = std::variant<bool, double, std::string>;
  using Value = std::variant<bool, double, std::string, std::vector<Scalar>>;

  PackageSettings() = default;
  /// Parses the JSON text; damaged ("line N: ...") when it is not of the form.
  static Result<PackageSettings> Parse(std::string_view json);
  /// Reads and parses a file: not found or refused when it cannot be read ("cannot read <file>"),
  /// damaged with the file named ("<file>: line N: ...") when it is not of the form.
  static Result<PackageSettings> Load(const std::filesystem::path& file);
  /// The JSON text, sections and keys in name order, so a written file is reproducible.
  std::string ToJson() const;

  bool Has(std::string_view section, std::string_view key) const;
  /// Typed reads; the fallback when the key is absent or of another type (numbers read as
  /// integers when they have no fraction).
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  std::int64_t GetInt(std::string_view section, std::string_view key, std::int64_t fallback = 0) const;
  double GetNumber(std::string_view section, std::string_view key, double fallback = 0) const;
  bool GetBool(std::string_view section, std::string_view key, bool fallback = false) const;
  std::vector<std::string> GetStringList(std::string_view section, std::string_view key) const;
  std::vector<std::int64_t> GetIntList(std::string_view section, std::string_view key) const;
  const Value* Find(std::string_view section, std::string_view key) const;

  void Set(std::string_view section, std::string_view key, Value value);
  const std::map<std::string, std::map<std::string, Value, std::less<>>, std::less<>>& sections() const {
    return sections_;
  }

 private:
  std::map<std::string, std::map<std::string, Value, std::less<>>, std::less<>> sections_;
};

}  // namespace torvo
