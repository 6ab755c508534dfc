#pragma once
// Test fixtures: a world on a virtual clock with its own temporary persistent folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "torvo/core/log.h"
#include "torvo/core/time.h"
#include "torvo/core/world.h"

namespace torvo::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Where the repository's sources are (set by CTest; falls back to the build's notion).
std::filesystem::path SourceDir();

class WorldTest : public ::testing::Test {
 protected:
  WorldTest();
  ~WorldTest() override;

  /// Advances the virtual clock by `dt` seconds, then runs one frame; `frames` times.
  void Step(int frames = 1, double dt = 1.0 / 30.0);
  /// Runs frames of `dt` until `condition` holds; false if it did not within `max_frames`.
  bool StepUntil(const std::function<bool()>& condition, int max_frames = 1000, double dt = 1.0 / 30.0);

  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  TempDir persistent_;
  std::unique_ptr<World> world_;
  LogCapture log_;
};

}  // namespace torvo::testing
