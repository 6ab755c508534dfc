/*
 * Holds a rigid body's settings and passes them to Bullet by two routes. Mass, drag, gravity and
 * kinematic changes are stored here and announced through BodyChanged, while velocities are
 * written straight to the Bullet body. Forces take neither route: they add up in the state as
 * pending amounts for the physics step. The Bullet body exists from construction, so velocities
 * can be set before the component is first enabled, when there is no physics world yet.
 */
#include "torvo/physics/rigidbody.h"

#include <cmath>
#include <string>

#include "physics_world.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

// Mass passes allow_zero as false because AddForce divides by it; drag may be 0. NaN and infinity
// fail for both.
bool CheckValue(float v, bool allow_zero, const char* field) {
  if (std::isfinite(v) && (v > 0.0f || (allow_zero && v == 0.0f))) return true;
  Log::Error(std::string("Rigidbody.") + field + ": " + std::to_string(v) + " is not a finite " +
             (allow_zero ? "non-negative" : "positive") + " value; kept");
  return false;
}

bool CheckVector(const Vec3& v, const char* what) {
  if (IsFinite(v)) return true;
  Log::Error(std::string("Rigidbody.") + what + ": not a finite vector; ignored");
  return false;
}

}  // namespace

Rigidbody::Rigidbody() : state_(std::make_unique<BodyState>()) {
  state_->owner = this;
  state_->compound = std::make_unique<btCompoundShape>();
  // The body is built with mass 0, the state as its motion state and a still empty compound as its
  // shape, so the compound must be made first.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, state_.get(), state_->compound.get());
  state_->body = std::make_unique<btRigidBody>(info);
  state_->body->setUserIndex(static_cast<int>(BulletOwner::kBody));
  state_->body->setUserPointer(state_.get());
}

// OnDisable leaves physics_ set, so this can call RemoveBody for a body that was already removed.
Rigidbody::~Rigidbody() {
  if (physics_) physics_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (!physics_) physics_ = PhysicsWorld::Of(world());
  physics_->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (physics_) physics_->RemoveBody(*this);
}

void Rigidbody::set_mass(float mass) {
  if (!CheckValue(mass, false, "mass")) return;
  mass_ = mass;
  if (physics_) physics_->BodyChanged(*this);
}

void Rigidbody::set_use_gravity(bool use) {
  if (use == use_gravity_) return;
  use_gravity_ = use;
  if (physics_) physics_->BodyChanged(*this);
}

void Rigidbody::set_is_kinematic(bool kinematic) {
  if (kinematic == is_kinematic_) return;
  is_kinematic_ = kinematic;
  if (kinematic) {
    // Pushes queued while the body was dynamic are dropped, matching AddForce, which ignores
    // kinematic bodies.
    state_->pending_force = Vec3(0.0f);
    state_->pending_velocity = Vec3(0.0f);
  }
  if (physics_) physics_->BodyChanged(*this);
}

void Rigidbody::set_drag(float drag) {
  if (!CheckValue(drag, true, "drag")) return;
  drag_ = drag;
  if (physics_) physics_->BodyChanged(*this);
}

void Rigidbody::set_angular_drag(float drag) {
  if (!CheckValue(drag, true, "angularDrag")) return;
  angular_drag_ = drag;
  if (physics_) physics_->BodyChanged(*this);
}

// Reads Bullet's current value, so a velocity change queued by AddForce does not show here until
// it is applied.
Vec3 Rigidbody::velocity() const { return FromBt(state_->body->getLinearVelocity()); }

void Rigidbody::set_velocity(const Vec3& velocity) {
  if (!CheckVector(velocity, "velocity")) return;
  state_->body->setLinearVelocity(ToBt(velocity));
  // Passing true wakes the body whatever its kind; without it a sleeping body would keep the new
  // velocity but not move.
  state_->body->activate(true);
}

Vec3 Rigidbody::angular_velocity() const { return FromBt(state_->body->getAngularVelocity()); }

void Rigidbody::set_angular_velocity(const Vec3& velocity) {
  if (!CheckVector(velocity, "angularVelocity")) return;
  state_->body->setAngularVelocity(ToBt(velocity));
  state_->body->activate(true);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (is_kinematic_ || !CheckVector(force, "AddForce")) return;
  // Mass is read at the call, so a later set_mass does not rescale what is queued. With mass 2, a
  // vector of (4, 0, 0) adds 8 to the pending force as kAcceleration and 2 to the pending velocity
  // as kImpulse.
  switch (mode) {
    case ForceMode::kForce: state_->pending_force += force; break;
    case ForceMode::kAcceleration: state_->pending_force += force * mass_; break;
    case ForceMode::kImpulse: state_->pending_velocity += force / mass_; break;
    case ForceMode::kVelocityChange: state_->pending_velocity += force; break;
  }
}

void Rigidbody::AddExplosionForce(float force, const Vec3& position, float radius, float upwards_modifier,
                                  ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwards_modifier) || !IsFinite(position))
    return;
  // Lowering the centre tilts the push upwards, and distance is measured from there too. With
  // force 100, radius 10, modifier 4, a blast at the origin and a body at (3, 0, 0), the offset is
  // (3, 4, 0), the distance 5, the falloff 0.5 and the push (30, 40, 0).
  const Vec3 centre = position - Vec3(0.0f, upwards_modifier, 0.0f);
  const Vec3 offset = transform().position() - centre;
  const float distance = glm::length(offset);
  // At the centre there is no direction to push in, and the division below would blow up.
  if (distance < 1e-5f) return;
  if (radius > 0.0f && distance > radius) return;
  // A radius of zero or less means unlimited reach at full force.
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  AddForce(offset / distance * (force * falloff), mode);
}

bool Rigidbody::IsSleeping() const {
  // A body outside the Bullet world counts as asleep.
  return !state_->in_world || state_->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() { state_->body->activate(true); }

}  // namespace torvo
