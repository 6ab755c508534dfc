// The post-effect stack at 1280 x 720 on the GLES 3 device (llvmpipe in CI) at each quality
// level, against C = one full-screen copy pass measured in the same run. Every round times the
// copy and the four levels one after the other (interleaved), each finished on the GPU before
// its clock stops (timer queries are wrong on llvmpipe); the counters are medians over rounds:
// C in ms, each level's cost as a multiple of C, and the passes each level draws.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu_timing.h"
#include "graphics/posteffects/orin_post_effect.h"
#include "graphics/posteffects/register_posteffects_components.h"
#include "graphics/quality/feature_quality.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;
using Vantrel::PostEffectsQuality;
using Vantrel::ImageEffect::OrinPostEffect;

constexpr int kWidth = 1280, kHeight = 720;

/// A lookup table that leaves colours as they are (a strip of 16 slices of 16 x 16).
std::shared_ptr<Texture2D> IdentityLut() {
  constexpr int n = 16;
  auto lut = std::make_shared<Texture2D>("Identity", n * n, n);
  const float k = 1.0f / (n - 1);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) lut->SetPixel(b * n + r, g, {r * k, g * k, b * k, 1.0f});
  return lut;
}

void BM_PostEffectStack(benchmark::State& state) {
  DeviceOptions o;
  o.type = DeviceType::kHeadless;
  o.width = kWidth;
  o.height = kHeight;
  auto created = CreateDevice(o);
  if (!created) {
    state.SkipWithError(("no GLES device: " + created.status().detail()).c_str());
    return;
  }
  std::shared_ptr<Device> device = *created;
  Graphics::SetDevice(device);
  Vantrel::RegisterPostEffectComponents();
  {
    World world;
    world.application().set_screen_size(kWidth, kHeight);
    auto cam_obj = world.CreateObject("Camera");
    cam_obj->SetActive(false);
    auto cam = cam_obj->AddComponent<Camera>();
    auto fx = cam_obj->AddComponent<OrinPostEffect>();
    // The scene configures every effect; the level decides which run.
    fx->_sunShaftsEnabled = fx->_bloomEnabled = fx->_radialBlurEnabled = fx->_lutEnabled = true;
    fx->_vignettingEnabled = fx->_saturationEnable = true;
    fx->_bloomIntensity = 5.0f;
    fx->_lutTexture = IdentityLut();
    auto sun = world.CreateObject("Sun");
    sun->transform().set_position({20.0f, 30.0f, 200.0f});
    fx->_sunTransform = sun->transform_ptr();
    cam_obj->SetActive(true);

    RenderTextureDesc d{kWidth, kHeight, 0, RenderTextureFormat::kARGBHalf};
    auto source = RenderTexture::Create(d, "frame");
    auto dest = RenderTexture::Create({kWidth, kHeight, 0, RenderTextureFormat::kARGB32}, "screen");
    Graphics::SetRenderTarget(source.get());
    Graphics::ClearRenderTarget(true, true, Color(0.4f, 0.6f, 0.9f, 1.0f));
    bench::FullScreenCopy copy(*device, source);

    const PostEffectsQuality::Quality levels[] = {PostEffectsQuality::Quality::Low, PostEffectsQuality::Quality::Medium,
                                                  PostEffectsQuality::Quality::High,
                                                  PostEffectsQuality::Quality::Highest};
    // One stack frame at a level: nothing at all when the level leaves the component disabled.
    auto stack = [&](PostEffectsQuality::Quality level, int* passes) {
      PostEffectsQuality::SetQualityLevel(level);
      if (!fx->is_active_and_enabled()) {
        *passes = 0;
        return 0.0;
      }
      const double ms = bench::GpuMs(*device, [&] { fx->OnRenderImage(*cam, *source, dest.get()); });
      *passes = fx->last_pass_count();
      RenderTexture::TickTemporaryPool();
      return ms;
    };
    int passes[4] = {};
    for (auto level : levels) stack(level, &passes[0]);  // builds every program outside the timing

    std::vector<double> c_ms, ms[4];
    for (auto _ : state) {
      c_ms.push_back(copy.TimeMs());
      for (int i = 0; i < 4; ++i) ms[i].push_back(stack(levels[i], &passes[i]));
    }
    const double c = bench::Median(c_ms);
    state.counters["C_ms"] = c;
    const char* names[] = {"low", "medium", "high", "highest"};
    for (int i = 0; i < 4; ++i) {
      state.counters[std::string(names[i]) + "_xC"] = c > 0.0 ? bench::Median(ms[i]) / c : 0.0;
      state.counters[std::string(names[i]) + "_passes"] = passes[i];
    }
    ShellServices::Release();
  }
  RenderTexture::ClearTemporaryPool();
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_PostEffectStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
