#pragma once
// Rigidbody: makes its object (and the colliders on it and below it that have no nearer body)
// move under gravity, forces and contacts. A kinematic body is moved only by its transform and
// pushes dynamic ones. Forces and velocity changes asked for between steps are applied at the
// next physics step, including those asked for in the frame the body was created. Main thread.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class PhysicsWorld;
struct BodyState;

/// How AddForce reads its vector: kForce newtons over one step, kAcceleration m/s² over one
/// step (mass ignored), kImpulse newton-seconds at once, kVelocityChange m/s at once (mass
/// ignored).
enum class ForceMode : int { kForce = 0, kImpulse = 1, kVelocityChange = 2, kAcceleration = 5 };

class Rigidbody final : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;
  const char* type_name() const override { return "Rigidbody"; }

  /// Kilograms; a mass that is not finite and positive is refused (error line, kept).
  float mass() const { return mass_; }
  void set_mass(float mass);
  bool use_gravity() const { return use_gravity_; }
  void set_use_gravity(bool use);
  bool is_kinematic() const { return is_kinematic_; }
  /// Switching to kinematic stops the body where it is; switching back lets it fall from there.
  void set_is_kinematic(bool kinematic);
  /// Linear and angular drag: the fraction of speed lost per second, roughly; finite and >= 0.
  float drag() const { return drag_; }
  void set_drag(float drag);
  float angular_drag() const { return angular_drag_; }
  void set_angular_drag(float drag);

  /// World-space metres per second (radians per second for the angular velocity).
  Vec3 velocity() const;
  /// Non-finite components are refused with an error line.
  void set_velocity(const Vec3& velocity);
  Vec3 angular_velocity() const;
  void set_angular_velocity(const Vec3& velocity);

  /// Adds to the next step (see ForceMode); ignored while kinematic or for a non-finite vector.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::kForce);
  /// The push of an explosion of `force` at `position`: along the line from `position` (lowered
  /// by `upwards_modifier`) to the body, falling off linearly to 0 at `radius` (no limit for
  /// radius <= 0); nothing beyond the radius, nor for a body at the explosion's centre.
  void AddExplosionForce(float force, const Vec3& position, float radius, float upwards_modifier = 0.0f,
                         ForceMode mode = ForceMode::kForce);

  /// True while the body rests and the simulation skips it.
  bool IsSleeping() const;
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  std::shared_ptr<PhysicsWorld> physics_;
  std::unique_ptr<BodyState> state_;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angular_drag_ = 0.05f;
  bool use_gravity_ = true;
  bool is_kinematic_ = false;
};

}  // namespace torvo
