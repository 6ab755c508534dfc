#include "lua_api_doc.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace torvo::testing {
namespace {

namespace fs = std::filesystem;

struct Header {
  fs::path path;
  std::vector<std::string> lines;
};

// Every public header of the engine and the shell, in a fixed order.
std::vector<Header> ReadHeaders(const fs::path& source) {
  std::vector<fs::path> paths;
  for (const char* root : {"engine", "shell"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(source / root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() == ".h" && p.string().find("/include/") != std::string::npos) paths.push_back(p);
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Header> headers;
  for (const auto& p : paths) {
    Header h{p, {}};
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) h.lines.push_back(line);
    headers.push_back(std::move(h));
  }
  return headers;
}

std::string Trim(std::string s) {
  const auto a = s.find_first_not_of(" \t");
  const auto b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The first sentence of a comment block, its lines joined.
std::string FirstSentence(const std::vector<std::string>& block) {
  std::string text;
  for (const auto& line : block) text += (text.empty() ? "" : " ") + line;
  for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1))
    if (at > 2) return text.substr(0, at + 1);
  return text;
}

// The `prefix` comment lines right above line `i`.
std::vector<std::string> CommentAbove(const Header& h, std::size_t i, const std::string& prefix) {
  std::vector<std::string> block;
  while (i > 0) {
    const std::string line = Trim(h.lines[i - 1]);
    if (!line.starts_with(prefix)) break;
    block.insert(block.begin(), Trim(line.substr(prefix.size())));
    --i;
  }
  return block;
}

// "activeSelf" -> "active_self": the engine's C++ spelling of a script name.
std::string Snake(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (std::isupper(static_cast<unsigned char>(c)) && i > 0) out += '_';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

class Contracts {
 public:
  explicit Contracts(const fs::path& source) : headers_(ReadHeaders(source)) {}

  // The header declaring class `name`, and the line of the declaration (looked up once).
  std::pair<const Header*, std::size_t> ClassOf(const std::string& name) const {
    if (auto it = classes_.find(name); it != classes_.end()) return it->second;
    const std::regex decl("^\\s*(class|struct) " + name + "( final)?\\s*(:|\\{)");
    std::pair<const Header*, std::size_t> found{nullptr, 0};
    for (const auto& h : headers_) {
      for (std::size_t i = 0; i < h.lines.size() && !found.first; ++i)
        if (h.lines[i].find(name) != std::string::npos && std::regex_search(h.lines[i], decl)) found = {&h, i};
      if (found.first) break;
    }
    return classes_[name] = found;
  }

  std::string OfClass(const std::string& name) const {
    auto [h, line] = ClassOf(name);
    if (!h) return "";
    // The class's own comment, or else the header's opening comment.
    if (auto block = CommentAbove(*h, line, "///"); !block.empty()) return FirstSentence(block);
    std::vector<std::string> top;
    for (const auto& l : h->lines) {
      if (l.starts_with("#pragma")) continue;
      if (!l.starts_with("//")) break;
      top.push_back(Trim(l.substr(2)));
    }
    return FirstSentence(top);
  }

  std::string OfMember(const std::string& klass, const std::string& member) const {
    auto [h, line] = ClassOf(klass);
    if (!h) return "";
    std::set<std::string> names{member, Snake(member), "set_" + Snake(member)};
    for (std::size_t i = line + 1; i < h->lines.size(); ++i) {
      if (h->lines[i].starts_with("};")) break;
      for (const auto& n : names) {
        if (h->lines[i].find(n) == std::string::npos) continue;
        const std::regex use("\\b" + n + "\\b\\s*[(;={]");
        if (!std::regex_search(h->lines[i], use)) continue;
        if (auto block = CommentAbove(*h, i, "///"); !block.empty()) return FirstSentence(block);
      }
    }
    return "";
  }

 private:
  std::vector<Header> headers_;
  mutable std::map<std::string, std::pair<const Header*, std::size_t>> classes_;
};

std::string Short(const std::string& path) { return path.substr(path.rfind('.') + 1); }

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::string Cell(std::string text) {
  for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
  return text;
}

}  // namespace

LuaApiDocs DescribeLuaApi(lua::State& lua, const std::filesystem::path& source) {
  const Contracts contracts(source);
  std::ostringstream md, ann;
  md << "# The scripts' API\n\n"
     << "Everything the shell binds under the global `Native`, as a VM of the player has it. Generated\n"
     << "by `scripts/gen-lua-api` from the bindings, with the first sentence of each member's contract\n"
     << "in its C++ header; a test checks that it is current. `docs/lua-api.d.lua` is the same for a Lua\n"
     << "language server. Component types also answer `GetComponent(\"Name\")` and `AddComponent(\"Name\")`.\n";
  ann << "---@meta\n-- Generated by scripts/gen-lua-api from the bindings; do not edit.\n\nNative = {}\n";
  std::set<std::string> tables{"Native"};
  for (const std::string& path : lua::BoundClasses(lua)) {
    const lua::ClassMembers m = lua::MembersOf(lua, path);
    if (!m.found) continue;
    const std::string name = Short(path);
    md << "\n## Native." << path;
    if (!m.bases.empty()) md << " (from " << m.bases.front() << ")";
    md << "\n\n";
    if (const std::string about = contracts.OfClass(name); !about.empty()) md << about << "\n\n";
    md << "| member | kind | contract |\n|---|---|---|\n";
    // Namespaces as tables, each once, before the first class in them.
    std::string prefix = "Native";
    for (std::size_t at = 0, dot; (dot = path.find('.', at)) != std::string::npos; at = dot + 1) {
      prefix += "." + path.substr(at, dot - at);
      if (tables.insert(prefix).second) ann << prefix << " = {}\n";
    }
    const std::string lua_name = "Native." + path;
    ann << "\n---@class " << lua_name;
    if (!m.bases.empty()) ann << " : Native." << m.bases.front();
    ann << "\n";
    const auto row = [&](const std::string& member, const char* kind) {
      md << "| `" << member << "` | " << kind << " | " << Cell(contracts.OfMember(name, member)) << " |\n";
    };
    for (const auto& p : Sorted(m.readable)) {
      const bool writable = Has(m.writable, p);
      row(p, writable ? "property" : "property, read only");
      ann << "---@field " << p << " any" << (writable ? "" : " read only") << "\n";
    }
    for (const auto& p : Sorted(m.writable))
      if (!Has(m.readable, p)) {
        row(p, "property, write only");
        ann << "---@field " << p << " any write only\n";
      }
    ann << lua_name << " = {}\n";
    for (const auto& op : Sorted(m.operations)) {
      row(op, "operation");
      if (const std::string c = contracts.OfMember(name, op); !c.empty()) ann << "---" << c << "\n";
      ann << "function " << lua_name << ":" << op << "(...) end\n";
    }
    for (const auto& s : Sorted(m.statics)) {
      const bool field = Has(m.writable_statics, s);
      row(s, field ? "static property" : "static");
      if (const std::string c = contracts.OfMember(name, s); !c.empty()) ann << "---" << c << "\n";
      ann << "function " << lua_name << "." << s << "(...) end\n";
    }
  }
  return {md.str(), ann.str()};
}

}  // namespace torvo::testing
