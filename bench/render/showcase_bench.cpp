// One frame of the graphics showcase (demo/scenes/showcase.torvo, loaded as torvo-player loads
// it) at 1280 x 720 on the GLES 3 device (llvmpipe in CI), at each level of the quality table,
// against C = one full-screen copy pass measured in the same run.
//
// The tour runs to its still view (frame 250, where it shows the whole scene at every level),
// then stops, and game time runs again so the frames animate as in play. Every round times the
// copy and one frame at each level from the highest down (interleaved); a level's first frame
// after the switch is not timed, so the figures are steady frames and not the switch. A frame is
// World::Step (scripts, animation, physics, every camera with its post effects, the present),
// finished on the GPU before the clock stops. Counters, medians over the rounds: C in ms and
// each level's frame in units of C.
//   build/release/bench/render/showcase_bench   (15 rounds)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpu_timing.h"
#include "graphics/quality/graphics_setup.h"
#include "headless_device.h"
#include "launch/shell_services.h"
#include "scene_file.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;
using Vantrel::GraphicsSetup;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kStillViewFrame = 250;  // the tour's still view (showcase-tour.lua)

struct Level {
  const char* name;
  int setting;  // what the scripts write to GraphicsSetup.QualityLevel
};
constexpr Level kLevels[] = {{"high", 4}, {"medium", 3}, {"low", 2}, {"lowest", 1}};

void BM_ShowcaseFrame(benchmark::State& state) {
  auto device = HeadlessDevice(state, kWidth, kHeight);
  if (!device) return;
  auto opened = SceneFile::Open((std::filesystem::path(TORVO_SOURCE_DIR) / "demo/scenes/showcase.torvo").string());
  if (!opened) {
    state.SkipWithError(opened.status().detail().c_str());
    return;
  }
  {
    World world;
    world.application().set_screen_size(kWidth, kHeight);
    SceneRenderer renderer(world, device);
    if (Status built = (*opened)->Instantiate(world); !built) {
      state.SkipWithError(built.detail().c_str());
      ShellServices::Release();
      return;
    }
    for (int frame = 0; frame < kStillViewFrame; ++frame) world.Step();
    if (auto tour = world.FindObject("Tour")) tour->SetActive(false);
    world.time().set_time_scale(1.0f);

    bench::FullScreenCopy copy(*device, kWidth, kHeight);

    std::vector<double> c_ms, ms[std::size(kLevels)];
    for (auto _ : state) {
      c_ms.push_back(copy.TimeMs());
      for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        GraphicsSetup::SetQualityLevel(kLevels[i].setting);
        world.Step();
        ms[i].push_back(bench::GpuMs(*device, [&] { world.Step(); }));
      }
    }
    const double c = bench::Median(c_ms);
    state.counters["C_ms"] = c;
    for (std::size_t i = 0; i < std::size(kLevels); ++i)
      state.counters[std::string(kLevels[i].name) + "_xC"] = c > 0.0 ? bench::Median(ms[i]) / c : 0.0;
    ShellServices::Release();
  }
  RenderTexture::ClearTemporaryPool();
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_ShowcaseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
