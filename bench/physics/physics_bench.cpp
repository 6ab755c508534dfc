// The physics layer against the same work done through Bullet's own API, in one run.
//   BM_StepOurs / BM_StepBullet: one fixed step (World::Step with its physics phase, against
//     stepSimulation) of 1,000 boxes resting on a floor and 200 spheres moving freely; ours also
//     mirrors the moved bodies into their transforms, Bullet's into its default motion states.
//   BM_RaysOurs / BM_RaysBullet: 10,000 nearest-hit ray casts against 1,000 colliders (a grid of
//     boxes and spheres), Physics::Raycast against rayTest with the closest-hit callback.
// Target: ours at least 0.8 x Bullet's speed (Bullet's time / ours). Ratios from medians of
// interleaved repetitions:
//   physics_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "torvo/core/world.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/physics.h"
#include "torvo/physics/rigidbody.h"

namespace {

using namespace torvo;

constexpr int kResting = 1000;
constexpr int kMoving = 200;
constexpr int kColliders = 1000;
constexpr int kRays = 10000;
constexpr float kStep = 0.02f;

// Rows of 32 boxes, 1.5 m apart, so unit boxes have 0.5 m between them and do not touch. Box 999
// is in column 7 of row 31, at x = -13.5, z = 22.5; a centre at y = 0.5 puts its underside on the
// floor.
Vec3 RestingAt(int i) { return {(i % 32) * 1.5f - 24.0f, 0.5f, (i / 32) * 1.5f - 24.0f}; }
// A wall of 20 x 10 spheres, 2 m apart, from y = 10 up to 28. With a radius of 0.4 and one common
// velocity along z they meet neither each other nor the boxes, whose tops are at y = 1.
Vec3 MovingAt(int i) { return {(i % 20) * 2.0f - 20.0f, 10.0f + (i / 20) * 2.0f, -30.0f}; }
// At 0.02 s a step this is 0.04 m per step. It is also above Bullet's default linear sleeping
// threshold of 0.8, so the spheres stay awake while the boxes come to rest.
const Vec3 kMovingVelocity(0.0f, 0.0f, 2.0f);

// --- stepping ---------------------------------------------------------------------------------

void BM_StepOurs(benchmark::State& state) {
  // World time comes from this clock, which moves only when the loops below advance it by exactly
  // one fixed step before World::Step. Real time spent in an iteration therefore does not change
  // the amount of simulation done.
  auto clock = std::make_shared<VirtualClock>();
  World world(clock);
  world.time().set_fixed_delta_time(kStep);
  auto floor = world.CreateObject("Floor");
  floor->transform().set_position({0, -0.5f, 0});
  // No Rigidbody is added here, which makes the floor the static counterpart of the zero-mass body
  // in BM_StepBullet. Height 1 centred at -0.5 puts its top at y = 0.
  floor->AddComponent<BoxCollider>()->set_size({100, 1, 100});
  for (int i = 0; i < kResting; ++i) {
    auto o = world.CreateObject("Resting");
    o->transform().set_position(RestingAt(i));
    o->AddComponent<BoxCollider>();
    o->AddComponent<Rigidbody>();
  }
  std::vector<std::shared_ptr<Rigidbody>> moving;
  for (int i = 0; i < kMoving; ++i) {
    auto o = world.CreateObject("Moving");
    o->transform().set_position(MovingAt(i));
    o->AddComponent<SphereCollider>()->set_radius(0.4f);
    auto body = o->AddComponent<Rigidbody>();
    body->set_use_gravity(false);
    // Bullet's construction info leaves damping at zero, so the drag is cleared here to give both
    // sides the same motion.
    body->set_angular_drag(0.0f);
    moving.push_back(body);
  }
  world.Step();
  for (auto& b : moving) b->set_velocity(kMovingVelocity);
  // 200 steps of 0.02 s are 4 s of simulated time, longer than the 2 s Bullet by default wants a
  // body to be slow before it may sleep.
  for (int i = 0; i < 200; ++i) {  // let the resting ones settle and sleep
    clock->Advance(kStep);
    world.Step();
  }
  for (auto _ : state) {
    clock->Advance(kStep);
    world.Step();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepOurs)->Unit(benchmark::kMicrosecond);

// A Bullet world together with what it points to. Bullet keeps raw pointers and frees none of
// these, so the member order matters: the world is built after the parts it refers to, and on
// destruction the objects go first, then their motion states and shapes, and the world after them.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btMotionState>> states;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  BulletWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
  ~BulletWorld() {
    // Members are destroyed after this body, objects before the world. Without the removal the
    // world's own destructor would walk over freed objects.
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  // Adds a rigid body; mass 0 makes it static, with zero inertia. A unit box of mass 1 gets 1/12 *
  // (1 + 1), about 0.167, on each axis. The returned pointer stays valid as long as this
  // BulletWorld, since moving the unique_ptr does not move the body.
  btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, const Vec3& at, float mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    // Has to exist before the body, whose constructor takes its starting transform from the motion
    // state.
    auto motion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, motion.get(), shape.get(), inertia));
    btRigidBody* raw = body.get();
    world.addRigidBody(raw);
    shapes.push_back(std::move(shape));
    states.push_back(std::move(motion));
    objects.push_back(std::move(body));
    return raw;
  }
  void AddStatic(std::unique_ptr<btCollisionShape> shape, const Vec3& at) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape.get());
    // The shape and transform must be set before addCollisionObject, which computes the bounding
    // box for the broadphase from them. The ray benchmark does not step the world, so nothing
    // would refresh that box later.
    object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    world.addCollisionObject(object.get());
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(object));
  }
};

