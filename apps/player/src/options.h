#pragma once
// Command line of torvo-player.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "torvo/core/application.h"

// Every path is absolute once parsed.
struct PlayerOptions {
  std::string package;     // the built-in folder; may be empty when `scene` is set
  std::string scene;       // a scene document built into the first scene at start
  std::string input;       // an input script played into the event system (torvo/ui/input_script.h)
  std::string scripts;     // a development folder of Lua modules, before the script bundles
  std::string persistent;  // the writable folder
  bool persistent_is_default = false;  // chosen by the player, not given
  torvo::Platform platform = torvo::Platform::kWindows;
  bool headless = false;
  long frames = -1;  // quit after this many frames; -1 runs until the game quits
  bool uncapped = false;
  bool fixed_step = false;  // a virtual clock advanced one frame per frame; implies uncapped
  int screenshot_every = 0;
  /// Frames to capture and the file name (without ".png") of each, from --screenshot-at.
  std::vector<std::pair<long, std::string>> screenshot_at;
  std::string screenshots;
  int screenshot_width = 0;  // with screenshot_height, from --screenshot-size; 0: the screen's size
  int screenshot_height = 0;
  std::string log_file;
  std::string config_server;  // replaces the package's configuration server address when set
  bool verbose = false;
};

/// Parses argv. Returns nullopt after printing help, the version or an error; `exit_code` says
/// which (0 for help and version, 2 for bad arguments).
std::optional<PlayerOptions> ParsePlayerOptions(int argc, char** argv, int* exit_code);

/// The writable folder used when --persistent is not given: one per package (or scene file),
/// below the per-user data folder, named after the package and a short key of its absolute path.
std::string DefaultPersistentFolder(const std::string& package);
