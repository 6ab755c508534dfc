/*
 * Gives each test a private folder and a world whose time moves only when Step advances the clock.
 */
#include "test_world.h"

#include <cstdlib>
#include <random>

namespace torvo::testing {

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("torvo-test-" + std::to_string(rd()));
    // False means the folder already exists, so another number is drawn; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("TORVO_SOURCE_DIR")) return dir;
  return std::filesystem::current_path();
}

WorldTest::WorldTest() {
  Log::SetConsoleLevel(LogLevel::kError);
  world_ = std::make_unique<World>(clock_);
  world_->application().set_persistent_data_path(persistent_.path().string());
}

// Members die in reverse order, so without this log_ would go before the world.
WorldTest::~WorldTest() { world_.reset(); }

void WorldTest::Step(int frames, double dt) {
  for (int i = 0; i < frames; ++i) {
    clock_->Advance(dt);
    world_->Step();
  }
}

bool WorldTest::StepUntil(const std::function<bool()>& condition, int max_frames, double dt) {
  for (int i = 0; i < max_frames; ++i) {
    if (condition()) return true;
    Step(1, dt);
  }
  // The last frame may have made it true.
  return condition();
}

}  // namespace torvo::testing
