/*
 * Turns the project's JSON into a checked Project, then answers what a given version of it
 * contains. LoadProject parses the text into nodes that remember their line, and Reader converts
 * them, throwing PackError with file and line at the first fault. Defaults go into the package
 * settings before the project's values, and derived values last, so that order matters. The
 * version queries start from the base content and bundles and apply the later versions in turn up
 * to the index asked for; LoadProject itself uses one of them to check dependencies, once the
 * versions are filled in.
 */
#include "project.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "glob.h"
#include "json_tree.h"
#include "torvo/core/layers.h"
#include "torvo/files/files.h"

namespace torvo::pack {
namespace {

using Kind = JsonNode::Kind;

// Build settings the player reads, with the shipped build's values.
struct BuildSetting {
  // The key in the "build" section. LoadProject matches the project's keys against it and reads
  // `kind` to check their values.
  const char* name;
  Kind kind;
  // Stored for every entry before the project's "build" section is read, so a setting the project
  // leaves out still reaches the package.
  PackageSettings::Value fallback;
};
const BuildSetting kBuildSettings[] = {
    {"ChannelStatus", Kind::kNumber, 5.0},     {"ClientVersion", Kind::kNumber, 3.0},
    {"ResVersion", Kind::kNumber, 1000009.0},  {"Flags", Kind::kNumber, 1.0},
    {"HotFixPlayAndDown", Kind::kBool, true},  {"IsHotFix", Kind::kBool, true},
    {"IsAssetBundle", Kind::kBool, true},      {"IsScriptBundle", Kind::kBool, true},
    {"IsLog", Kind::kBool, false},             {"IsGM", Kind::kBool, false},
    {"IsFps", Kind::kBool, false},             {"IsHotfixNow", Kind::kBool, false},
    {"isUserAgreement", Kind::kBool, false},   {"SdkDir", Kind::kString, std::string("TorvoSdk")},
    {"KeyMaJia", Kind::kString, std::string()},
};

// Converts JSON nodes to C++ values for one project file. It holds nothing but the file name for
// messages; `what` is the wording that names the value in a message. Methods either return a
// usable value or throw through Fail, so callers need no error checks.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // Being noreturn lets callers use the value they have just tested, such as a pointer from Get,
  // without another branch.
  [[noreturn]] void Fail(const JsonNode& at, const std::string& message) const {
    throw PackError(file_ + ":" + std::to_string(at.line) + ": " + message);
  }
  void Expect(const JsonNode& n, Kind kind, const std::string& what) const {
    if (n.kind != kind)
      Fail(n, what + " must be " + std::string(JsonNode::KindName(kind)) + ", not " +
                  std::string(JsonNode::KindName(n.kind)));
  }
  std::string String(const JsonNode& n, const std::string& what) const {
    Expect(n, Kind::kString, what);
    return n.text;
  }
  std::vector<std::string> Strings(const JsonNode& n, const std::string& what) const {
    if (n.is_string()) return {n.text};
    Expect(n, Kind::kArray, what);
    std::vector<std::string> out;
    for (const auto& item : n.items) out.push_back(String(item, "each entry of " + what));
    return out;
  }
  std::string Folder(const JsonNode& n, const std::string& what) const {
    // Trailing slashes go first, so "art//" becomes "art", and "/" becomes empty and is refused
    // below. Callers rely on there being none at the end, since they append "/" themselves.
    std::string f = String(n, what);
    while (f.ends_with('/')) f.pop_back();
    if (f.empty() || f.starts_with('/') || f == ".." || f.starts_with("../") || f.find("/../") != std::string::npos)
      Fail(n, what + " must be a folder inside the project folder");
    return f;
  }
  void OnlyKeys(const JsonNode& object, std::initializer_list<std::string_view> keys, const std::string& what) const {
    // Stops at the first key not listed, so a misspelt key is an error instead of being silently
    // ignored.
    for (const auto& [k, v] : object.members) {
      bool known = false;
      for (auto key : keys) known = known || key == k;
      if (!known) Fail(v, "unknown key \"" + k + "\" in " + what);
    }
  }
  int Int(const JsonNode& n, const std::string& what) const {
    // The range is tested on the wider parsed integer before the cast, so 2147483648 is refused
    // and not wrapped. `integral` turns away numbers such as 1.5.
    if (n.kind != Kind::kNumber || !n.integral || n.integer < INT32_MIN || n.integer > INT32_MAX)
      Fail(n, what + " must be a 32-bit integer");
    return static_cast<int>(n.integer);
  }

