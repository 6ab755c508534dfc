// GPU cost of full-screen passes on the GLES 3 device (llvmpipe in CI) at 1280 x 720, and the
// CPU cost of one frame of 1,000 renderers on the recording device.
#include <benchmark/benchmark.h>

#include <memory>

#include "headless_device.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;

// Measures two full-screen blits on the GPU and one frame of many renderers on the CPU. Each GPU
// benchmark builds only a material and hands it to RunPass, which owns the device, both targets
// and the timed loop, so their figures differ by the material alone. The CPU benchmark fills a
// world, renders one frame untimed, then times frames recorded by a RecordingDevice.
constexpr int kWidth = 1280, kHeight = 720;

std::shared_ptr<Device> Headless(benchmark::State& state) { return HeadlessDevice(state, kWidth, kHeight); }

// Each iteration is one pass, finished on the GPU before the clock stops.
void RunPass(benchmark::State& state, Material& material) {
  auto device = Headless(state);
  if (!device) return;
  Graphics::SetDevice(device);
  auto source = RenderTexture::Create({kWidth, kHeight, 0, RenderTextureFormat::kARGB32}, "source");
  auto dest = RenderTexture::Create({kWidth, kHeight, 0, RenderTextureFormat::kARGB32}, "dest");
  Graphics::SetRenderTarget(source.get());
  Graphics::ClearRenderTarget(true, true, Color(0.3f, 0.6f, 0.9f, 1.0f));
  Graphics::Blit(source.get(), dest.get(), &material, 0);  // builds the program outside the timing
  // Drains the clear and the warm-up blit, so the first timed iteration does not wait for them.
  FinishGpu(*device);
  for (auto _ : state) {
    Graphics::Blit(source.get(), dest.get(), &material, 0);
    FinishGpu(*device);
  }
  // The flag multiplies by the iterations and divides by the elapsed time: 1280 x 720 = 921,600
  // pixels at 2 ms a pass gives 460.8 million per second.
  state.counters["pixels_per_s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
  // The current device is global state, so it is reset before the next benchmark runs.
  Graphics::SetDevice(nullptr);
}

void BM_FullScreenCopy(benchmark::State& state) {
  Material copy(Shader::Find("Hidden/Torvo/Blit"), "copy");
  RunPass(state, copy);
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NineTapPass(benchmark::State& state) {
  auto parsed = Shader::FromJson(R"({"name": "Bench/NineTap", "passes": [{
    "zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "out vec2 v_uv;\nvoid main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
    "fragment": "uniform sampler2D _MainTex;\nuniform vec4 _Step;\nin vec2 v_uv;\nout vec4 o;\nvoid main() {\n  vec4 s = vec4(0.0);\n  for (int y = -1; y <= 1; ++y)\n    for (int x = -1; x <= 1; ++x)\n      s += texture(_MainTex, v_uv + vec2(float(x), float(y)) * _Step.xy);\n  o = s / 9.0;\n}"}]})");
  if (!parsed) {
    state.SkipWithError(parsed.status().detail().c_str());
    return;
  }
  auto shader = *parsed;
  Material blur(shader, "nine tap");
  // One texel per step, so the loop's offsets of -1 to 1 reach the eight neighbours of each pixel.
  blur.SetVector("_Step", Vec4(1.0f / kWidth, 1.0f / kHeight, 0.0f, 0.0f));
  RunPass(state, blur);
}
BENCHMARK(BM_NineTapPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Culling, sorting, hooks and recording for one camera and N renderers, values recorded or not.
void BM_RecordingFrame(benchmark::State& state) {
  World world;
  auto device = std::make_shared<RecordingDevice>();
  device->set_keep_values(state.range(1) != 0);
  SceneRenderer renderer(world, device);
  auto cam_object = world.CreateObject("Camera");
  cam_object->transform().set_position({0, 0, -60});
  cam_object->AddComponent<Camera>();
  auto mesh = Mesh::Quad();
  std::vector<std::shared_ptr<Material>> materials;
  for (int i = 0; i < 8; ++i) {
    auto m = std::make_shared<Material>(Shader::Find(i % 2 ? "Torvo/Unlit/Texture" : "Torvo/Lit/Diffuse"));
    m->SetColor("_Color", Color(i / 8.0f, 0.5f, 0.5f, 1.0f));
    // One material in eight sorts into a later queue, so 125 of 1,000 renderers use it.
    if (i == 7) m->set_render_queue(3000);
    materials.push_back(m);
  }
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto o = world.CreateObject("r");
    // Fills a 40 x 25 grid: i = 999 lands at x = 19, y = 12, z = 5. Past 1,000 the x and y
    // positions repeat.
    o->transform().set_position({static_cast<float>(i % 40) - 20.0f, static_cast<float>(i / 40 % 25) - 12.0f,
                                 static_cast<float>(i % 7)});
    o->AddComponent<MeshFilter>()->mesh = mesh;
    o->AddComponent<MeshRenderer>()->set_shared_material(materials[static_cast<std::size_t>(i) % materials.size()]);
  }
  renderer.RenderFrame();
  for (auto _ : state) {
    // Without this the operations would pile up over the iterations, and the draws counter below
    // would count more than the last frame.
    device->ClearOps();
    renderer.RenderFrame();
  }
  state.counters["draws"] = static_cast<double>(device->OpsOf(RecordedKind::kDraw).size());
  // kInvert turns renderers per second into seconds per renderer: 1,000 in a 500 us frame gives
  // 5e-7, or 500 ns.
  state.counters["ns_per_renderer"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordingFrame)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
