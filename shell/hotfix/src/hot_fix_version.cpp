/*
 * Parses a version file into a HotFixVersion and writes single entry lines back in three forms.
 * The field helpers report bad input by throwing std::invalid_argument, which ParseHotFixVersion
 * catches and turns into an error text with the line number, so callers check the result instead
 * of catching.
 */
#include "hotfix/hot_fix_version.h"
#include "torvo/core/strings.h"

#include <charconv>
#include <stdexcept>

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

std::int32_t ParseInt(std::string_view field) {
  std::string_view t = Trim(field);
  // from_chars takes no leading plus, so it is removed here. " +42 " gives 42, while "12x" and
  // 2147483648 throw.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw std::invalid_argument("'" + std::string(field) + "' is not a 32-bit integer");
  return v;
}

bool ParseBool(std::string_view field) {
  const std::string t = torvo::AsciiLower(Trim(field));
  if (t == "true") return true;
  if (t == "false") return false;
  throw std::invalid_argument("'" + std::string(field) + "' is not True or False");
}

std::string_view Field(const std::vector<std::string_view>& fields, std::size_t i, const char* name) {
  if (i >= fields.size()) throw std::invalid_argument(std::string("missing field ") + name);
  return fields[i];
}

// A storage name is a file name in the persistent folder: it must stay there.
void CheckName(std::string_view name) {
  // The length 3 keeps the NUL character in the search set; as a plain C string the literal would
  // end before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    throw std::invalid_argument("'" + std::string(name) + "' is not a storage name");
}

std::string Tf(bool b) { return b ? "True" : "False"; }

}  // namespace

bool HotFixVersion::Add(HotFixFile file) {
  if (index_.count(file.Name)) return false;
  // The index stores the position the file is about to take, not a pointer, so growth of files_
  // cannot break it. The first entry of a name wins.
  index_.emplace(file.Name, files_.size());
  files_.push_back(std::move(file));
  return true;
}

const HotFixFile* HotFixVersion::Find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  // Points into files_, so a later Add may invalidate it.
  return it == index_.end() ? nullptr : &files_[it->second];
}

VersionParseResult ParseHotFixVersion(std::string_view bytes) {
  VersionParseResult out;
  if (bytes.empty()) return out;
  std::size_t line_no = 0;
  std::size_t start = 0;
  try {
    // The bound includes size() itself: "7,True\n" has 7 bytes, so a second, empty line starts at
    // 7 and is skipped. An empty first line is an error.
    while (start <= bytes.size()) {
      std::size_t lf = bytes.find('\n', start);
      std::string_view line =
          bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
      ++line_no;
      if (line_no == 1) {
        auto fields = torvo::SplitFields(line);
        out.version.ResVersion = ParseInt(Field(fields, 0, "ResVersion"));
        out.version.IsResFull = ParseBool(Field(fields, 1, "IsResFull"));
      } else if (!line.empty()) {
        auto fields = torvo::SplitFields(line);
        HotFixFile f;
        f.Name = std::string(Field(fields, 0, "Name"));
        CheckName(f.Name);
        f.MD5 = std::string(Field(fields, 1, "MD5"));
        f.Size = ParseInt(Field(fields, 2, "Size"));
        if (fields.size() > 3) f.Local = ParseBool(fields[3]);
        if (fields.size() > 4) f.IsMaJia = fields[4] == "1";
        // Set before Add, so an entry refused as a duplicate still counts.
        if (f.IsMaJia) out.anyMaJia = true;
        out.version.Add(std::move(f));
      }
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
  } catch (const std::invalid_argument& e) {
    // Entries read before the bad line stay in the result; only the header values are reset.
    out.version.ResVersion = 0;
    out.version.IsResFull = false;
    out.error = "line " + std::to_string(line_no) + ": " + e.what();
  }
  return out;
}

// Gives "a,ab12,10,True,1" with IsMaJia set and four fields without it.
std::string KeptEntryLine(const HotFixFile& f) {
  return f.Name + "," + f.MD5 + "," + std::to_string(f.Size) + "," + Tf(f.Local) + (f.IsMaJia ? ",1" : "") + "\n";
}

// Leaves IsMaJia out even when it is set.
std::string FetchedEntryLine(const HotFixFile& f) {
  return f.Name + "," + f.MD5 + "," + std::to_string(f.Size) + "," + Tf(f.Local) + "\n";
}

// Three fields: on reading back, Local and IsMaJia keep their defaults.
std::string BackgroundEntryLine(const HotFixFile& f) {
  return f.Name + "," + f.MD5 + "," + std::to_string(f.Size) + "\n";
}