  // Gives the form PackageSettings stores. Null and objects are refused, also as array entries,
  // because each entry passes through this same method.
  PackageSettings::Value Value(const JsonNode& n, const std::string& what) const {
    switch (n.kind) {
      case Kind::kBool: return n.boolean;
      case Kind::kNumber: return n.number;
      case Kind::kString: return n.text;
      case Kind::kArray: {
        std::vector<PackageSettings::Scalar> list;
        for (const auto& item : n.items) {
          auto v = Value(item, "each entry of " + what);
          // An entry that is itself an array has already been converted by the recursive call; it
          // is refused here because a list holds scalars only.
          if (std::holds_alternative<std::vector<PackageSettings::Scalar>>(v)) Fail(item, what + " cannot nest arrays");
          std::visit(
              [&](auto&& s) {
                // The visitor must compile for the list alternative too, though the check above
                // keeps it from being reached. `if constexpr` drops the append for it.
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::vector<PackageSettings::Scalar>>)
                  list.emplace_back(s);
              },
              v);
        }
        return list;
      }
      default: Fail(n, what + " must be a string, number, boolean or array of those");
    }
  }

  // Reads the top-level "bundles" and also those of a version. Names must be unique within one
  // list only: a version's list may repeat an earlier name, which is how BundlesOf replaces a
  // bundle.
  std::vector<BundleDef> Bundles(const JsonNode& n) const {
    Expect(n, Kind::kArray, "\"bundles\"");
    std::vector<BundleDef> out;
    std::set<std::string> names;
    for (const auto& b : n.items) {
      Expect(b, Kind::kObject, "each bundle");
      OnlyKeys(b, {"name", "files", "folder", "dependencies", "lz4"}, "a bundle");
      BundleDef def;
      // Kept for LoadProject, which checks dependencies after the JSON nodes have been converted
      // and reports this line.
      def.line = b.line;
      const JsonNode* name = b.Get("name");
      if (!name) Fail(b, "a bundle needs a \"name\"");
      def.name = String(*name, "a bundle's \"name\"");
      if (def.name.empty() || def.name.starts_with('/') || def.name.ends_with('/'))
        Fail(*name, "bad bundle name \"" + def.name + "\"");
      for (char c : def.name)
        if (c >= 'A' && c <= 'Z') Fail(*name, "bundle name \"" + def.name + "\" must be lower case");
      if (def.name == "streamingassets" || def.name.starts_with("script/") || def.name.starts_with("cs"))
        Fail(*name, "bundle name \"" + def.name + "\" is reserved (manifest, script bundles, built-in resources)");
      if (!names.insert(def.name).second) Fail(*name, "bundle \"" + def.name + "\" is defined twice");
      if (const JsonNode* f = b.Get("files")) def.patterns = Strings(*f, "\"files\"");
      if (const JsonNode* f = b.Get("folder")) def.patterns.push_back(Folder(*f, "\"folder\"") + "/**");
      // This also catches an empty "files" array with no "folder", since it leaves no pattern.
      if (def.patterns.empty()) Fail(b, "bundle \"" + def.name + "\" names no \"files\" or \"folder\"");
      if (const JsonNode* d = b.Get("dependencies")) def.dependencies = Strings(*d, "\"dependencies\"");
      if (const JsonNode* z = b.Get("lz4")) {
        Expect(*z, Kind::kBool, "\"lz4\"");
        def.lz4 = z->boolean;
      }
      out.push_back(std::move(def));
    }
    return out;
  }

 private:
  std::string file_;
};

