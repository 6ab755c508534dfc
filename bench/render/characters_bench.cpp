// Character rendering on the GLES 3 device (llvmpipe in CI) at 1280 x 720, against C = one
// full-screen copy pass measured in the same run. Every round times, one after the other
// (interleaved), the copy and the work measured, each finished on the GPU before its clock
// stops; the counters are medians over the rounds:
//   BM_ProjectedShadow: shadow_xC = the 2048 x 2048 projected shadow's work in a frame / C: the
//     shadow camera's pass into its texture, plus the projector's pass on the ground (the main
//     camera with the projector less the main camera without). Target: <= 2.
//   BM_SceneryFade50: the scenery fade's frame (its sweep and its alpha step) with 50 blockers
//     tracked and fading and the camera moving (a sweep every frame), in ms and as a multiple of
//     C. Target: < 0.2 ms.
//   characters_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "gpu_timing.h"
#include "graphics/characters/pj_shadow.h"
#include "graphics/characters/register_character_components.h"
#include "graphics/characters/scene_block_transparent.h"
#include "graphics/quality/graphics_manager.h"
#include "headless_device.h"
#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/physics/collider.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;

constexpr int kWidth = 1280, kHeight = 720;

std::shared_ptr<MeshRenderer> Part(World& world, const char* name, Vec3 at, Vec3 scale, const char* shader, int layer = 0) {
  auto o = world.CreateObject(name);
  o->set_layer(layer);
  o->transform().set_position(at);
  o->transform().set_local_scale(scale);
  o->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
  auto r = o->AddComponent<MeshRenderer>();
  r->set_shared_material(std::make_shared<Material>(Shader::Find(shader)));
  return r;
}

