#pragma once
// Facts about the running application and its platform, set by the player from its options so
// that tests and the demo can run the Android and iOS path rules on a desktop machine.

#include <cstdint>
#include <string>
#include <string_view>

namespace torvo {

enum class Platform : std::uint8_t { kEditor, kWindows, kAndroid, kIOS, kOther };

/// "editor", "windows", "android", "ios", "other".
std::string_view ToString(Platform platform);
/// Parses the names of ToString; false for anything else.
bool ParsePlatform(std::string_view text, Platform* platform);

class Application {
 public:
  Application();

  Platform platform() const { return platform_; }
  void set_platform(Platform p) { platform_ = p; }
  bool is_editor() const { return platform_ == Platform::kEditor; }
  /// False only for tools that drive the world outside play mode.
  bool is_playing() const { return playing_; }
  void set_playing(bool playing) { playing_ = playing; }

  /// The package's read-only built-in folder (no trailing separator).
  const std::string& streaming_assets_path() const { return streaming_assets_path_; }
  void set_streaming_assets_path(std::string p) { streaming_assets_path_ = std::move(p); }
  /// The writable per-user folder (no trailing separator).
  const std::string& persistent_data_path() const { return persistent_data_path_; }
  void set_persistent_data_path(std::string p) { persistent_data_path_ = std::move(p); }
  /// The folder of the application's own data (the package folder's parent by default).
  const std::string& data_path() const { return data_path_; }
  void set_data_path(std::string p) { data_path_ = std::move(p); }

  const std::string& operating_system() const { return operating_system_; }
  void set_operating_system(std::string s) { operating_system_ = std::move(s); }
  const std::string& device_model() const { return device_model_; }
  void set_device_model(std::string s) { device_model_ = std::move(s); }
  const std::string& version() const { return version_; }
  void set_version(std::string v) { version_ = std::move(v); }

  int screen_width() const { return screen_width_; }
  int screen_height() const { return screen_height_; }
  void set_screen_size(int width, int height) {
    screen_width_ = width;
    screen_height_ = height;
  }

  /// The graphics quality level the render features read (0 is the lowest).
  int quality_level() const { return quality_level_; }
  void set_quality_level(int level) { quality_level_ = level; }

  /// Asks the frame loop to stop after the current frame.
  void Quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  /// Opens an address with the desktop's handler (xdg-open), passed as one argument and never
  /// through a shell. Returns false when no handler could be started.
  bool OpenURL(const std::string& address) const;

 private:
  Platform platform_ = Platform::kWindows;
  bool playing_ = true;
  bool quit_requested_ = false;
  std::string streaming_assets_path_;
  std::string persistent_data_path_;
  std::string data_path_;
  std::string operating_system_;
  std::string device_model_;
  std::string version_ = "1.0";
  int quality_level_ = 0;
  int screen_width_ = 1280;
  int screen_height_ = 720;
};

}  // namespace torvo
