// torvo-pack: the publishing tool. See README.md in this folder and `torvo-pack --help`.

#include <iostream>
#include <string>
#include <vector>

#include "build.h"
#include "command_line.h"
#include "crypto.h"
#include "inspect.h"
#include "json_tree.h"
#include "model_import.h"
#include "project.h"
#include "signing.h"
#include "starter.h"

namespace {

// Printed below the options in the top-level help. It is a raw string, so line breaks, quotes and
// backslashes appear as typed; text added here must not contain a right parenthesis directly
// followed by a double quote, which would end the literal.
constexpr const char* kProjectKeys = R"(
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

}  // namespace

// Declares the commands and the variables they fill, parses once, then runs the branch of the
// command that was named. The exit code is 0 on success, 1 on a PackError, or whatever Parse hands
// back when it ends the run itself.
int main(int argc, char** argv) {
  CLI::App app{"The publishing tool: turns a content project into a game package's built-in folder and a "
               "resource-server folder (README.md beside this tool's sources says more).",
               "torvo-pack"};
  torvo::apps::Describe(app, "torvo-pack 0.1.0");
  // Exactly one command has to be given, so the chain of branches below needs no final else for a
  // bare call.
  app.require_subcommand(1);
  app.footer(kProjectKeys);

  // The options below hold references to these variables and write to them during Parse, so they
  // have to be declared before the options and live until the command has run.
  std::string project;
  torvo::pack::BuildOptions build;
  // Kept apart from `build` because an option left out and one given as "" both leave an empty
  // string here; the two cases are told apart below by the option's count.
  std::string alternate_key, signing_key;
  // The app owns the command; this pointer is kept because, after parsing, the command converts to
  // true when it was the one named.
  auto* build_command = app.add_subcommand(
      "build",
      "reads the content project PROJECT (a JSON file, comments allowed) and writes DIR/builtin (the package's "
      "built-in folder: every bundle under its storage name, the manifest bundle \"streamingassets\", the ciphered "
      "script bundles \"script/config.bytes\" and \"script/lua.bytes\", the version file \"Version\", "
      "package-settings.json, the project's built-in files, and its built-in resources under Resources/) and "
      "DIR/server (the resource server's root: every file of every version as <storage name>_<md5>, and each "
      "version file as <storage name of \"Version\">_<version>). Both folders are replaced. Each server version "
      "file is signed (DIR/server/<its name>.sig, Ed25519) and the package settings get the key's public half; "
      "without a key, a warning. A Lua module that does not compile stops the build with FILE:LINE:.");
  build_command->add_option("PROJECT", project, "the project file")->required()->type_name("");
  build_command->add_option("--out", build.out, "the output folder")->required()->type_name("DIR");
  // The option itself is kept, not just its value, so that its count can be asked for after
  // parsing.
  auto* alternate = build_command->add_option("--alternate-key", alternate_key,
                                              "replaces the project's \"alternate.key\" (\"\" turns it off)")
                        ->type_name("KEY");
  auto* signing = build_command->add_option(
                      "--signing-key", signing_key,
                      "the signing key (default: version-signing.pem beside PROJECT when it exists; \"\" for none)")
                      ->type_name("FILE");

  std::string init_dir;
  auto* init_command = app.add_subcommand(
      "init",
      "writes a new game's project into DIR (missing or empty): project.json with keys of its own, the launcher "
      "pictures, AppConfig, the update window template, a Launch module with the four entry functions that builds "
      "a first screen, a server configuration for torvo-devserver, a signing key and a README of the required files "
      "and keys. It packs and runs as it is.");
  init_command->add_option("DIR", init_dir, "the new project's folder")->required()->type_name("");

  std::string key_file;
  auto* keygen_command =
      app.add_subcommand("keygen", "writes a new Ed25519 signing key (PEM) to FILE, which must not exist.");
  keygen_command->add_option("FILE", key_file, "the key file to write")->required()->type_name("");

  std::string text;
  auto* storage_command =
      app.add_subcommand("storage-name", "prints the storage name of TEXT: the MD5 of the lower-cased text, in hex.");
  storage_command->add_option("TEXT", text, "a logical file name")->required()->type_name("");

  std::string file;
  // Unlike the build keys, both inspect keys are bound straight to the options struct: leaving an
  // option out simply keeps the struct's initial value.
  torvo::pack::InspectOptions inspect;
  auto* inspect_command =
      app.add_subcommand("inspect", "lists a bundle's entries (name, type, size) or a version file's lines.");
  inspect_command->add_option("FILE", file, "a bundle or a version file")->required()->type_name("");
  inspect_command->add_option("--xor", inspect.xor_key, "the bundle key, to read a ciphered script bundle")
      ->type_name("BUNDLEKEY");
  inspect_command->add_option("--alternate", inspect.alternate_key,
                              "the alternate-package key, to read a scrambled copy")
      ->type_name("KEY");

  // The prefix stays empty unless --prefix is given; references between the assets then start with
  // the model's own folder name.
  std::string model, model_out, model_prefix;
  auto* import_command = app.add_subcommand(
      "import",
      "converts the glTF 2.0 model MODEL (.gltf or .glb) into asset files below DIR, as a bundle holds them: "
      "DIR/<name>.prefab (the node tree, with an Animation holding every clip) and DIR/<name>/ with its .mesh, "
      ".material, .anim and image files; references between them are PATH + \"<name>/...\" (PATH \"\" by default: "
      "DIR is the folder assets are looked up below, as a scene file's folder is). A .gltf or .glb file in a "
      "bundle's content is imported the same way by build.");
  import_command->add_option("MODEL", model, "the model file")->required()->type_name("");
  import_command->add_option("--out", model_out, "the output folder")->required()->type_name("DIR");
  import_command->add_option("--prefix", model_prefix, "written before the references between the assets")
      ->type_name("PATH");

  // A value here means that the run ends now with that exit code, before any command has touched a
  // file; without one, the variables above are filled.
  if (auto code = torvo::apps::Parse(app, argc, argv)) return *code;
  try {
    if (*build_command) {
      // Counts how often the option was given, not what it holds: --alternate-key "" has a count
      // of 1, so the project's key is overridden by the empty one, while no option at all leaves
      // the project's key in force.
      if (alternate->count() > 0) {
        build.override_alternate_key = true;
        build.alternate_key = alternate_key;
      }
      // Assigned only when the option was given, so that Build can tell "not given", where the
      // default key file applies, from an explicit "" for no key.
      if (signing->count() > 0) build.signing_key = std::filesystem::path(signing_key);
      // The project is loaded as an argument, so it is read completely before Build starts: a
      // fault that LoadProject throws leaves the output folders as they were.
      torvo::pack::Build(torvo::pack::LoadProject(project), build, std::cout);
    } else if (*init_command) {
      torvo::pack::InitProject(init_dir, std::cout);
    } else if (*keygen_command) {
      // The line after this is printed only when Create has returned; a PackError skips it and
      // goes to the handler below.
      torvo::pack::SigningKey::Create(key_file);
      std::cout << "torvo-pack: new signing key " << key_file << " (keep it beside the project, never ship it)\n";
    } else if (*storage_command) {
      // The name is printed alone on its line, without the "torvo-pack:" prefix of the other
      // messages, so a script can take it as it stands.
      std::cout << torvo::StorageName(text) << "\n";
    } else if (*inspect_command) {
      torvo::pack::Inspect(file, inspect, std::cout);
    } else if (*import_command) {
      torvo::pack::ImportToFolder(model, model_out, model_prefix, std::cout);
    }
    return 0;
  } catch (const torvo::pack::PackError& e) {
    // Progress goes to the standard output and errors to the error stream; flushing first keeps
    // the progress lines ahead of the error when both end up in one terminal or log.
    std::cout.flush();
    std::cerr << "torvo-pack: error: " << e.what() << "\n";
    return 1;
  }
}
