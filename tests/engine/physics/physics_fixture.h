#pragma once
// A world on the virtual clock with helpers that build physics objects in a line or two.

#include <memory>
#include <string>

#include "test_world.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/joint.h"
#include "torvo/physics/physics.h"
#include "torvo/physics/rigidbody.h"

namespace torvo::testing {

class PhysicsTest : public WorldTest {
 protected:
  /// Exactly `steps` physics steps: frames of one fixed step each (a hair more, so rounding in
  /// the clock never drops a step).
  /// The first frame measures no time, so it runs no step: it is run first when still due.
  void Simulate(int steps) {
    if (world_->time().frame_count() == 0) Step(1, 0.0);
    Step(steps, world_->time().fixed_delta_time() + 1e-6);
  }

  std::shared_ptr<SceneObject> Sphere(const std::string& name, const Vec3& at, float radius, bool body,
                                      SceneObject* parent = nullptr) {
    auto o = world_->CreateObject(name, parent);
    o->transform().set_position(at);
    o->AddComponent<SphereCollider>()->set_radius(radius);
    if (body) o->AddComponent<Rigidbody>();
    return o;
  }
  std::shared_ptr<SceneObject> Box(const std::string& name, const Vec3& at, const Vec3& size, bool body = false) {
    auto o = world_->CreateObject(name);
    o->transform().set_position(at);
    o->AddComponent<BoxCollider>()->set_size(size);
    if (body) o->AddComponent<Rigidbody>();
    return o;
  }
  /// A 40 x 1 x 40 floor whose top is at y = 0.
  std::shared_ptr<SceneObject> Floor() { return Box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }
};

}  // namespace torvo::testing