// Checks the shape of the config keys it knows and stores nothing; LoadProject copies the whole
// section afterwards. Other keys are not refused here, so they reach the package as they are.
void CheckConfig(const Reader& r, const JsonNode& config) {
  auto length = [&](const char* key, std::size_t n, bool required) {
    // An absent key is an error only when required; one that is present must have the exact length
    // in either case.
    const JsonNode* v = config.Get(key);
    if (!v) {
      if (required) r.Fail(config, std::string("\"config\" needs \"") + key + "\"");
      return;
    }
    const std::string s = r.String(*v, std::string("\"") + key + "\"");
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c >= 0x20 && c < 0x7f;
    // The size counts bytes, which equals characters only for ASCII, so a string with accented
    // letters can be reported with a larger count than the eye sees.
    if (s.size() != n || !ascii)
      r.Fail(*v, std::string("\"") + key + "\" must be " + std::to_string(n) + " printable ASCII characters, not " +
                     std::to_string(s.size()));
  };
  length("BundleKey", 33, true);
  length("AuthCodePrefix", 11, false);
  if (const JsonNode* t = config.Get("XorTable")) {
    r.Expect(*t, Kind::kArray, "\"XorTable\"");
    if (t->items.size() != 255) r.Fail(*t, "\"XorTable\" must have 255 entries, not " + std::to_string(t->items.size()));
    for (const auto& item : t->items)
      if (item.kind != Kind::kNumber || !item.integral || item.integer < 0 || item.integer > 255)
        r.Fail(item, "\"XorTable\" entries must be integers 0 to 255");
  }
  if (const JsonNode* u = config.Get("ChannelUrls")) {
    r.Expect(*u, Kind::kArray, "\"ChannelUrls\"");
    // One address per row of channels that share it: 1/6/9/16, 2, 3, 5, 8, 10/11, 14, 15, 17.
    if (u->items.size() != 9)
      r.Fail(*u, "\"ChannelUrls\" must have 9 entries (channel rows 1/6/9/16, 2, 3, 5, 8, 10/11, 14, 15, 17)");
    for (const auto& item : u->items) {
      const std::string url = r.String(item, "each entry of \"ChannelUrls\"");
      if (url.ends_with('/')) r.Fail(item, "channel base addresses end without \"/\"");
    }
  }
}

}  // namespace

namespace {

// "layers": {"names": {"8": "Role", ...}, "ignoreCollisions": [["Role", "UI"], ...]}.
void ReadLayers(const Reader& r, const JsonNode& n, Layers* layers) {
  r.Expect(n, Kind::kObject, "\"layers\"");
  r.OnlyKeys(n, {"names", "ignoreCollisions"}, "\"layers\"");
  // Names are read before the pairs below, so "ignoreCollisions" can use the names this same
  // section defines.
  if (const JsonNode* names = n.Get("names")) {
    r.Expect(*names, Kind::kObject, "\"layers.names\"");
    for (const auto& [key, v] : names->members) {
      int layer = -1;
      const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), layer);
      // The whole key must be consumed: "8x" stops at the "x" and is refused, an empty key gives
      // an error code, and "-1" parses but falls below the range.
      if (ec != std::errc() || end != key.data() + key.size() || layer < 0 || layer >= Layers::kCount)
        r.Fail(v, "layer \"" + key + "\" must be a number 0 to 31");
      const std::string name = r.String(v, "the name of layer " + key);
      if (name.empty()) r.Fail(v, "the name of layer " + key + " is empty");
      // Compares with the table as filled so far. Giving a layer the name it already has passes,
      // as `other` is then the layer itself.
      if (const int other = layers->NameToLayer(name); other >= 0 && other != layer)
        r.Fail(v, "layer name \"" + name + "\" is used by layer " + std::to_string(other) + " too");
      layers->SetName(layer, name);
    }
  }
  if (const JsonNode* pairs = n.Get("ignoreCollisions")) {
    r.Expect(*pairs, Kind::kArray, "\"layers.ignoreCollisions\"");
    for (const auto& pair : pairs->items) {
      if (!pair.is_array() || pair.items.size() != 2) r.Fail(pair, "each entry of \"ignoreCollisions\" must be two layers");
      int ends[2];
      for (int i = 0; i < 2; ++i) {
        const JsonNode& end = pair.items[static_cast<std::size_t>(i)];
        // Each end may be a name or a number. An unknown name gives a negative number, so the one
        // range check below covers both, with a message for each.
        ends[i] = end.is_string() ? layers->NameToLayer(end.text) : r.Int(end, "a layer number");
        if (ends[i] < 0 || ends[i] >= Layers::kCount)
          r.Fail(end, end.is_string() ? "no layer is named \"" + end.text + "\"" : "a layer number must be 0 to 31");
      }
      layers->SetCollide(ends[0], ends[1], false);
    }
  }
}

}  // namespace

