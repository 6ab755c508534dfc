#pragma once
// What the player sets up around the frame loop for a game package: the shell's first scene
// (the launcher), the render device and screenshots, the terminal view of the update window
// and the closing summary lines. Without a package (a --scene run) only the device, the
// screenshots and the summary are set up. Main thread only; create it after the Player and destroy it
// before.

#include <memory>
#include <string>

#include "player.h"
#include "torvo/core/status.h"

class SceneFile;

namespace torvo {
class Device;
class SceneRenderer;
}  // namespace torvo

class Boot {
 public:
  /// Installs the launch hooks, points the built-in resources at the package, prepares the
  /// device and adds the launcher to a first scene; registers its frame observer and summary
  /// lines with `player`.
  explicit Boot(Player& player);
  /// Tears the shell's process-wide services down while the world still exists.
  ~Boot();
  Boot(const Boot&) = delete;
  Boot& operator=(const Boot&) = delete;

  /// "gles3-egl", "gles3-sdl", "recording" or "none".
  std::string DeviceKind() const;
  /// Builds the scene file into the active scene (with a package: after the launcher, so the
  /// update window stays in front) and names it in the summary. Fails as SceneFile::Instantiate
  /// does.
  torvo::Status LoadScene(const SceneFile& scene);

 private:
  void StartDevice();
  void StartShell();
  void AddSummaryLines();
  void AddScreenshotLine();
  void OnFrame(long frame);
  void ShowProgress();
  void ShowQuestion();  // a tip that waits for a button, once, with what would answer it
  void SaveScreenshot(long frame);
  /// Writes the screen to `name` in the screenshot folder.
  void SaveScreenshot(const std::string& name);

  Player& player_;
  std::shared_ptr<torvo::Device> device_;
  std::unique_ptr<torvo::SceneRenderer> renderer_;
  std::string last_message_;
  std::string last_question_;
  int last_percent_ = -1;
  bool bar_open_ = false;
  bool terminal_ = false;
  int background_sum_ = 0;
  int background_left_ = 0;
  int screenshots_written_ = 0;
  std::string screenshot_error_;
  std::string scene_line_ = "none";
};
