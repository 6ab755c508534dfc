// GPU cost of the water's reflection, the scene copy and the custom depth on the GLES 3 device
// (llvmpipe in CI) at 1280 x 720, each against an anchor measured in the same run:
//   BM_WaterReflection / BM_HandReflection: the water's reflection step for the main camera (its
//     private camera, the mirrored matrices, the oblique clip, culling and fog switched) against
//     the same mirrored camera set up once by hand and rendered into a 256 x 256 target.
//     Target: <= 1.1 x the anchor.
//   BM_SceneCopy / BM_FullScreenCopy: the scene copy's command buffer (a half-size temporary, the
//     copy into it, the global texture) against one full-screen copy pass. Target: <= 0.5 x.
//   BM_CustomDepthStillCamera / BM_CustomDepthMovingCamera: a requested custom depth of 64 marked
//     cubes before a camera renders; still, it draws nothing (counter depth_renders 0).
// Each iteration is finished on the GPU (FinishGpu) before the clock stops. Ratios from medians
// of interleaved repetitions:
//   water_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>

#include "gpu_timing.h"
#include "graphics/characters/custom_depth.h"
#include "graphics/environment/register_environment_components.h"
#include "graphics/environment/water.h"
#include "graphics/posteffects/scene2texture_handler.h"
#include "launch/shell_services.h"
#include "headless_device.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;

constexpr int kWidth = 1280, kHeight = 720;

std::shared_ptr<Device> Headless(benchmark::State& state) { return HeadlessDevice(state, kWidth, kHeight); }

/// A world on the GLES device: a main camera above a lake with 24 lit cubes around it.
struct LakeWorld {
  World world;
  std::unique_ptr<SceneRenderer> renderer;
  std::shared_ptr<Camera> camera;
  std::shared_ptr<Vantrel::Water::Water> water;

