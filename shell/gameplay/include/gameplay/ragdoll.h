#pragma once
// Ragdoll: a character whose colliders and bodies (everything in its hierarchy) stay frozen and
// switched off until pushed. Set up when the component is created, so a push in the same frame
// is kept. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {
class Collider;
class Rigidbody;
}  // namespace torvo

class Ragdoll final : public torvo::Component {
 public:
  const char* type_name() const override { return "Ragdoll"; }

  std::vector<std::shared_ptr<torvo::Collider>> colliders;
  std::vector<std::shared_ptr<torvo::Rigidbody>> rigidbodies;
  /// Newton-seconds per unit of the push's direction.
  float force = 10.0f;
  /// Added to the push's y before scaling, so every push lifts.
  float up = 0.5f;

  /// Colliders on exactly when `enable`; bodies kinematic exactly when not.
  void EnablePhysics(bool enable);
  /// Physics on, then every body gets the impulse (dir.x, dir.y + up, dir.z) x force.
  void ApplyForce(const torvo::Vec3& dir);
  /// Physics off: the bodies freeze where they are.
  void Stop();

  void OnCreate() override;
};
