// torvo-pack: the publishing tool. See README.md in this folder and `torvo-pack --help`.

#include <iostream>
#include <string>
#include <vector>

#include "build.h"
#include "crypto.h"
#include "inspect.h"
#include "json_tree.h"
#include "project.h"
#include "signing.h"
#include "starter.h"

namespace {

constexpr const char* kHelp = R"(usage:
  torvo-pack build PROJECT --out DIR [--alternate-key KEY] [--signing-key FILE]
  torvo-pack init DIR
  torvo-pack keygen FILE
  torvo-pack storage-name TEXT
  torvo-pack inspect FILE [--xor BUNDLEKEY] [--alternate KEY]
  torvo-pack --help
  torvo-pack --version

build         reads the content project PROJECT (a JSON file, comments allowed) and writes
              DIR/builtin (the package's built-in folder: every bundle under its storage name,
              the manifest bundle "streamingassets", the ciphered script bundles
              "script/config.bytes" and "script/lua.bytes", the version file "Version",
              package-settings.json, the project's built-in files, and its built-in resources
              under Resources/) and DIR/server (the resource server's root: every file of every
              version as <storage name>_<md5>, and each version file as
              <storage name of "Version">_<version>). Both folders are replaced.
              --alternate-key replaces the project's "alternate.key" ("" turns it off).
              Each server version file is signed (DIR/server/<its name>.sig, Ed25519) with
              the key version-signing.pem beside PROJECT, or --signing-key FILE ("" for
              none), and the package settings get its public key; without a key, a warning.
init          writes a new game's project into DIR (missing or empty): project.json with keys
              of its own, the launcher pictures, AppConfig, the update window template, a
              Launch module with the four entry functions that builds a first screen, a
              server configuration for torvo-devserver, a signing key and a README of the
              required files and keys. It packs and runs as it is.
keygen        writes a new Ed25519 signing key (PEM) to FILE, which must not exist.
storage-name  prints the storage name of TEXT: the MD5 of the lower-cased text, in hex.
inspect       lists a bundle's entries (name, type, size) or a version file's lines.

project keys (paths relative to the project file, '/' separated):
  "content"    folder (or list of folders) of bundle content; an asset is named "Assets/" +
               its path in its folder; a path may be in one folder only
  "scripts"    {"lua": folder, "config": folder}: every file becomes the text asset
               "Assets/Script/Lua/<module>.bytes" or "Assets/Script/Config/<name>.bytes"
               (file name without its extension)
  "builtin"    folder copied into the built-in folder (Loading1.png, HotFixLogo.png,
               LoginLogo.png, LoginBg.png, LoginVideo.mp4 and AppConfig get the alternate key
               as prefix; ServerConfig, UpdateNotice, ServerList keep their names)
  "resources"  built-in resources, copied to builtin/Resources/ with their extensions
               (the template "CSWindow/Prefabs/HotFixView" is Resources/CSWindow/Prefabs/...)
  "bundles"    [{"name": "ui/main", "files": [globs] or "folder": dir,
                 "dependencies": [bundle names], "lz4": bool}]
               names are lower case; a name ending in ".torvo" is a scene bundle; dependencies
               are also derived from JSON assets (sprite, template, scene, material, mesh) whose
               strings name an asset of another bundle; globs: * and ? within a folder, ** across
  "types"      {".ext": "text"|"texture"|"sprite"|"audio"|"template"|"scene"|...}
  "local"      globs over logical names whose files are Local (needed before play)
  "alternate"  {"key": KeyMaJia, "files": [globs over bundle names]}
  "build"      build settings: ChannelStatus, ClientVersion, ResVersion, Flags (integers);
               HotFixPlayAndDown, IsHotFix, IsAssetBundle, IsScriptBundle, IsLog, IsGM, IsFps,
               IsHotfixNow, isUserAgreement (booleans); SdkDir (string)
  "config"     configuration values, written as they stand: BundleKey (33 ASCII characters,
               required), XorTable (255 integers 0..255), AuthCodePrefix (11 characters),
               ChannelUrls (9 base addresses, one per channel row: 1/6/9/16, 2, 3, 5, 8, 10/11, 14, 15, 17),
               DevServerIp, DevServerPort, PutKey, GetKey, and any others
  "versions"   [{"version": N, "overlay": folder, "remove": [globs], "bundles": [...],
                 "local": [...]}]: the first is built in; each later one starts from the one
               before, drops the project paths matching "remove", lays the overlay folder
               (same layout as the project folder) over it; its "bundles" replace those of
               the same name and add the others; its "local" replaces the list. A bundle
               without files in a version is left out of that version
)";

int Usage(const std::string& message) {
  std::cerr << "torvo-pack: " << message << "\n(see torvo-pack --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  const std::string command = args[0];
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << kHelp;
      return 0;
    }
    if (command == "--version") {
      std::cout << "torvo-pack 0.1.0\n";
      return 0;
    }
    if (command == "init") {
      if (args.size() != 2) return Usage("init takes one DIR");
      torvo::pack::InitProject(args[1], std::cout);
      return 0;
    }
    if (command == "keygen") {
      if (args.size() != 2) return Usage("keygen takes one FILE");
      torvo::pack::SigningKey::Create(args[1]);
      std::cout << "torvo-pack: new signing key " << args[1] << " (keep it beside the project, never ship it)\n";
      return 0;
    }
    if (command == "storage-name") {
      if (args.size() != 2) return Usage("storage-name takes one TEXT");
      std::cout << torvo::StorageName(args[1]) << "\n";
      return 0;
    }
    if (command == "inspect") {
      torvo::pack::InspectOptions options;
      std::string file;
      for (std::size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "--xor" || args[i] == "--alternate") && i + 1 < args.size()) {
          (args[i] == "--xor" ? options.xor_key : options.alternate_key) = args[i + 1];
          ++i;
        } else if (file.empty() && !args[i].starts_with("--")) {
          file = args[i];
        } else {
          return Usage("unexpected argument \"" + args[i] + "\"");
        }
      }
      if (file.empty()) return Usage("inspect needs a FILE");
      torvo::pack::Inspect(file, options, std::cout);
      return 0;
    }
    if (command == "build") {
      torvo::pack::BuildOptions options;
      std::string project;
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
          options.out = args[++i];
        } else if (args[i] == "--alternate-key" && i + 1 < args.size()) {
          options.override_alternate_key = true;
          options.alternate_key = args[++i];
        } else if (args[i] == "--signing-key" && i + 1 < args.size()) {
          options.signing_key = std::filesystem::path(args[++i]);
        } else if (project.empty() && !args[i].starts_with("--")) {
          project = args[i];
        } else {
          return Usage("unexpected argument \"" + args[i] + "\"");
        }
      }
      if (project.empty() || options.out.empty()) return Usage("build needs PROJECT and --out DIR");
      torvo::pack::Build(torvo::pack::LoadProject(project), options, std::cout);
      return 0;
    }
    return Usage("unknown command \"" + command + "\"");
  } catch (const torvo::pack::PackError& e) {
    std::cout.flush();
    std::cerr << "torvo-pack: error: " << e.what() << "\n";
    return 1;
  }
}
