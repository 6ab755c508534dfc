/*
 * Turns the command line into a PlayerOptions, or into an exit code when the player should not
 * start. Single values are checked and converted in callbacks while the parser runs: paths become
 * absolute, lists and sizes are split, addresses are trimmed. Rules that join several options are
 * tested after parsing, since options may come in any order. Defaults that depend on other
 * options, the screenshot interval and the writable folder, are filled in last, from values
 * already normalised.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "command_line.h"

namespace {

constexpr const char* kVersion = "torvo-player 0.1.0";

constexpr const char* kFooter = R"(
Input files (--input) hold one step per line, TIME then what and where, for example
  30 click 640 360
  1.5s drag 100 200 500 200 0.5s
Steps: press X Y, move X Y, release X Y, click X Y, scroll X Y DX DY and drag X1 Y1 X2 Y2 LENGTH,
each with an optional pointer number (0 the mouse, 1 and up touches; not for scroll). TIME and
LENGTH are frames (30: the 30th frame) or seconds with an "s"; X, Y are pixels from the bottom-left
corner; '#' starts a comment. Steps run in file order.

Ctrl-Z pauses the game (the scripts are told), fg resumes it; Ctrl-C or SIGTERM quits.
In a window the mouse (left button, wheel) and touches reach the UI.
The closing summary ends with the game's own lines: the string values of its Lua table
PlayerSummary.
)";

// The names become file names in the screenshot folder: nothing that could leave it.
bool ParseScreenshotList(std::string_view text, std::vector<std::pair<long, std::string>>* out) {
  // Splits at commas, then each item at its first '='. "60=high,120" gives (60, "high") and (120,
  // "frame-120"). On failure the list may be partly filled, so a caller must not use it then.
  out->clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // A comma with nothing behind it, as in "60,", would otherwise end the loop unnoticed; an
    // empty item elsewhere fails as a number below.
    if (comma != std::string_view::npos && text.empty()) return false;
    const std::size_t eq = item.find('=');
    long frame = 0;
    const std::string_view number = item.substr(0, eq);
    // Parsing can stop early without an error, so the end is compared too: "60a" reads 60 but
    // stops at the 'a' and is refused. Frame 0 and negative numbers fail the range test.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), frame);
    if (error != std::errc() || end != number.data() + number.size() || frame < 1) return false;
    std::string name = "frame-" + std::to_string(frame);
    if (eq != std::string_view::npos) {
      name = std::string(item.substr(eq + 1));
      if (name.empty()) return false;
      // Dots and slashes are refused, so a name can neither be a path nor bring its own extension.
      // The cast matters because isalnum is undefined for negative char values.
      for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    // Order and repeats are kept: "60=a,60=b" saves frame 60 twice, under both names.
    out->emplace_back(frame, std::move(name));
  }
  return !out->empty();
}

// "320x180": whole numbers of pixels, each 1..16384 (the largest texture).
bool ParseSize(std::string_view text, int* width, int* height) {
  // Splits at the first 'x', so "320x180x2" leaves "180x2" as the height, which is not wholly a
  // number and fails. The width may already be written when the height is refused.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto number = [](std::string_view digits, int* out) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *out);
    return error == std::errc() && end == digits.data() + digits.size() && *out >= 1 && *out <= 16384;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// Paths are made absolute once, here: the shell turns its folders into file:// addresses, and a
// relative one there reads as a host name, which waits for ever.
std::string Absolute(const char* path) {
  // Making an empty value absolute could turn it into the working folder; kept empty, it still
  // counts as not given.
  if (*path == '\0') return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  p = p.lexically_normal();
  // A trailing slash leaves an empty file name, and DefaultPersistentFolder needs the real last
  // name; without this, both spellings would also get different keys. The second test spares the
  // root "/", which has no name to recover.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // "out/builtin/" as "out/builtin"
  return p.string();
}

// A stable short name of a path (FNV-1a), so that two packages never share their writable data.
std::string PathKey(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;
  // Unsigned arithmetic wraps at 64 bits, as the hash expects. Reading the bytes as unsigned char
  // keeps those from 0x80 up from being sign-extended into the upper bits.
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  // Keeps the first 8 of the 16 hex digits, the upper half of the hash. Changing this, or the
  // hash, would send existing packages to new, empty default folders.
  return std::string(text, 8);
}

}  // namespace

std::string DefaultPersistentFolder(const std::string& package) {
  std::string base = "./torvo-data";
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = std::string(xdg) + "/torvo";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share/torvo";
  }
  // The built-in folder is "builtin" in every package: the folder above it names the game.
  std::filesystem::path p(package);
  // "/games/demo/builtin" is named "demo". A bare "builtin" has no parent and keeps its name,
  // while "/builtin" moves up to the root, whose empty name becomes "package" below.
  if (p.filename() == "builtin" && p.has_parent_path()) p = p.parent_path();
  std::string name = p.filename().string();
  if (name.empty()) name = "package";
  // The key is taken from the full path, not the shortened one, so two games that are both called
  // "demo" in different places get different keys.
  return base + "/" + name + "-" + PathKey(package);
}

std::optional<PlayerOptions> ParsePlayerOptions(int argc, char** argv, int* exit_code) {
  PlayerOptions o;
  CLI::App app{"Runs a game package (the built-in folder written by torvo-pack), a scene file, or both.",
               "torvo-player"};
  torvo::apps::Describe(app, kVersion);
  app.footer(kFooter);
  // The returned callback holds the pointer by value, as the parameter is gone by the time the
  // parser calls it; what it points to, a field of `o`, is still alive then.
  const auto absolute = [](std::string* target) {
    return [target](const std::string& value) { *target = Absolute(value.c_str()); };
  };
  app.add_option_function<std::string>("--package", absolute(&o.package),
                                        "the package's built-in folder (required unless --scene is given)")
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--scene", absolute(&o.scene),
         "build the scene document FILE (.torvo) into the first scene at start: without --package it is all that "
         "runs; with it, it shows behind the update window. Its asset references are found below FILE's folder, "
         "among the built-in meshes and shaders, then in the package. A fault in FILE stops the player with exit "
         "code 2")
      ->type_name("FILE");
  app.add_option_function<std::string>("--input", absolute(&o.input),
                                        "play the pointer steps of FILE into the UI, as a window would (the form is "
                                        "below). A fault in FILE stops the player with exit code 2")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--scripts", absolute(&o.scripts),
         "development: take the Lua modules from the folder DIR (module \"demo/game\" is DIR/demo/game.lua) before "
         "the package's script bundles, skip the logo, and reload a module on the frame after its file is saved "
         "(calling the module's OnReload, if it has one). Errors name the file and line (needs --package)")
      ->type_name("DIR");
  app.add_option_function<std::string>("--persistent", absolute(&o.persistent),
                                        "the writable folder (default: one per package below $XDG_DATA_HOME/torvo or "
                                        "~/.local/share/torvo, named after the package; printed at start)")
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--platform",
         [&o](const std::string& name) {
           if (!torvo::ParsePlatform(name, &o.platform))
             throw CLI::ValidationError("--platform", "unknown platform '" + name +
                                                          "' (editor, windows, android, ios, other)");
         },
         "editor, windows, android, ios or other: the path rules and platform code the game sees (default: "
         "windows, the desktop player)")
      ->type_name("NAME");
  app.add_flag("--headless", o.headless, "no window; draw off-screen when a GPU context is available");
  app.add_option("--frames", o.frames, "quit after N frames")
      ->check(torvo::apps::Positive())
      ->type_name("N");
  app.add_flag("--uncapped", o.uncapped, "do not pace frames to the game's target frame rate");
  app.add_flag("--fixed-step", o.fixed_step,
               "every frame advances game time by exactly one frame of the target rate, as fast as frames are "
               "drawn (so frame N of a recording always shows the same moment, however fast the machine)");
  app.add_option("--screenshot-every", o.screenshot_every, "write a PNG every N frames (needs --screenshots)")
      ->check(torvo::apps::Positive())
      ->type_name("N");
  app.add_option_function<std::string>(
         "--screenshot-at",
         [&o](const std::string& list) {
           if (!ParseScreenshotList(list, &o.screenshot_at))
             throw CLI::ValidationError("--screenshot-at",
                                        "needs frames N or N=NAME separated by commas (NAME of letters, digits, "
                                        "'-', '_')");
         },
         "write a PNG at each frame of LIST, a comma-separated list of N or N=NAME (the file NAME.png; letters, "
         "digits, '-', '_'), for example 60=high,120=low (needs --screenshots; frame-N.png without a name)")
      ->type_name("LIST");
  app.add_option_function<std::string>("--screenshots", absolute(&o.screenshots), "folder for the PNG frames")
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--screenshot-size",
         [&o](const std::string& size) {
           if (!ParseSize(size, &o.screenshot_width, &o.screenshot_height))
             throw CLI::ValidationError("--screenshot-size", "needs WxH, two whole numbers from 1 to 16384");
         },
         "write the PNGs at W x H pixels instead of the screen's size (filtered, for small pictures), for example "
         "320x180")
      ->type_name("WxH");
  app.add_option_function<std::string>(
         "--config-server",
         [&o](const std::string& value) {
           std::string_view url = value;
           // One closing slash is dropped before the scheme is tested, so a scheme with nothing
           // behind it loses a slash and is refused. The view only borrows from `value`, so the
           // result is copied into the options.
           if (url.ends_with('/')) url.remove_suffix(1);
           if (!url.starts_with("http://") && !url.starts_with("https://"))
             throw CLI::ValidationError("--config-server", "needs an http:// or https:// address");
           o.config_server = std::string(url);
         },
         "fetch the server configuration from URL (for example http://127.0.0.1:8080) instead of the package's "
         "address")
      ->type_name("URL");
  app.add_option_function<std::string>("--log", absolute(&o.log_file), "write every log line to FILE")
      ->type_name("FILE");
  app.add_flag("--verbose", o.verbose, "print every log line, not only warnings and errors");

  auto fail = [&](const std::string& message) -> std::optional<PlayerOptions> {
    std::fprintf(stderr, "torvo-player: %s\n(see torvo-player --help)\n", message.c_str());
    *exit_code = 2;
    return std::nullopt;
  };
  // A code here means the run ends now, with that code; an empty result means parsing went through
  // and the joint rules can be tested.
  if (auto code = torvo::apps::Parse(app, argc, argv)) {
    *exit_code = *code;
    return std::nullopt;
  }
  if (o.package.empty() && o.scene.empty()) return fail("--package DIR is required (or --scene FILE)");
  if (!o.scripts.empty() && o.package.empty()) return fail("--scripts needs --package DIR");
  if (o.screenshot_every > 0 && o.screenshots.empty()) return fail("--screenshot-every needs --screenshots DIR");
  if (!o.screenshot_at.empty() && o.screenshots.empty()) return fail("--screenshot-at needs --screenshots DIR");
  // ParseSize accepts nothing below 1, so a positive width shows that the option was given.
  if (o.screenshot_width > 0 && o.screenshots.empty()) return fail("--screenshot-size needs --screenshots DIR");
  // A folder alone means a picture every 30 frames. With --screenshot-at the interval stays 0, so
  // only the listed frames are written.
  if (!o.screenshots.empty() && o.screenshot_every == 0 && o.screenshot_at.empty()) o.screenshot_every = 30;
  if (o.persistent.empty()) {
    // With both a package and a scene, the package names the folder, so its data stays in one
    // place whichever scene is shown with it.
    o.persistent = DefaultPersistentFolder(o.package.empty() ? o.scene : o.package);
    o.persistent_is_default = true;
  }
  return o;
}
