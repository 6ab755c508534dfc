/*
 * Turns one version of a content project into its output files: a manifest, a config bundle, a Lua
 * bundle and the content bundles. BuildVersion takes the version's files and bundle definitions,
 * assigns each content path to at most one bundle, then packs the bundles while collecting the
 * dependencies between them. Dependencies come from the project's declarations and from strings in
 * JSON assets that name another asset. They must all be known before the manifest is closed over
 * indirect ones and written. Doubtful input adds a warning and the build goes on; conflicts and
 * unreadable files throw PackError.
 */
#include "version.h"

#include <rapidjson/reader.h>

#include <deque>
#include <map>
#include <set>

#include "glob.h"
#include "json_tree.h"
#include "model_import.h"
#include "nav_bake.h"
#include "lua_check.h"
#include "torvo/assets/bundle.h"
#include "torvo/files/files.h"
#include "torvo/render/mesh.h"

namespace torvo::pack {
namespace {

// Logical names of the three files that every version has besides its content bundles.
constexpr const char* kManifestName = "streamingassets";
constexpr const char* kConfigBundle = "script/config.bytes";
constexpr const char* kLuaBundle = "script/lua.bytes";

Bytes ReadSource(const std::filesystem::path& path) {
  auto bytes = files::ReadAll(path);
  if (!bytes) throw PackError(path.string() + ": cannot read");
  return std::move(*bytes);
}

// The project's own extension table wins over the defaults, and an extension found in neither is
// packed as text. A dot counts only after the last slash, so "ui.v2/readme" has no extension,
// while "ui/Icon.PNG" gives ".png".
AssetType TypeOf(const Project& project, std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)
                        ? std::string()
                        : AsciiLower(path.substr(dot));
  if (auto it = project.types.find(ext); it != project.types.end()) return it->second;
  static const std::map<std::string, AssetType> kDefaults = {
      {".png", AssetType::kTexture},  {".jpg", AssetType::kTexture},     {".jpeg", AssetType::kTexture},
      {".bmp", AssetType::kTexture},  {".wav", AssetType::kAudio},       {".sprite", AssetType::kSprite},
      {".prefab", AssetType::kTemplate}, {".template", AssetType::kTemplate}, {".torvo", AssetType::kScene},
      {".shader", AssetType::kShader}, {".material", AssetType::kMaterial},   {".mesh", AssetType::kMesh},
      {".anim", AssetType::kAnimationClip}, {".navmesh", AssetType::kNavMesh},
  };
  auto it = kDefaults.find(ext);
  return it == kDefaults.end() ? AssetType::kText : it->second;
}

// Types whose bytes are searched for references to other assets. Text is not among them, so a path
// mentioned in a text file creates no dependency.
bool IsJsonType(AssetType t) {
  return t == AssetType::kSprite || t == AssetType::kTemplate || t == AssetType::kScene ||
         t == AssetType::kMaterial || t == AssetType::kMesh || t == AssetType::kAnimationClip;
}

// The string values of a JSON document (none when it does not parse), read as a stream so that
// no nesting depth costs stack.
struct StringCollector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringCollector> {
  std::vector<std::string> strings;
  bool String(const char* s, rapidjson::SizeType n, bool) {
    strings.emplace_back(s, n);
    return true;
  }
  // Member names are passed over: only values can name an asset. Returning true keeps the reader
  // going.
  bool Key(const char*, rapidjson::SizeType, bool) { return true; }
};
std::vector<std::string> JsonStrings(const Bytes& bytes) {
  // StringStream reads up to a NUL, which Bytes does not supply, hence the copy into a string.
  const std::string text(bytes.begin(), bytes.end());
  rapidjson::StringStream stream(text.c_str());
  StringCollector collector;
  rapidjson::Reader reader;
  // A parse error discards even the strings collected before it, so a malformed asset adds no
  // dependencies here.
  if (reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag>(stream, collector).IsError())
    return {};
  return std::move(collector.strings);
}

// Drops the last extension only, and never cuts inside a folder name: "role/figure.prefab" gives
// "role/figure", "a.lua.bytes" gives "a.lua", and "v1.2/figure" stays as it is.
std::string WithoutExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

bool MatchesAny(const std::vector<std::string>& patterns, std::string_view name) {
  for (const auto& p : patterns)
    if (GlobMatch(p, name)) return true;
  return false;
}

std::string FileLine(const Project& p, int line) { return p.file.string() + ":" + std::to_string(line); }

// Every module of the Lua folder must compile; each one that does not is named with its line.
Bytes ScriptBundle(const std::map<std::string, std::filesystem::path>& files, const std::string& folder,
                   const std::string& asset_prefix, const std::string& key, bool lua, std::size_t* count) {
  // An empty folder name skips the loop and still yields a bundle, with no assets and a count of
  // 0.
  BundleWriter w;
  *count = 0;
  std::vector<std::string> broken;
  if (!folder.empty()) {
    // The slash keeps a sibling folder out: "Lua/" does not match "LuaOld/x.lua".
    const std::string base = folder + "/";
    for (const auto& [rel, source] : files) {
      if (!rel.starts_with(base)) continue;
      std::string module = WithoutExtension(rel.substr(base.size()));
      // A doubled extension must not end up in the asset name: "ui/main.bytes.lua" loses ".lua"
      // above, then the 6 characters of ".bytes" here, and is stored under "ui/main.bytes" after
      // the prefix.
      if (module.ends_with(".bytes")) module.resize(module.size() - 6);
      const Bytes bytes = ReadSource(source);
      // Syntax errors are gathered instead of thrown, so one run reports every broken module.
      // Config files skip the check.
      if (lua)
        if (auto error = LuaSyntaxError(bytes, source.string())) broken.push_back(std::move(*error));
      if (auto added = w.Add(asset_prefix + module + ".bytes", AssetType::kText, bytes, false); !added)
        throw PackError(source.string() + ": " + added.detail());
      ++*count;
    }
  }
  if (!broken.empty()) {
    std::string text = std::to_string(broken.size()) + (broken.size() == 1 ? " Lua module does" : " Lua modules do") +
                       " not compile:";
    for (const auto& line : broken) text += "\n" + line;
    throw PackError(text);
  }
  Bytes out = w.Finish();
  // The key is applied to the finished bundle as a whole, so this has to come after Finish.
  // Content bundles do not go through this step.
  XorWithKey(out, key);
  return out;
}

}  // namespace

