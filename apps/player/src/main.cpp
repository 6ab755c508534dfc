// torvo-player: runs a game package, a scene file, or both.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "boot.h"
#include "options.h"
#include "player.h"
#include "scene_file.h"
#include "torvo/files/files.h"
#include "torvo/ui/input_script.h"

// Checks all input before starting anything, then runs the player and prints its summary. Options,
// folders, the scene document and the input script are read in turn, and a fault in one of them
// ends the program with a message and a non-zero code. Only then are the Player and, inside it,
// the Boot created, the scene built and the pointer steps attached. The exit code of a completed
// run is the one Player::Run returns.
int main(int argc, char** argv) {
  int exit_code = 0;
  auto options = ParsePlayerOptions(argc, argv, &exit_code);
  if (!options) return exit_code;
  if (!options->package.empty() && !torvo::files::IsDirectory(options->package)) {
    std::fprintf(stderr, "torvo-player: the package folder %s does not exist\n", options->package.c_str());
    return 2;
  }
  if (!options->scripts.empty() && !torvo::files::IsDirectory(options->scripts)) {
    std::fprintf(stderr, "torvo-player: the scripts folder %s does not exist\n", options->scripts.c_str());
    return 2;
  }
  if (!torvo::files::CreateFolders(options->persistent)) {
    std::fprintf(stderr, "torvo-player: cannot create the persistent folder %s\n", options->persistent.c_str());
    return 2;
  }
  if (options->persistent_is_default)
    std::printf("torvo-player: persistent folder %s (--persistent DIR chooses another)\n", options->persistent.c_str());
  // The document is checked before anything starts, so that a typo costs no boot.
  std::unique_ptr<SceneFile> scene;
  if (!options->scene.empty()) {
    auto opened = SceneFile::Open(options->scene);
    if (!opened) {
      std::fprintf(stderr, "torvo-player: %s\n", opened.status().detail().c_str());
      return 2;
    }
    scene = std::move(*opened);
  }
  std::optional<torvo::InputScript> script;
  if (!options->input.empty()) {
    auto loaded = torvo::InputScript::Load(options->input);
    if (!loaded) {
      std::fprintf(stderr, "torvo-player: %s\n", loaded.status().detail().c_str());
      return 2;
    }
    script = std::move(*loaded);
  }
  Player player(*options);
  int code = 0;
  {
    // The block ends the Boot, and the input declared after it, before the Player. The "input"
    // summary line refers to that local by reference, so PrintSummary has to be called inside the
    // block.
    Boot boot(player);
    if (scene) {
      if (auto built = boot.LoadScene(*scene); !built) {
        std::fprintf(stderr, "torvo-player: %s\n", built.detail().c_str());
        return 2;
      }
    }
    std::unique_ptr<torvo::ScriptedInput> input;
    if (script) {
      // Read now, because the next statement moves the script away; the summary keeps this copy.
      const std::size_t steps = script->step_count();
      input = std::make_unique<torvo::ScriptedInput>(player.world(), std::move(*script));
      player.AddSummary("input", [&input, steps, path = options->input] {
        std::string line = path + ": " + std::to_string(steps) + (steps == 1 ? " step, " : " steps, ") +
                           std::to_string(input->delivered()) + " events delivered";
        if (input->dropped() > 0) line += ", " + std::to_string(input->dropped()) + " with no event system";
        if (!input->finished()) line += " (the run ended before the last step)";
        return line;
      });
    }
    code = player.Run();
    player.PrintSummary();
  }
  return code;
}