// Reads the sections in an order the later steps depend on: "alternate" before "build", because
// its key becomes a build setting; "build" before "versions", which compares and replaces
// ResVersion; and the dependency check after both bundles and versions. Problems throw PackError;
// only an unknown build setting is let through with a warning.
Project LoadProject(const std::filesystem::path& file) {
  Project p;
  p.file = file;
  // A bare file name has an empty parent path; "." stands in for it, so that paths are joined to
  // the current folder.
  p.dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const std::string name = file.string();
  auto text = files::ReadText(file);
  if (!text) throw PackError(name + ": cannot read the project file");
  const JsonNode root = ParseJsonWithLines(*text, name);
  Reader r(name);
  r.Expect(root, Kind::kObject, "the project");
  r.OnlyKeys(root,
             {"content", "scripts", "builtin", "resources", "bundles", "types", "local", "alternate", "build", "config",
              "layers", "versions"},
             "the project");

  if (const JsonNode* n = root.Get("content")) {
    if (n->is_array()) {
      for (const auto& item : n->items) p.content.push_back(r.Folder(item, "each entry of \"content\""));
    } else {
      p.content.push_back(r.Folder(*n, "\"content\""));
    }
    // A missing folder is reported at the line of "content" itself, not of the entry, because only
    // the converted names are left here.
    for (const auto& folder : p.content)
      if (!files::IsDirectory(p.dir / folder)) r.Fail(*n, "\"content\" folder \"" + folder + "\" does not exist");
  }
  if (const JsonNode* n = root.Get("scripts")) {
    r.Expect(*n, Kind::kObject, "\"scripts\"");
    r.OnlyKeys(*n, {"lua", "config"}, "\"scripts\"");
    if (const JsonNode* m = n->Get("lua")) p.lua = r.Folder(*m, "\"scripts.lua\"");
    if (const JsonNode* m = n->Get("config")) p.config = r.Folder(*m, "\"scripts.config\"");
  }
  if (const JsonNode* n = root.Get("builtin")) p.builtin = r.Folder(*n, "\"builtin\"");
  if (const JsonNode* n = root.Get("resources")) p.resources = r.Folder(*n, "\"resources\"");
  if (const JsonNode* n = root.Get("bundles")) p.bundles = r.Bundles(*n);
  if (const JsonNode* n = root.Get("types")) {
    r.Expect(*n, Kind::kObject, "\"types\"");
    for (const auto& [ext, v] : n->members) {
      AssetType type;
      // String has already proved `v` to be a string, so `v.text` in the message is the name that
      // was not recognised.
      if (!ParseAssetType(r.String(v, "a type"), &type)) r.Fail(v, "unknown asset type \"" + v.text + "\"");
      if (!ext.starts_with('.')) r.Fail(v, "type keys are extensions such as \".sprite\"");
      p.types[ext] = type;
    }
  }
  if (const JsonNode* n = root.Get("local")) p.local = r.Strings(*n, "\"local\"");
  if (const JsonNode* n = root.Get("alternate")) {
    r.Expect(*n, Kind::kObject, "\"alternate\"");
    r.OnlyKeys(*n, {"key", "files"}, "\"alternate\"");
    if (const JsonNode* k = n->Get("key")) p.alternate_key = r.String(*k, "\"alternate.key\"");
    if (const JsonNode* f = n->Get("files")) p.alternate_files = r.Strings(*f, "\"alternate.files\"");
    for (unsigned char c : p.alternate_key)
      if (c < 0x21 || c > 0x7e || c == '/' || c == '\\')
        r.Fail(*n, "\"alternate.key\" must be printable ASCII without spaces or slashes");
  }

  const JsonNode* build = root.Get("build");
  // Fallbacks first, the project's values over them, and then KeyMaJia and ResVersion set from
  // their own sources further down.
  for (const auto& s : kBuildSettings) p.settings.Set("build", s.name, s.fallback);
  if (build) {
    r.Expect(*build, Kind::kObject, "\"build\"");
    for (const auto& [key, v] : build->members) {
      // Stays null for a key outside the table. Such a key has no kind to check against, but Value
      // below still refuses null and objects.
      const BuildSetting* known = nullptr;
      for (const auto& s : kBuildSettings)
        if (key == s.name) known = &s;
      if (!known) {
        p.warnings.push_back(name + ":" + std::to_string(v.line) + ": unknown build setting \"" + key + "\" (kept)");
      } else if (known->kind != v.kind || (v.kind == Kind::kNumber && !v.integral)) {
        r.Fail(v, "build setting \"" + key + "\" must be " +
                      (known->kind == Kind::kNumber ? std::string("an integer")
                                                    : std::string(JsonNode::KindName(known->kind))));
      }
      // The value would be overwritten by "alternate.key" after this loop, so setting it here is
      // an error and not a silent loss.
      if (key == "KeyMaJia") r.Fail(v, "set the alternate-package key with \"alternate.key\"");
      p.settings.Set("build", key, r.Value(v, "build setting \"" + key + "\""));
    }
  }
  p.settings.Set("build", "KeyMaJia", p.alternate_key);

  const JsonNode* config = root.Get("config");
  if (!config) r.Fail(root, "the project needs a \"config\" section (the bundle key at least)");
  r.Expect(*config, Kind::kObject, "\"config\"");
  CheckConfig(r, *config);
  // Copied only after CheckConfig has passed, so the lengths and ranges checked there hold for
  // what is stored.
  for (const auto& [key, v] : config->members) p.settings.Set("config", key, r.Value(v, "\"" + key + "\""));

  // Every package carries the layer table, the project's or the default one.
  Layers layers;
  if (const JsonNode* n = root.Get("layers")) ReadLayers(r, *n, &layers);
  layers.Store(p.settings);

  if (const JsonNode* n = root.Get("versions")) {
    r.Expect(*n, Kind::kArray, "\"versions\"");
    if (n->items.empty()) r.Fail(*n, "\"versions\" is empty");
    for (const auto& v : n->items) {
      r.Expect(v, Kind::kObject, "each version");
      r.OnlyKeys(v, {"version", "overlay", "remove", "bundles", "local"}, "a version");
      VersionDef def;
      def.line = v.line;
      const JsonNode* num = v.Get("version");
      if (!num) r.Fail(v, "a version needs \"version\"");
      def.version = r.Int(*num, "\"version\"");
      // Equal numbers are refused as well as falling ones: after 5, the next must be 6 or more.
      if (!p.versions.empty() && def.version <= p.versions.back().version)
        r.Fail(*num, "versions must be listed in rising order");
      if (const JsonNode* o = v.Get("overlay")) {
        def.overlay = r.Folder(*o, "\"overlay\"");
        if (!files::IsDirectory(p.dir / def.overlay)) r.Fail(*o, "overlay folder \"" + def.overlay + "\" does not exist");
      }
      if (const JsonNode* rm = v.Get("remove")) def.remove = r.Strings(*rm, "\"remove\"");
      if (const JsonNode* b = v.Get("bundles")) def.bundles = r.Bundles(*b);
      if (const JsonNode* l = v.Get("local")) def.local = r.Strings(*l, "\"local\"");
      p.versions.push_back(std::move(def));
    }
    // Only a ResVersion written in the project can conflict. With the fallback in place the first
    // version simply takes over: versions starting at 1000010 give a ResVersion of 1000010.
    if (build && build->Get("ResVersion") && p.settings.GetInt("build", "ResVersion") != p.versions.front().version)
      r.Fail(*build->Get("ResVersion"), "build setting \"ResVersion\" differs from the first (built-in) version");
  } else {
    // Without "versions" there is still one entry, numbered by ResVersion, so code below may use
    // `versions.front()` and index 0 freely.
    VersionDef def;
    def.version = static_cast<int>(p.settings.GetInt("build", "ResVersion"));
    p.versions.push_back(def);
  }
  p.settings.Set("build", "ResVersion", static_cast<double>(p.versions.front().version));

  // Declared dependencies must name bundles of the same version.
  for (std::size_t v = 0; v < p.versions.size(); ++v) {
    // Checked for each version, because later ones can add or redefine bundles. A bundle first
    // defined in version 2 cannot be a dependency in version 1, even if the final set has it.
    const auto bundles = BundlesOf(p, v);
    for (const auto& b : bundles)
      for (const auto& d : b.dependencies) {
        const bool known = std::any_of(bundles.begin(), bundles.end(), [&](const BundleDef& o) { return o.name == d; });
        if (!known || d == b.name)
          throw PackError(name + ":" + std::to_string(b.line) + ": bundle \"" + b.name + "\" depends on " +
                          (d == b.name ? std::string("itself") : "unknown bundle \"" + d + "\""));
      }
  }

  // The part before the dot is the top-level key, "scripts" for "scripts.lua", and gives the line
  // to report. A non-empty folder can only have come from that key, so Get finds it.
  for (const auto& [what, folder] : {std::pair{"scripts.lua", p.lua},
                                     {"scripts.config", p.config}, {"builtin", p.builtin},
                                     {"resources", p.resources}})
    if (!folder.empty() && !files::IsDirectory(p.dir / folder))
      r.Fail(*root.Get(std::string_view(what).substr(0, std::string_view(what).find('.'))),
             std::string("\"") + what + "\" folder \"" + folder + "\" does not exist");
  return p;
}