  explicit LakeWorld(std::shared_ptr<Device> device) {
    ShellServices::Release();
    Vantrel::RegisterEnvironmentComponents();
    world.application().set_screen_size(kWidth, kHeight);
    renderer = std::make_unique<SceneRenderer>(world, std::move(device));
    renderer->set_present(false);
    auto cam = world.CreateObject("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 3, -10});
    cam->transform().set_euler_angles({15, 0, 0});
    camera = cam->AddComponent<Camera>();
    camera->clear_flags = CameraClearFlags::kSolidColor;
    auto lit = std::make_shared<Material>(Shader::Find("Torvo/Lit/Diffuse"));
    for (int i = 0; i < 24; ++i) {
      auto o = world.CreateObject("Cube");
      o->transform().set_position({static_cast<float>(i % 8) * 2.0f - 7.0f, 1.0f + static_cast<float>(i / 8), 6.0f + static_cast<float>(i % 3)});
      o->AddComponent<MeshFilter>()->mesh = Mesh::Cube();
      o->AddComponent<MeshRenderer>()->set_shared_material(lit);
    }
    auto lake = world.CreateObject("Lake");
    lake->transform().set_rotation(glm::angleAxis(kPi / 2, Vec3(1, 0, 0)));
    lake->transform().set_local_scale({30, 30, 1});
    lake->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
    lake->AddComponent<MeshRenderer>()->set_shared_material(
        std::make_shared<Material>(Shader::Find("Hiden/Vantrel/Nature/Water")));
    lake->SetActive(false);
    water = lake->AddComponent<Vantrel::Water::Water>();
    water->m_ReflectLayers = ~(1 << 4);
    lake->SetActive(true);
    world.Step();  // starts everything and builds the programs
  }
  ~LakeWorld() {
    renderer.reset();
    ShellServices::Release();
  }
};

void BM_WaterReflection(benchmark::State& state) {
  auto device = Headless(state);
  if (!device) return;
  LakeWorld lake(device);
  for (auto _ : state) {
    lake.water->OnWillRenderObject(*lake.camera);
    FinishGpu(*device);
  }
}
BENCHMARK(BM_WaterReflection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandReflection(benchmark::State& state) {
  auto device = Headless(state);
  if (!device) return;
  LakeWorld lake(device);
  // The water's own reflection camera, once, gives the matrices the hand-made one copies.
  lake.water->OnWillRenderObject(*lake.camera);
  auto mirrored = lake.water->ReflectionCameraFor(*lake.camera);
  auto o = lake.world.CreateObject("Hand Mirror");
  auto hand = o->AddComponent<Camera>();
  hand->set_enabled(false);
  hand->clear_flags = lake.camera->clear_flags;
  hand->background_color = lake.camera->background_color;
  hand->culling_mask = mirrored->culling_mask;
  hand->allow_hdr = false;
  hand->allow_msaa = false;
  hand->set_world_to_camera_matrix(mirrored->world_to_camera_matrix());
  hand->set_projection_matrix(mirrored->projection_matrix());
  hand->target_texture = RenderTexture::Create({256, 256, 16, RenderTextureFormat::kARGB32}, "hand");
  for (auto _ : state) {
    Graphics::SetInvertCulling(true);
    hand->Render();
    Graphics::SetInvertCulling(false);
    FinishGpu(*device);
  }
}
BENCHMARK(BM_HandReflection)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A camera drawing into a full-screen texture that holds a picture.
std::shared_ptr<Camera> PictureCamera(World& world) {
  auto cam = world.CreateObject("Camera")->AddComponent<Camera>();
  cam->target_texture = RenderTexture::Create({kWidth, kHeight, 0, RenderTextureFormat::kARGB32}, "scene");
  Graphics::SetRenderTarget(cam->target_texture.get());
  Graphics::ClearRenderTarget(true, true, Color(0.3f, 0.6f, 0.9f, 1.0f));
  return cam;
}

void BM_SceneCopy(benchmark::State& state) {
  auto device = Headless(state);
  if (!device) return;
  Graphics::SetDevice(device);
  World world;
  world.application().set_screen_size(kWidth, kHeight);
  auto cam = PictureCamera(world);
  Vantrel::Scene2TextureHandler handler;
  handler.command_buffer()->Execute(*device, cam.get());  // builds the program outside the timing
  FinishGpu(*device);
  for (auto _ : state) {
    handler.command_buffer()->Execute(*device, cam.get());
    FinishGpu(*device);
  }
  Graphics::SetDevice(nullptr);
  RenderTexture::ClearTemporaryPool();
}
BENCHMARK(BM_SceneCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenCopy(benchmark::State& state) {
  auto device = Headless(state);
  if (!device) return;
  Graphics::SetDevice(device);
  {
    World world;
    bench::FullScreenCopy copy(*device, PictureCamera(world)->target_texture);
    for (auto _ : state) copy.TimeMs();
  }
  Graphics::SetDevice(nullptr);
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void CustomDepth(benchmark::State& state, bool moving) {
  auto device = Headless(state);
  if (!device) return;
  LakeWorld lake(device);
  auto depth = lake.camera->object()->AddComponent<Vantrel::CustomDepthRenderer>();
  auto mesh = Mesh::Cube();
  auto request = [&] {
    depth->SetIsNeedRender(true);
    for (int i = 0; i < 64; ++i)
      depth->AddMesh(mesh, glm::translate(Mat4(1.0f), Vec3(static_cast<float>(i % 8) - 4.0f, 0.5f, static_cast<float>(i / 8))));
    depth->OnPreRender(*lake.camera);
  };
  request();  // the first render
  FinishGpu(*device);
  const int before = depth->render_count();
  float x = 0.0f;
  for (auto _ : state) {
    if (moving) lake.camera->transform().set_position({x += 0.001f, 3, -10});
    request();
    FinishGpu(*device);
  }
  state.counters["depth_renders"] = static_cast<double>(depth->render_count() - before);
}
void BM_CustomDepthStillCamera(benchmark::State& state) { CustomDepth(state, false); }
void BM_CustomDepthMovingCamera(benchmark::State& state) { CustomDepth(state, true); }
BENCHMARK(BM_CustomDepthStillCamera)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CustomDepthMovingCamera)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