void BM_ProjectedShadow(benchmark::State& state) {
  auto device = HeadlessDevice(state, kWidth, kHeight);
  if (!device) return;
  ShellServices::Release();
  Vantrel::RegisterCharacterComponents();
  {
    World world;
    world.application().set_screen_size(kWidth, kHeight);
    world.layers().SetName(10, "ShadowObject");
    SceneRenderer renderer(world, device);
    renderer.set_present(false);
    auto cam = world.CreateObject("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 5, -8});
    cam->transform().LookAt(Vec3(0, 0.8f, 0));
    cam->AddComponent<Camera>()->clear_flags = CameraClearFlags::kSolidColor;
    Part(world, "Ground", {0, -0.05f, 0}, {20, 0.1f, 20}, "Vantrel/Diffuse");
    // A figure of boxes on the shadow layer: torso, head, legs, arms.
    Part(world, "Torso", {0, 1.3f, 0}, {0.6f, 0.7f, 0.3f}, "Vantrel/Role/Opaque", 10);
    Part(world, "Head", {0, 1.85f, 0}, {0.3f, 0.3f, 0.3f}, "Vantrel/Role/Skin", 10);
    Part(world, "Legs", {0, 0.5f, 0}, {0.45f, 0.95f, 0.25f}, "Vantrel/Role/Opaque", 10);
    Part(world, "Arms", {0, 1.35f, 0}, {1.4f, 0.15f, 0.15f}, "Vantrel/Role/Opaque", 10);
    auto pj = world.CreateObject("PJShadow");
    pj->SetActive(false);
    pj->transform().set_position({2.5f, 6, 2});
    pj->transform().LookAt(Vec3(0, 0.8f, 0));
    auto projector = pj->AddComponent<Projector>();
    projector->field_of_view = 45.0f;
    projector->near_clip_plane = 0.5f;
    projector->far_clip_plane = 14.0f;
    projector->material = std::make_shared<Material>(Shader::Find("Vantrel/PJShadow/Projector"));
    auto shadow = pj->AddComponent<PJShadow>();
    shadow->render_shader = Shader::Find("Hidden/Vantrel/PJShadow/Caster");
    PJShadow::setShadowSize(2048);
    pj->SetActive(true);
    world.Step();  // starts everything, places the shadow camera and builds the programs
    world.Step();
    auto main_camera = Camera::main(world);
    auto shadow_camera = shadow->shadowCamera();
    // The shadow's work in a frame: its camera's pass into the texture, and the projector's pass
    // over the ground in the main camera (the main camera with it, less the main camera without).
    auto shadow_pass = [&] { return bench::GpuMs(*device, [&] { shadow_camera->Render(); }); };
    auto main_pass = [&](bool projecting) {
      projector->set_enabled(projecting);
      return bench::GpuMs(*device, [&] { main_camera->Render(); });
    };
    shadow_pass();
    main_pass(true);
    main_pass(false);
    bench::FullScreenCopy c(*device, kWidth, kHeight);

    std::vector<double> c_ms, shadow_ms, with_ms, without_ms;
    for (auto _ : state) {
      c_ms.push_back(c.TimeMs());
      shadow_ms.push_back(shadow_pass());
      with_ms.push_back(main_pass(true));
      without_ms.push_back(main_pass(false));
    }
    const double c_median = bench::Median(c_ms);
    const double cost = bench::Median(shadow_ms) + std::max(0.0, bench::Median(with_ms) - bench::Median(without_ms));
    state.counters["C_ms"] = c_median;
    state.counters["camera_pass_ms"] = bench::Median(shadow_ms);
    state.counters["projector_pass_ms"] = bench::Median(with_ms) - bench::Median(without_ms);
    state.counters["shadow_xC"] = c_median > 0.0 ? cost / c_median : 0.0;
    state.counters["texture"] = shadow->shadowTex() ? shadow->shadowTex()->width() : 0;
  }
  ShellServices::Release();
  RenderTexture::ClearTemporaryPool();
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_ProjectedShadow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_SceneryFade50(benchmark::State& state) {
  auto device = HeadlessDevice(state, kWidth, kHeight);
  if (!device) return;
  Graphics::SetDevice(device);
  ShellServices::Release();
  Vantrel::RegisterCharacterComponents();
  {
    auto clock = std::make_shared<VirtualClock>();
    World world(clock);
    auto cam = world.CreateObject("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 1, -20});
    cam->AddComponent<Camera>();
    GraphicsManager::SetRolePosition(Vec3(0.0f));
    // Eight walls in the line of sight (the sweep's most), the first holding 42 panels below it:
    // 50 faded renderers in all.
    for (int w = 0; w < 8; ++w) {
      auto wall = Part(world, "Wall", {0, 1, -2.0f - 2.0f * static_cast<float>(w)}, {3, 3, 0.2f}, "Vantrel/Diffuse");
      wall->object()->AddComponent<BoxCollider>();
      for (int p = 0; w == 0 && p < 42; ++p) {
        auto panel = world.CreateObject("Panel", wall->object());
        panel->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
        panel->AddComponent<MeshRenderer>()->set_shared_material(std::make_shared<Material>(Shader::Find("Vantrel/Diffuse")));
      }
    }
    auto fade = world.CreateObject("Scenery Fade")->AddComponent<Vantrel::SceneBlockTransparent>();
    fade->fadeTime = 1e6f;  // every renderer keeps fading for the whole run
    for (int i = 0; i < 3; ++i) {
      clock->Advance(1.0 / 60.0);
      world.Step();  // starts the component; the frame's delta time stays 1/60 s
    }
    // The component's own frame, called by hand: the sweep (the camera moves every frame) and the
    // alpha step of every tracked renderer.
    auto step = [&](int i, bool move) {
      if (move) cam->transform().set_position({0.001f * static_cast<float>(i % 100), 1, -20});
      // Work of the CPU only: no GPU to wait for.
      const auto t0 = std::chrono::steady_clock::now();
      fade->OnLateUpdate();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    bench::FullScreenCopy c(*device, kWidth, kHeight);
    std::vector<double> c_ms, fade_ms, still_ms;
    int i = 3;
    for (auto _ : state) {
      c_ms.push_back(c.TimeMs());
      fade_ms.push_back(step(i++, true));
      still_ms.push_back(step(i, false));
    }
    const double c_median = bench::Median(c_ms), ms = bench::Median(fade_ms);
    state.counters["C_ms"] = c_median;
    state.counters["frame_ms"] = ms;
    state.counters["still_frame_ms"] = bench::Median(still_ms);  // no sweep: the alpha step alone
    state.counters["frame_xC"] = c_median > 0.0 ? ms / c_median : 0.0;
    state.counters["tracked"] = static_cast<double>(fade->trackedCount());
    state.counters["sweeps"] = fade->castCount();
  }
  ShellServices::Release();
  RenderTexture::ClearTemporaryPool();
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_SceneryFade50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
