#pragma once
// Joints: hold a body (the Rigidbody on the joint's object) to another body, or to a fixed point
// in the world when connected_body is null. Enough for a ragdoll: a hinge turning about one
// axis, and a cone-twist joint that swings within a cone and twists about its axis. Anchor and
// axis are in the joint object's local space. The joint takes effect at the next step once both
// bodies are in the simulation; it leaves when either body does. Main thread.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class PhysicsWorld;
class Rigidbody;
struct JointState;

class Joint : public Component {
 public:
  Joint();
  ~Joint() override;
  const char* type_name() const override { return "Joint"; }

  std::shared_ptr<Rigidbody> connected_body;
  Vec3 anchor{0.0f};
  Vec3 axis{1.0f, 0.0f, 0.0f};

  /// Call after changing the fields above on a live joint: it is rebuilt before the next step.
  void MarkChanged();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  std::shared_ptr<PhysicsWorld> physics_;
  std::unique_ptr<JointState> state_;
};

/// Turns about `axis` through `anchor`; with use_limits only between the two angles (degrees).
class HingeJoint final : public Joint {
 public:
  const char* type_name() const override { return "HingeJoint"; }
  bool use_limits = false;
  float min_limit = -45.0f;
  float max_limit = 45.0f;
};

/// Twists about `axis` by at most twist_span and swings away from it within a cone of
/// swing_span1 by swing_span2 (degrees each way).
class ConeTwistJoint final : public Joint {
 public:
  const char* type_name() const override { return "ConeTwistJoint"; }
  float swing_span1 = 45.0f;
  float swing_span2 = 45.0f;
  float twist_span = 30.0f;
};

}  // namespace torvo
