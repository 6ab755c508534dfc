// Particle systems with 10,000 live particles.
//   BM_ParticleSimulate: one frame (1/60 s) of ParticleSystem::Simulate: age, gravity, move.
//     Target: under 3 ms.
//   BM_PlainLoopAnchor: the same arithmetic on the same count as a plain loop over a
//     struct-of-arrays of floats (age, retire test, gravity, move). Target: simulation >= 0.5 x
//     the anchor's speed.
//   BM_ParticleQuads: the renderer's work for one camera: sort back to front, build 40,000
//     vertices of quads.
//   BM_ParticleFrame: a whole World::Step of the system with its renderer, one camera, the
//     recording device (simulation, culling, quads, the draw call).
// Ratios from medians of interleaved repetitions:
//   particles_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "torvo/anim/particle_system.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"

namespace {

using namespace torvo;

constexpr int kParticles = 10000;
constexpr float kFrame = 1.0f / 60.0f;

// A world on a virtual clock holding one system of kParticles particles that outlive the run,
// spread in a box and flying out of it, with gravity on.
struct Scene {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  World world{clock};
  std::shared_ptr<ParticleSystem> system;
  Scene() {
    auto o = world.CreateObject("Fx");
    system = std::make_shared<ParticleSystem>();
    system->play_on_awake = false;
    system->auto_random_seed = false;
    system->rate = 0.0f;
    system->max_particles = kParticles;
    system->shape = ParticleShape::kSphere;
    system->shape_radius = 5.0f;
    system->start_speed = {0.5f, 2.0f};
    system->start_lifetime = {1e9f, 1e9f};
    system->gravity_modifier = 0.1f;
    o->Attach(system);
    system->Emit(kParticles);
  }
};

void BM_ParticleSimulate(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.system->Simulate(kFrame);
    benchmark::DoNotOptimize(scene.system->particles().position.data());
  }
  if (scene.system->particle_count() != kParticles) state.SkipWithError("particles died");
  state.counters["particles"] = kParticles;
}
BENCHMARK(BM_ParticleSimulate)->Unit(benchmark::kMicrosecond);

// The same values as the system's (positions, velocities, ages, lifetimes), one float array
// per component.
void BM_PlainLoopAnchor(benchmark::State& state) {
  Scene scene;
  const ParticleArrays& p = scene.system->particles();
  std::vector<float> x(kParticles), y(kParticles), z(kParticles), vx(kParticles), vy(kParticles), vz(kParticles),
      age(kParticles), life(kParticles);
  for (int i = 0; i < kParticles; ++i) {
    const auto k = static_cast<std::size_t>(i);
    x[k] = p.position[k].x, y[k] = p.position[k].y, z[k] = p.position[k].z;
    vx[k] = p.velocity[k].x, vy[k] = p.velocity[k].y, vz[k] = p.velocity[k].z;
    age[k] = p.age[k], life[k] = p.lifetime[k];
  }
  const float fall = -9.81f * 0.1f * kFrame;
  for (auto _ : state) {
    std::size_t n = age.size();
    for (std::size_t i = 0; i < n;) {
      age[i] += kFrame;
      if (age[i] >= life[i]) {
        --n;
        x[i] = x[n], y[i] = y[n], z[i] = z[n], vx[i] = vx[n], vy[i] = vy[n], vz[i] = vz[n], age[i] = age[n], life[i] = life[n];
        continue;
      }
      vy[i] += fall;
      x[i] += vx[i] * kFrame;
      y[i] += vy[i] * kFrame;
      z[i] += vz[i] * kFrame;
      ++i;
    }
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::DoNotOptimize(z.data());
  }
  state.counters["particles"] = kParticles;
}
BENCHMARK(BM_PlainLoopAnchor)->Unit(benchmark::kMicrosecond);

void BM_ParticleQuads(benchmark::State& state) {
  Scene scene;
  auto renderer = scene.system->object()->AddComponent<ParticleSystemRenderer>();
  for (auto _ : state) {
    renderer->BuildMesh({0, 0, -20}, {0, 0, 1});
    benchmark::DoNotOptimize(renderer->mesh()->positions.data());
  }
}
BENCHMARK(BM_ParticleQuads)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrame(benchmark::State& state) {
  Scene scene;
  scene.system->Play();
  auto renderer = scene.system->object()->AddComponent<ParticleSystemRenderer>();
  renderer->set_shared_material(std::make_shared<Material>(Shader::Find("Torvo/Particles/Additive"), "fx"));
  auto cam = scene.world.CreateObject("Cam");
  cam->transform().set_position({0, 0, -20});
  cam->AddComponent<Camera>();
  auto device = std::make_shared<RecordingDevice>();
  device->set_keep_values(false);
  SceneRenderer drawing(scene.world, device);
  for (auto _ : state) {
    scene.clock->Advance(kFrame);
    scene.world.Step();
    device->ClearOps();
  }
  if (renderer->mesh()->positions.size() != 4u * kParticles) state.SkipWithError("the quads were not built");
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
