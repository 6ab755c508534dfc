/*
 * Keeps typed settings in a map and mirrors them to a text file. The constructor fills the map
 * from the file, the getters read only the map, and setters and deletes change the map before Save
 * rewrites the whole file. Escape and Unescape must stay inverses, because the loader splits on
 * raw newlines and tabs.
 */
#include "torvo/core/preferences.h"

#include <charconv>
#include <sstream>

#include "torvo/core/log.h"
#include "torvo/files/files.h"

namespace torvo {
namespace {
// One entry a line: type letter, tab, key, tab, value. Tabs, newlines and backslashes in keys and
// values are escaped so any text survives.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Consumes both characters of a pair at once, so an escaped backslash followed by n comes back as
// those two characters, not as a newline. A lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
  auto text = files::ReadText(file_);
  // With no text to read the map stays empty and the getters return their fallbacks.
  if (!text) return;
  std::istringstream in(*text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto t1 = line.find('\t');
    auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    // The type is exactly one character, so the first tab must be at index 1. For i, tab, volume,
    // tab, 7 the second tab is at 8: the key is 6 characters from index 2, the value starts at 9.
    if (t1 != 1 || t2 == std::string::npos) {
      Log::Warning("Preferences: skipped bad line " + std::to_string(number) + " of " + file_.string());
      continue;
    }
    std::string key = Unescape(std::string_view(line).substr(2, t2 - 2));
    std::string value = Unescape(std::string_view(line).substr(t2 + 1));
    switch (line[0]) {
      case 'i': {
        int v = 0;
        std::from_chars(value.data(), value.data() + value.size(), v);
        values_[key] = v;
        break;
      }
      case 'f': {
        float v = 0;
        std::from_chars(value.data(), value.data() + value.size(), v);
        values_[key] = v;
        break;
      }
      // Covers the s that Save writes, and any other letter also loads as a string.
      default: values_[key] = value;
    }
  }
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// The stored type must match: a key set with SetFloat gives the fallback here, not a converted
// number.
int Preferences::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

float Preferences::GetFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(fallback);
}

// If Save fails, the new value still holds in memory and the failure is only logged.
void Preferences::SetInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  Save();
}

void Preferences::SetFloat(std::string_view key, float value) {
  values_[std::string(key)] = value;
  Save();
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
  Save();
}

void Preferences::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  Save();
}

void Preferences::DeleteAll() {
  values_.clear();
  Save();
}

bool Preferences::Save() {
  std::string out;
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int>(&value)) {
      out += "i\t" + Escape(key) + "\t" + std::to_string(*i) + "\n";
    } else if (auto* f = std::get_if<float>(&value)) {
      char buf[32];
      // Without a precision, to_chars writes the shortest text that reads back as the same float.
      // It adds no terminating null, hence the r.ptr bound below.
      auto r = std::to_chars(buf, buf + sizeof buf, *f);
      out += "f\t" + Escape(key) + "\t" + std::string(buf, r.ptr) + "\n";
    } else {
      out += "s\t" + Escape(key) + "\t" + Escape(std::get<std::string>(value)) + "\n";
    }
  }
  if (file_.has_parent_path()) files::CreateFolders(file_.parent_path());
  auto result = files::WriteFileAtomic(file_, out);
  if (!result) Log::Error("Preferences: " + result.detail());
  return result.ok();
}

}  // namespace torvo
