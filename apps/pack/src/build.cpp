/*
 * Builds the resource versions in memory, then writes them out twice: the first version as the
 * player's built-in folder, and all versions as the resource server's folder. Signing comes first
 * because it changes the package settings; next come the comparison with the previous output and
 * the checks on the output paths, and only then are the old folders removed. A fault in the
 * earlier steps therefore leaves the last build in place. Built-in files may be renamed and
 * scrambled with the alternate-package key, while server files are stored plain under a name that
 * ends in their MD5.
 */
#include "build.h"

#include <map>
#include <ostream>
#include <set>

#include "crypto.h"
#include "glob.h"
#include "json_tree.h"
#include "signing.h"
#include "version.h"
#include "torvo/files/files.h"

namespace torvo::pack {
namespace {

// Built-in files the player finds under the alternate-package key + their name.
constexpr const char* kPrefixedBuiltins[] = {"Loading1.png",  "HotFixLogo.png", "LoginLogo.png",
                                             "LoginBg.png",   "LoginVideo.mp4", "AppConfig"};

// One matching pattern is enough; an empty list matches nothing.
bool MatchesAny(const std::vector<std::string>& patterns, std::string_view name) {
  for (const auto& p : patterns)
    if (GlobMatch(p, name)) return true;
  return false;
}

Bytes ReadSource(const std::filesystem::path& path) {
  auto bytes = files::ReadAll(path);
  if (!bytes) throw PackError(path.string() + ": cannot read");
  // The move is needed because *bytes is not a local variable, so a plain return would copy the
  // whole file.
  return std::move(*bytes);
}

void Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (!files::CreateFolders(path.parent_path())) throw PackError(path.parent_path().string() + ": cannot create folder");
  auto result = files::WriteFileAtomic(path, bytes.data(), bytes.size());
  if (!result) throw PackError(path.string() + ": " + result.detail());
}
// The text is written byte for byte: the signature of a version file is made over the same string
// and would not fit if anything were changed on the way.
void Write(const std::filesystem::path& path, std::string_view text) {
  Write(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string SizeText(std::size_t n) { return std::to_string(n) + " bytes"; }

// What an earlier build put on the resource server for `version`: storage name -> MD5.
std::map<std::string, std::string> PreviousFiles(const std::filesystem::path& server, int version) {
  // A version that was not built before gives an empty map, and so no warnings.
  std::map<std::string, std::string> out;
  auto text = files::ReadText(server / (StorageName("Version") + "_" + std::to_string(version)));
  if (!text) return out;
  std::size_t at = text->find('\n');  // the first line is the version itself
  // at stands on the line break before the next entry. For "7,True\nab,12,5,False\n" it starts at
  // 6, the entry runs from 7 to 19 and yields ab -> 12, and at moves to 20, where no text follows
  // and the loop ends.
  while (at != std::string::npos && at + 1 < text->size()) {
    const std::size_t end = text->find('\n', at + 1);
    const std::string line = text->substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    // Lines with fewer than two commas are skipped. Without a first comma, a + 1 wraps to 0 and
    // the second search finds nothing either.
    if (const auto a = line.find(','), b = line.find(',', a + 1); a != std::string::npos && b != std::string::npos)
      out[line.substr(0, a)] = line.substr(a + 1, b - a - 1);
    at = end;
  }
  return out;
}

}  // namespace

void Build(Project project, const BuildOptions& options, std::ostream& progress) {
  // The flag is separate from the key so that an empty key can also override, which turns the
  // alternate package off. The setting is changed along with it, so that the written package
  // settings name the key really used.
  if (options.override_alternate_key) {
    project.alternate_key = options.alternate_key;
    project.settings.Set("build", "KeyMaJia", project.alternate_key);
  }
  const std::string& alt = project.alternate_key;
  std::vector<std::string> warnings = project.warnings;

  // Signing is decided first: the package settings carry the public key.
  std::filesystem::path key_file = options.signing_key.value_or(project.dir / kSigningKeyFile);
  std::optional<SigningKey> signing;
  // A key file named in the options goes to Load without a look at whether it exists; only the
  // default one may be absent. An empty path skips signing even if the default file is there.
  if (!key_file.empty() && (options.signing_key || files::Exists(key_file))) {
    signing = SigningKey::Load(key_file);
    project.settings.Set("config", "VersionPublicKey", signing->PublicKeyBase64());
  } else {
    warnings.push_back("no signing key (" + (project.dir / kSigningKeyFile).string() +
                       "): the server version files are not signed, and the player takes them unchecked");
  }

  // BuildVersion may add warnings too, so they are printed only after this loop and the comparison
  // below.
  std::vector<VersionOutput> versions;
  for (std::size_t i = 0; i < project.versions.size(); ++i) versions.push_back(BuildVersion(project, i, &warnings));
  for (const auto& v : versions)
    for (const auto& note : v.notes) progress << "torvo-pack: version " << v.version << ": " << note << "\n";
  // A player that has a version never fetches its files again: a change under the same number
  // reaches nobody who updated before.
  for (const auto& v : versions) {
    // This has to run before the old server folder is removed further down, as the earlier MD5
    // texts are read from there.
    const auto before = PreviousFiles(options.out / "server", v.version);
    for (const auto& f : v.files)
      if (auto it = before.find(StorageName(f.logical)); it != before.end() && it->second != Md5Hex(f.bytes))
        warnings.push_back("version " + std::to_string(v.version) + ": " + f.logical +
                           " changed since the last build under the same resource version; players that have " +
                           std::to_string(v.version) + " keep the old file (raise the version to ship it)");
  }
  for (const auto& w : warnings) progress << "torvo-pack: warning: " << w << "\n";

  const auto builtin = options.out / "builtin";
  const auto server = options.out / "server";
  // The output folders are removed first: they must not hold or lie in any source folder.
  std::vector<std::string> sources = project.content;
  for (const auto& s : {project.lua, project.config, project.builtin, project.resources}) sources.push_back(s);
  for (const auto& v : project.versions) sources.push_back(v.overlay);
  // True when a is b or lies below it: /p/out/server against /p/out gives "server", while /p/lua
  // gives "../lua" and is outside. An empty result means the two have no relative path.
  auto inside = [](const std::filesystem::path& a, const std::filesystem::path& b) {
    auto rel = a.lexically_relative(b);
    return !rel.empty() && *rel.begin() != "..";
  };
  for (const auto& dir : {builtin, server}) {
    // Links and ".." are resolved as far as the path exists, so two spellings of one folder
    // compare equal and an output folder that is not there yet works too.
    const auto target = std::filesystem::weakly_canonical(dir);
    for (const auto& s : sources) {
      // An unset folder would otherwise stand for the project folder itself and forbid an output
      // inside it.
      if (s.empty()) continue;
      const auto source = std::filesystem::weakly_canonical(project.dir / s);
      if (inside(source, target) || inside(target, source))
        throw PackError(dir.string() + ": the output would overwrite the project's folder \"" + s + "\"");
    }
  }
  std::error_code ec;
  for (const auto& dir : {builtin, server}) {
    // A folder that does not exist is no error here, so a first build passes.
    std::filesystem::remove_all(dir, ec);
    if (ec) throw PackError(dir.string() + ": cannot remove the old output: " + ec.message());
    if (!files::CreateFolders(dir)) throw PackError(dir.string() + ": cannot create folder");
  }

  // The built-in folder holds the first version.
  const VersionOutput& first = versions.front();
  // Without hot update the player takes every file of an alternate package in alternate form.
  const bool all_alternate = !alt.empty() && !project.settings.GetBool("build", "IsHotFix", true);
  std::set<std::string> bundle_names;
  for (const auto& f : first.files)
    if (f.kind == ResourceFile::Kind::kBundle) bundle_names.insert(f.logical);
  // A pattern that fits no bundle is probably a typing mistake, but it does not stop the build. It
  // is printed directly because the collected warnings are already out.
  for (const auto& pattern : project.alternate_files) {
    bool any = false;
    for (const auto& n : bundle_names) any = any || GlobMatch(pattern, n);
    if (!any) progress << "torvo-pack: warning: alternate-package pattern \"" << pattern << "\" names no bundle\n";
  }

  progress << "torvo-pack: built-in version " << first.version << " (" << first.files.size() << " files"
           << (alt.empty() ? "" : ", alternate-package key \"" + alt + "\"") << ")\n";
  std::string version_text = std::to_string(first.version) + ",True\n";
  std::size_t step = 0;
  for (const auto& f : first.files) {
    // With key "ab", a marked bundle "ui/x" is stored under StorageName("abui/x") with its bytes
    // scrambled; an unmarked bundle keeps its plain name and bytes. Without a key nothing is
    // marked.
    const bool marked = !alt.empty() && f.kind == ResourceFile::Kind::kBundle &&
                        (all_alternate || MatchesAny(project.alternate_files, f.logical));
    // Index 0 is the version that first refers to.
    const bool local = MatchesAny(LocalOf(project, 0), f.logical);
    // With a key the player reads the manifest and the script bundles only under their
    // alternate names; the manifest and marked bundles are scrambled, the script bundles keep
    // just their cipher.
    const bool alt_name = !alt.empty() && (marked || f.kind != ResourceFile::Kind::kBundle);
    const bool scramble = alt_name && f.kind != ResourceFile::Kind::kScript;
    // Works on a copy: the plain bytes are still needed for the MD5 and size below and for the
    // server folder.
    Bytes bytes = f.bytes;
    if (scramble) XorWithKey(bytes, alt);
    const std::string stored = StorageName(alt_name ? alt + f.logical : f.logical);
    Write(builtin / stored, bytes);
    // The entry describes the plain form even when the stored file is scrambled: name without key,
    // MD5 and size of f.bytes. The last field ",1" appears only for marked bundles.
    version_text += StorageName(f.logical) + "," + Md5Hex(f.bytes) + "," + std::to_string(f.bytes.size()) + "," +
                    (local ? "True" : "False") + (marked ? ",1" : "") + "\n";
    progress << "  [" << ++step << "/" << first.files.size() << "] " << f.logical << " -> builtin/" << stored << " ("
             << f.assets << " assets, " << SizeText(f.bytes.size()) << (marked ? ", alternate" : "")
             << (local ? ", Local" : "") << ")\n";
  }
  // The version file's own name takes the key in front as well, but its text stays unscrambled.
  Write(builtin / StorageName(alt + "Version"), version_text);
  // Written only now, when the key and the public key have both been set above.
  Write(builtin / "package-settings.json", project.settings.ToJson());

  const auto files = FilesOf(project, 0);
  for (const auto& [folder, target] :
       {std::pair{project.builtin, std::filesystem::path()}, {project.resources, std::filesystem::path("Resources")}}) {
    if (folder.empty()) continue;
    // The slash keeps a folder "art" from also taking the files of "art2".
    const std::string base = folder + "/";
    std::size_t copied = 0;
    for (const auto& [rel, source] : files) {
      if (!rel.starts_with(base)) continue;
      std::string name = rel.substr(base.size());
      // Only the files that go to the top of the built-in folder can take the key. The whole
      // relative name is compared, so "sub/AppConfig" keeps its name.
      if (target.empty())
        for (const char* p : kPrefixedBuiltins)
          if (name == p) name = alt + name;
      const Bytes bytes = ReadSource(source);
      Write(builtin / target / name, bytes);
      ++copied;
    }
    progress << "  copied " << copied << " files of " << folder << " to builtin/" << target.string() << "\n";
  }

  // The resource server holds every version.
  for (const auto& v : versions) {
    std::string text = std::to_string(v.version) + ",True\n";
    // The index comes from the address of v within the vector, so the loop variable must stay a
    // reference; LocalOf needs it to find the same version in the project.
    std::size_t index = static_cast<std::size_t>(&v - versions.data());
    for (const auto& f : v.files) {
      const std::string md5 = Md5Hex(f.bytes);
      const bool local = MatchesAny(LocalOf(project, index), f.logical);
      // With the MD5 in the name, versions share one folder: equal content lands in the same file,
      // and changed content gets a new one beside it.
      Write(server / (StorageName(f.logical) + "_" + md5), f.bytes);
      text += StorageName(f.logical) + "," + md5 + "," + std::to_string(f.bytes.size()) + "," +
              (local ? "True" : "False") + "\n";
    }
    const std::string name = StorageName("Version") + "_" + std::to_string(v.version);
    Write(server / name, text);
    // Signs exactly the string written above, first line included.
    if (signing) Write(server / (name + ".sig"), signing->Sign(text));
    progress << "torvo-pack: server version " << v.version << ": " << v.files.size() << " files, server/" << name
             << "\n";
  }
  progress << "torvo-pack: done: " << builtin.string() << " and " << server.string() << "\n";
}

}  // namespace torvo::pack