// The index must be a valid position in project.versions, since it is not checked, and warnings
// must not be null; messages are appended to what it already holds. A PackError leaves the caller
// with no partial output.
VersionOutput BuildVersion(const Project& project, std::size_t index, std::vector<std::string>* warnings) {
  VersionOutput out;
  out.version = project.versions[index].version;
  const auto files = FilesOf(project, index);
  const auto defs = BundlesOf(project, index);

  // Content paths, each from the one content folder that holds it.
  std::map<std::string, std::pair<std::string, std::filesystem::path>> content;  // path -> (folder, source)
  for (const auto& folder : project.content) {
    const std::string base = folder + "/";
    for (const auto& [rel, source] : files) {
      if (!rel.starts_with(base)) continue;
      // Paths lose their content folder here, so two folders holding the same relative path would
      // become one asset name; emplace detects that.
      auto [it, added] = content.emplace(rel.substr(base.size()), std::pair{folder, source});
      if (!added)
        throw PackError(project.file.string() + ": \"" + it->first + "\" is in both content folders \"" +
                        it->second.first + "\" and \"" + folder + "\"");
    }
  }
  // Assign content files to bundles.
  std::map<std::string, std::vector<std::pair<std::string, std::filesystem::path>>> members;
  std::map<std::string, std::string> owner;  // content path -> bundle
  for (const auto& def : defs) {
    for (const auto& [path, where] : content) {
      if (!MatchesAny(def.patterns, path)) continue;
      if (auto it = owner.find(path); it != owner.end())
        throw PackError(FileLine(project, def.line) + ": \"" + path + "\" is assigned to both \"" + it->second +
                        "\" and \"" + def.name + "\"");
      owner[path] = def.name;
      members[def.name].emplace_back(path, where.second);
    }
  }
  std::size_t unassigned = 0;
  std::string example;
  for (const auto& [path, where] : content) {
    if (owner.contains(path)) continue;
    // The example keeps its content folder so that the user can find the file; the map's order
    // makes it the first by path.
    if (unassigned++ == 0) example = where.first + "/" + path;
  }
  if (unassigned > 0)
    warnings->push_back("version " + std::to_string(out.version) + ": " + std::to_string(unassigned) +
                        " content files belong to no bundle (the first: " + example + ")");
  // Names by which one asset can refer to another.
  std::map<std::string, std::string> referable;
  // Each asset answers to three names: "ui/a.png" is also "Assets/ui/a.png" and "ui/a". Where two
  // files share the extensionless name, the later path in map order takes it, so of "ui/a.png" and
  // "ui/a.prefab" the prefab's bundle is the one recorded.
  for (const auto& [path, bundle] : owner) {
    referable["Assets/" + path] = bundle;
    referable[path] = bundle;
    referable[WithoutExtension(path)] = bundle;
  }

  // Meshes of the project by the names a scene may give them, for baking navigation meshes.
  std::map<std::string, std::filesystem::path> mesh_files;
  for (const auto& [path, where] : content) {
    if (TypeOf(project, path) != AssetType::kMesh) continue;
    // Unlike referable, emplace keeps the first file to claim a name.
    for (const std::string& name : {"Assets/" + path, path, WithoutExtension(path)}) mesh_files.emplace(name, where.second);
  }
  std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes;
  // Decodes a mesh on first use and caches it by source path, so the different names of one file
  // share one object and later scenes reuse it. An unknown name returns null; a file that is found
  // but is no valid mesh throws.
  const MeshSource find_mesh = [&](std::string_view name) -> std::shared_ptr<Mesh> {
    auto file = mesh_files.find(std::string(name));
    if (file == mesh_files.end()) return nullptr;
    if (auto done = meshes.find(file->second.string()); done != meshes.end()) return done->second;
    auto decoded = DecodeAsset(AssetType::kMesh, file->first, ReadSource(file->second));
    if (!decoded) throw PackError(file->second.string() + ": " + decoded.status().detail());
    auto mesh = std::dynamic_pointer_cast<Mesh>(*decoded);
    if (!mesh) throw PackError(file->second.string() + ": not a mesh");
    return meshes[file->second.string()] = mesh;
  };

  std::vector<BundleManifest::Bundle> manifest;
  // Collected ahead of the packing loop, so that a bundle can depend on one defined further down.
  std::set<std::string> present;
  for (const auto& def : defs)
    if (members.contains(def.name)) present.insert(def.name);
  for (const auto& def : defs) {
    auto it = members.find(def.name);
    if (it == members.end()) {
      warnings->push_back(FileLine(project, def.line) + ": bundle \"" + def.name + "\" has no files in version " +
                          std::to_string(out.version) + "; left out");
      continue;
    }
    BundleWriter w;
    w.set_scene(def.name.ends_with(".torvo"));
    BundleManifest::Bundle entry{def.name, {}, {}};
    // Keeps the direct list free of duplicates and of the bundle itself, in order of first
    // mention: declared dependencies, then those found in assets.
    auto depend = [&](const std::string& name) {
      if (name == def.name) return;
      for (const auto& d : entry.direct)
        if (d == name) return;
      entry.direct.push_back(name);
    };
    for (const auto& d : def.dependencies) {
      // A bundle without files is left out of the manifest, so a dependency on it is dropped too;
      // the manifest then names no bundle it does not contain.
      if (present.contains(d)) {
        depend(d);
      } else {
        warnings->push_back(FileLine(project, def.line) + ": dependency \"" + d + "\" of \"" + def.name +
                            "\" has no files in version " + std::to_string(out.version) + "; dropped");
      }
    }
    for (const auto& [path, source] : it->second) {
      // An extension the project maps to a type itself is packed as that type instead of being
      // imported.
      if (IsModelFile(path) && !project.types.contains(AsciiLower(std::filesystem::path(path).extension().string()))) {
        // A model becomes its assets beside it: "role/figure.gltf" -> "role/figure.prefab", "role/figure/...".
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        ImportedModel model = ImportModel(source, folder);
        for (auto& warning : model.warnings) warnings->push_back(std::move(warning));
        for (const auto& a : model.assets) {
          // Imported assets are searched for references just as source files are, since a model's
          // parts may use assets of other bundles.
          if (IsJsonType(a.type))
            for (const auto& s : JsonStrings(Bytes(a.bytes.begin(), a.bytes.end())))
              if (auto ref = referable.find(s); ref != referable.end()) depend(ref->second);
          if (auto added = w.Add("Assets/" + folder + a.path, a.type, a.bytes, def.lz4); !added)
            throw PackError(source.string() + ": " + added.detail());
        }
        continue;
      }
      Bytes bytes = ReadSource(source);
      const AssetType type = TypeOf(project, path);
      if (IsJsonType(type)) {
        for (const auto& s : JsonStrings(bytes))
          if (auto ref = referable.find(s); ref != referable.end()) depend(ref->second);
      }
      if (type == AssetType::kScene) {
        // Baking may replace the scene's bytes, so it has to run before the scene is added below.
        // The navigation mesh goes into the same bundle, so it needs no dependency entry.
        if (auto baked = BakeSceneNavigation(path, source.string(), bytes, find_mesh)) {
          bytes = std::move(baked->scene);
          if (auto added = w.Add(baked->nav_name, AssetType::kNavMesh, baked->nav_mesh, def.lz4); !added)
            throw PackError(source.string() + ": " + added.detail());
          out.notes.push_back("baked the navigation mesh of " + path + ": " + std::to_string(baked->polygons) +
                              " polygons, " + std::to_string(baked->nav_mesh.size()) + " bytes -> " + baked->nav_name);
        }
      }
      if (auto added = w.Add("Assets/" + path, type, bytes, def.lz4); !added)
        throw PackError(source.string() + ": " + added.detail());
    }
    ResourceFile f;
    f.logical = def.name;
    f.assets = w.size();
    f.bytes = w.Finish();
    out.files.push_back(std::move(f));
    manifest.push_back(std::move(entry));
  }
  // Every dependency, breadth first, each once, the bundle itself left out.
  for (auto& b : manifest) {
    // Starting with the bundle's own name in seen leaves it out of its list and lets cycles end.
    // With A needing B and C, and B needing C and A, the queue for A runs B, C, C, A and the
    // result is B, C.
    std::set<std::string> seen{b.name};
    std::deque<std::string> queue(b.direct.begin(), b.direct.end());
    while (!queue.empty()) {
      std::string next = queue.front();
      queue.pop_front();
      if (!seen.insert(next).second) continue;
      b.all.push_back(next);
      for (const auto& m : manifest)
        if (m.name == next) queue.insert(queue.end(), m.direct.begin(), m.direct.end());
    }
  }

  const std::string key = project.settings.GetString("config", "BundleKey");
  ResourceFile lua{kLuaBundle, {}, 0, ResourceFile::Kind::kScript};
  lua.bytes = ScriptBundle(files, project.lua, "Assets/Script/Lua/", key, true, &lua.assets);
  ResourceFile config{kConfigBundle, {}, 0, ResourceFile::Kind::kScript};
  config.bytes = ScriptBundle(files, project.config, "Assets/Script/Config/", key, false, &config.assets);
  bool has_launch = false;
  // Matches Launch directly inside the Lua folder, with exact case. Its absence is only a warning.
  for (const auto& [rel, source] : files)
    has_launch = has_launch || (!project.lua.empty() && WithoutExtension(rel) == project.lua + "/Launch");
  if (!has_launch)
    warnings->push_back("version " + std::to_string(out.version) + ": no Lua module \"Launch\" (the entry module)");

  BundleWriter mw;
  // The manifest describes the content bundles alone; the config and Lua bundles are not listed in
  // it.
  BundleManifest m("AssetBundleManifest", std::move(manifest));
  if (auto added = mw.Add("AssetBundleManifest", AssetType::kManifest, m.ToJson()); !added) throw PackError(added.detail());
  ResourceFile mf{kManifestName, mw.Finish(), 1, ResourceFile::Kind::kManifest};

  // Puts the manifest first, then config and Lua, then the content bundles in definition order. It
  // is built in a second list because the content bundles were finished first.
  std::vector<ResourceFile> ordered;
  ordered.push_back(std::move(mf));
  ordered.push_back(std::move(config));
  ordered.push_back(std::move(lua));
  for (auto& f : out.files) ordered.push_back(std::move(f));
  out.files = std::move(ordered);
  return out;
}

}  // namespace torvo::pack