void BM_StepBullet(benchmark::State& state) {
  BulletWorld b;
  // btBoxShape takes half extents, so this is the same 100 x 1 x 100 floor as in BM_StepOurs.
  b.Add(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)), {0, -0.5f, 0}, 0.0f);
  for (int i = 0; i < kResting; ++i) b.Add(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)), RestingAt(i), 1.0f);
  for (int i = 0; i < kMoving; ++i) {
    btRigidBody* body = b.Add(std::make_unique<btSphereShape>(0.4f), MovingAt(i), 1.0f);
    // addRigidBody has already given the body the world's gravity, so it is cleared after Add; the
    // flag keeps a later change of the world's gravity from setting it again.
    body->setGravity(btVector3(0, 0, 0));
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setLinearVelocity(btVector3(kMovingVelocity.x, kMovingVelocity.y, kMovingVelocity.z));
  }
  // With 0 as the maximum number of substeps Bullet simulates one step of exactly kStep, instead
  // of collecting time and cutting it into its own fixed steps.
  for (int i = 0; i < 200; ++i) b.world.stepSimulation(kStep, 0);
  for (auto _ : state) b.world.stepSimulation(kStep, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepBullet)->Unit(benchmark::kMicrosecond);

// --- ray casts --------------------------------------------------------------------------------

Vec3 ColliderAt(int i) { return {(i % 10) * 3.0f - 15.0f, ((i / 10) % 10) * 3.0f, (i / 100) * 3.0f - 15.0f}; }

// The fixed seed gives both ray benchmarks the same rays. They run from z = -40 to z = 40, right
// through the collider grid (z from -15 to 12), with x within 20 and y between 5 and 25 at both
// ends, so they cross it at varied angles.
struct Rays {
  std::vector<Vec3> from, to;
  Rays() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    for (int i = 0; i < kRays; ++i) {
      from.push_back({spread(random), 15.0f + spread(random) * 0.5f, -40.0f});
      to.push_back({spread(random), 15.0f + spread(random) * 0.5f, 40.0f});
    }
  }
};

void BM_RaysOurs(benchmark::State& state) {
  World world(std::make_shared<VirtualClock>());
  for (int i = 0; i < kColliders; ++i) {
    auto o = world.CreateObject("Target");
    o->transform().set_position(ColliderAt(i));
    // Odd indices become boxes and even ones spheres, as in BM_RaysBullet. Collider 37 is a box at
    // (6, 9, -15).
    if (i % 2)
      o->AddComponent<BoxCollider>();
    else
      o->AddComponent<SphereCollider>();
  }
  const Rays rays;
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      // The direction is not normalised; its length is passed as the maximum distance, so the ray
      // ends at the same point as Bullet's from-to segment.
      const Vec3 d = rays.to[static_cast<std::size_t>(i)] - rays.from[static_cast<std::size_t>(i)];
      hits += Physics::Raycast(rays.from[static_cast<std::size_t>(i)], d, glm::length(d), kAllLayers) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  // Average hits per pass over the rays. Comparing it with the same counter in BM_RaysBullet shows
  // whether the two sides found the same amount of geometry.
  state.counters["hits_per_pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RaysOurs)->Unit(benchmark::kMillisecond);

void BM_RaysBullet(benchmark::State& state) {
  BulletWorld b;
  for (int i = 0; i < kColliders; ++i) {
    if (i % 2)
      b.AddStatic(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)), ColliderAt(i));
    else
      b.AddStatic(std::make_unique<btSphereShape>(0.5f), ColliderAt(i));
  }
  const Rays rays;
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const Vec3& f = rays.from[static_cast<std::size_t>(i)];
      const Vec3& t = rays.to[static_cast<std::size_t>(i)];
      // Built anew for each ray, because the callback stores the closest hit fraction so far; a
      // reused one would ignore hits farther along than the previous ray's.
      btCollisionWorld::ClosestRayResultCallback closest(btVector3(f.x, f.y, f.z), btVector3(t.x, t.y, t.z));
      b.world.rayTest(closest.m_rayFromWorld, closest.m_rayToWorld, closest);
      hits += closest.hasHit() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits_per_pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RaysBullet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
