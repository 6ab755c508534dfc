/*
 * Holds package settings as named sections of typed values and converts them to and from JSON.
 * Parsing accepts exactly two levels of objects, with strings, numbers, booleans or flat arrays of
 * these as values, and stops at the first violation with a message that names the place. Lookups
 * go through one find step, and the typed getters fall back when a key is absent or holds another
 * type. Numbers are all kept as doubles, so integers are recognised only when read or written.
 */
#include "torvo/core/package_settings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>

#include "torvo/files/files.h"

namespace torvo {
namespace {

// Null, objects and nested arrays give nullopt, which the caller turns into an error.
std::optional<PackageSettings::Scalar> ToScalar(const rapidjson::Value& v) {
  if (v.IsBool()) return PackageSettings::Scalar(v.GetBool());
  if (v.IsNumber()) return PackageSettings::Scalar(v.GetDouble());
  if (v.IsString()) return PackageSettings::Scalar(std::string(v.GetString(), v.GetStringLength()));
  return std::nullopt;
}

// Turns the parser's byte offset into a 1-based line by counting the newlines before it.
std::size_t LineOf(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

template <class Writer>
void WriteScalar(Writer& w, const PackageSettings::Scalar& s) {
  if (auto* b = std::get_if<bool>(&s)) {
    w.Bool(*b);
  } else if (auto* d = std::get_if<double>(&s)) {
    // Whole numbers are written without a fraction, so 32.0 appears as 32. The limit lies just
    // under 2^53, where doubles still hold every integer exactly.
    if (std::floor(*d) == *d && std::abs(*d) < 9.0e15) {
      w.Int64(static_cast<std::int64_t>(*d));
    } else {
      w.Double(*d);
    }
  } else {
    const auto& str = std::get<std::string>(s);
    w.String(str.data(), static_cast<rapidjson::SizeType>(str.size()));
  }
}

}  // namespace

// Fills a local object and returns it only after the whole text has passed, so a failed parse
// yields no partial settings.
Result<PackageSettings> PackageSettings::Parse(std::string_view json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  auto fail = [](std::string message) { return Status::Damaged(std::move(message)); };
  if (doc.HasParseError()) {
    return fail("line " + std::to_string(LineOf(json, doc.GetErrorOffset())) + ": " +
                rapidjson::GetParseError_En(doc.GetParseError()));
  }
  if (!doc.IsObject()) return fail("line 1: the settings must be a JSON object of sections");
  PackageSettings out;
  for (auto& section : doc.GetObject()) {
    std::string name(section.name.GetString(), section.name.GetStringLength());
    if (!section.value.IsObject()) return fail("section \"" + name + "\" must be an object");
    // A section that appears twice is merged, and for a repeated key the later value wins.
    auto& target = out.sections_[name];
    for (auto& entry : section.value.GetObject()) {
      std::string key(entry.name.GetString(), entry.name.GetStringLength());
      if (entry.value.IsArray()) {
        std::vector<Scalar> list;
        for (auto& item : entry.value.GetArray()) {
          auto s = ToScalar(item);
          if (!s) return fail("\"" + name + "." + key + "\": arrays hold only strings, numbers and booleans");
          list.push_back(std::move(*s));
        }
        target[key] = std::move(list);
      } else if (auto s = ToScalar(entry.value)) {
        // A scalar's alternatives are unpacked one by one because Value is a different variant:
        // the number 3 ends up as a double directly inside Value, not as a Scalar within it.
        std::visit([&](auto&& v) { target[key] = Value(std::move(v)); }, std::move(*s));
      } else {
        return fail("\"" + name + "." + key + "\": a value must be a string, number, boolean or array");
      }
    }
  }
  return out;
}

// A read failure keeps its original status code, so callers can still tell the causes apart; a
// parse failure gains the file path as context.
Result<PackageSettings> PackageSettings::Load(const std::filesystem::path& file) {
  auto text = files::ReadText(file);
  if (!text) return Status(text.status().code(), "cannot read " + file.string());
  auto parsed = Parse(*text);
  if (!parsed) return parsed.status().WithContext(file.string());
  return parsed;
}

std::string PackageSettings::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  for (const auto& [name, entries] : sections_) {
    w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    w.StartObject();
    for (const auto& [key, value] : entries) {
      w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
      if (auto* list = std::get_if<std::vector<Scalar>>(&value)) {
        w.StartArray();
        for (const auto& s : *list) WriteScalar(w, s);
        w.EndArray();
      } else {
        std::visit(
            [&](const auto& v) {
              // visit compiles this lambda for every alternative, including the list, which cannot
              // become a Scalar. The compile-time check drops that case, already handled above.
              if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::vector<Scalar>>) WriteScalar(w, Scalar(v));
            },
            value);
      }
    }
    w.EndObject();
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// The pointer refers to the stored value itself, so a later Set on the same key changes what it
// shows.
const PackageSettings::Value* PackageSettings::Find(std::string_view section, std::string_view key) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

// True whatever the value's type, so a typed getter can still return its fallback for a key that
// exists.
bool PackageSettings::Has(std::string_view section, std::string_view key) const {
  return Find(section, key) != nullptr;
}

// No conversion takes place: a number stored under the key yields the fallback, not its text.
std::string PackageSettings::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Value* v = Find(section, key);
  if (v)
    if (auto* s = std::get_if<std::string>(v)) return *s;
  return std::string(fallback);
}

double PackageSettings::GetNumber(std::string_view section, std::string_view key, double fallback) const {
  const Value* v = Find(section, key);
  if (v)
    if (auto* d = std::get_if<double>(v)) return *d;
  return fallback;
}

std::int64_t PackageSettings::GetInt(std::string_view section, std::string_view key, std::int64_t fallback) const {
  const Value* v = Find(section, key);
  if (v)
    if (auto* d = std::get_if<double>(v); d && std::floor(*d) == *d) return static_cast<std::int64_t>(*d);
  return fallback;
}

bool PackageSettings::GetBool(std::string_view section, std::string_view key, bool fallback) const {
  const Value* v = Find(section, key);
  if (v)
    if (auto* b = std::get_if<bool>(v)) return *b;
  return fallback;
}

// Entries of other types are skipped, so the result can be shorter than the stored array and
// positions may shift. A missing key or a non-array gives an empty list.
std::vector<std::string> PackageSettings::GetStringList(std::string_view section, std::string_view key) const {
  std::vector<std::string> out;
  if (const Value* v = Find(section, key))
    if (auto* list = std::get_if<std::vector<Scalar>>(v))
      for (const auto& s : *list)
        if (auto* str = std::get_if<std::string>(&s)) out.push_back(*str);
  return out;
}

// Non-numbers are skipped, and fractions are cut toward zero: 2.9 becomes 2, where GetInt would
// return its fallback.
std::vector<std::int64_t> PackageSettings::GetIntList(std::string_view section, std::string_view key) const {
  std::vector<std::int64_t> out;
  if (const Value* v = Find(section, key))
    if (auto* list = std::get_if<std::vector<Scalar>>(v))
      for (const auto& s : *list)
        if (auto* d = std::get_if<double>(&s)) out.push_back(static_cast<std::int64_t>(*d));
  return out;
}

// Creates the section when needed and replaces any earlier value, even one of another type.
void PackageSettings::Set(std::string_view section, std::string_view key, Value value) {
  sections_[std::string(section)][std::string(key)] = std::move(value);
}

}  // namespace torvo