// Maps each content path to the file on disk that supplies it. Base keys keep their folder, so
// "art" holding "hero.png" gives "art/hero.png"; folders that overlap yield the same key and file,
// and so no duplicates.
std::map<std::string, std::filesystem::path> FilesOf(const Project& project, std::size_t version_index) {
  std::map<std::string, std::filesystem::path> files;
  std::vector<std::string> folders = project.content;
  for (const auto& f : {project.lua, project.config, project.builtin, project.resources}) folders.push_back(f);
  for (const auto& folder : folders) {
    // An unset folder is empty, and joining it would list the whole project folder.
    if (folder.empty()) continue;
    for (const auto& rel : files::ListFilesRecursive(project.dir / folder))
      files[folder + "/" + rel] = project.dir / folder / rel;
  }
  for (std::size_t v = 1; v <= version_index && v < project.versions.size(); ++v) {
    const auto& def = project.versions[v];
    std::erase_if(files, [&](const auto& entry) {
      for (const auto& pattern : def.remove)
        if (GlobMatch(pattern, entry.first)) return true;
      return false;
    });
    if (!def.overlay.empty())
      for (const auto& rel : files::ListFilesRecursive(project.dir / def.overlay))
        files[rel] = project.dir / def.overlay / rel;
  }
  return files;
}

