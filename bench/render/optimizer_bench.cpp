// The scene optimizer on the GLES 3 device (llvmpipe in CI) at 1280 x 720: one frame of a scene
// like the showcase (ground, sun, a few bright objects) with 2,000 static props, as loaded and
// after GraphicsOptimizer (static batching and the shader warm-up), against a full-screen copy
// pass C measured in the same run. Counter draw_calls: GPU draws of one frame. Target: >= 3 x
// fewer draw calls and a faster frame. Each iteration is finished on the GPU (FinishGpu) before
// the clock stops. Figures from medians of interleaved repetitions:
//   optimizer_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>

#include "gpu_timing.h"
#include "graphics/quality/graphics_optimizer.h"
#include "headless_device.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kProps = 2000;

/// The showcase's open ground seen from its tour camera, with props scattered over it in eight
/// materials: crates, posts and stones of the lit shader, each turned and scaled its own way.
struct PropsWorld {
  World world;
  std::unique_ptr<SceneRenderer> renderer;
  std::shared_ptr<SceneObject> props;

  explicit PropsWorld(std::shared_ptr<Device> device) {
    ShellServices::Release();
    world.application().set_screen_size(kWidth, kHeight);
    renderer = std::make_unique<SceneRenderer>(world, std::move(device));
    renderer->set_present(false);
    auto cam = world.CreateObject("Main Camera");
    cam->transform().set_position({0, 14, -30});
    cam->transform().set_euler_angles({28, 0, 0});
    auto camera = cam->AddComponent<Camera>();
    camera->clear_flags = CameraClearFlags::kSolidColor;
    camera->background_color = Color(0.52f, 0.66f, 0.84f, 1.0f);
    camera->far_clip_plane = 200.0f;
    auto sun = world.CreateObject("Sun");
    sun->transform().set_euler_angles({42, -35, 0});
    sun->AddComponent<Light>();

    auto ground = world.CreateObject("Ground");
    ground->transform().set_position({0, -0.05f, 10});
    ground->transform().set_local_scale({90, 0.1f, 90});
    ground->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
    ground->AddComponent<MeshRenderer>()->set_shared_material(Lit(Color(0.35f, 0.55f, 0.3f, 1.0f)));

    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < 8; ++i) materials.push_back(Lit(Color(0.4f + 0.07f * i, 0.8f - 0.05f * i, 0.3f + 0.06f * (i % 3), 1.0f)));
    props = world.CreateObject("Props");
    auto cube = Mesh::Cube();
    for (int i = 0; i < kProps; ++i) {
      auto o = world.CreateObject("Prop", props.get());
      const float x = static_cast<float>(i % 50) * 1.6f - 40.0f, z = static_cast<float>(i / 50) * 1.6f - 20.0f;
      o->transform().set_position({x, 0.4f, z});
      o->transform().set_euler_angles({0, static_cast<float>(i * 37 % 90), 0});
      o->transform().set_local_scale({0.7f, 0.5f + 0.08f * static_cast<float>(i % 9), 0.7f});
      o->AddComponent<MeshFilter>()->mesh = cube;
      o->AddComponent<MeshRenderer>()->set_shared_material(materials[static_cast<std::size_t>(i * 5 % 8)]);
    }
  }
  ~PropsWorld() { ShellServices::Release(); }

  static std::shared_ptr<Material> Lit(Color c) {
    auto m = std::make_shared<Material>(Shader::Find("Torvo/Lit/Diffuse"), "prop");
    m->SetColor("_Color", c);
    return m;
  }
};

void BM_ShowcaseFrame(benchmark::State& state, bool optimized) {
  auto device = HeadlessDevice(state, kWidth, kHeight);
  if (!device) return;
  PropsWorld scene(device);
  if (optimized) {
    Vantrel::GraphicsOptimizer::StaticBatchingCombine(scene.props);
    Vantrel::GraphicsOptimizer::PreloadAllShaders();
  }
  scene.renderer->RenderFrame();  // uploads and programs outside the timing
  FinishGpu(*device);
  const int draws_before = GetGlesStats(*device)->draw_calls;
  scene.renderer->RenderFrame();
  const int draws = GetGlesStats(*device)->draw_calls - draws_before;
  for (auto _ : state) {
    scene.renderer->RenderFrame();
    FinishGpu(*device);
  }
  state.counters["draw_calls"] = draws;
}
BENCHMARK_CAPTURE(BM_ShowcaseFrame, as_loaded, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShowcaseFrame, optimized, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor C: one full-screen copy pass.
void BM_FullScreenCopy(benchmark::State& state) {
  auto device = HeadlessDevice(state, kWidth, kHeight);
  if (!device) return;
  Graphics::SetDevice(device);
  {
    bench::FullScreenCopy copy(*device, kWidth, kHeight);
    for (auto _ : state) copy.TimeMs();
  }
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
