/*
 * Collects the hierarchy's colliders and bodies once at creation, then flips them together between
 * frozen and simulated; parts added later are not picked up.
 */
#include "gameplay/ragdoll.h"

#include "torvo/core/scene_object.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/rigidbody.h"

void Ragdoll::OnCreate() {
  colliders = object()->GetComponentsInChildren<torvo::Collider>(true);
  rigidbodies = object()->GetComponentsInChildren<torvo::Rigidbody>(true);
  EnablePhysics(false);
}

void Ragdoll::EnablePhysics(bool enable) {
  for (const auto& c : colliders)
    if (!torvo::IsNull(c)) c->set_enabled(enable);
  for (const auto& b : rigidbodies)
    if (!torvo::IsNull(b)) b->set_is_kinematic(!enable);
}

void Ragdoll::ApplyForce(const torvo::Vec3& dir) {
  // Must come before the impulse, since a kinematic body does not respond to forces.
  EnablePhysics(true);
  // With the default force and up, dir (1, 0, 0) gives the impulse (10, 5, 0).
  const torvo::Vec3 impulse(dir.x * force, (dir.y + up) * force, dir.z * force);
  for (const auto& b : rigidbodies)
    if (!torvo::IsNull(b)) b->AddForce(impulse, torvo::ForceMode::kImpulse);
}

void Ragdoll::Stop() { EnablePhysics(false); }