// Applies versions 1 up to the index over the project's own list. A version without "bundles"
// changes nothing, and one with it can replace or add bundles but not drop them.
std::vector<BundleDef> BundlesOf(const Project& project, std::size_t version_index) {
  std::vector<BundleDef> out = project.bundles;
  for (std::size_t v = 1; v <= version_index && v < project.versions.size(); ++v) {
    if (!project.versions[v].bundles) continue;
    for (const auto& def : *project.versions[v].bundles) {
      auto it = std::find_if(out.begin(), out.end(), [&](const BundleDef& b) { return b.name == def.name; });
      // The whole definition is replaced, not merged: patterns, dependencies and lz4 all come from
      // the new one. It keeps the old position in the list.
      if (it != out.end()) {
        *it = def;
      } else {
        out.push_back(def);
      }
    }
  }
  return out;
}

// The last version up to the index that sets "local" replaces the list whole, even with an empty
// one; nothing is added together. The reference points into `project`, so it must not outlive it.
const std::vector<std::string>& LocalOf(const Project& project, std::size_t version_index) {
  const std::vector<std::string>* out = &project.local;
  for (std::size_t v = 1; v <= version_index && v < project.versions.size(); ++v)
    if (project.versions[v].local) out = &*project.versions[v].local;
  return *out;
}

}  // namespace torvo::pack
