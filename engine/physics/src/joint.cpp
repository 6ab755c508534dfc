/*
 * Registers joints with the world's PhysicsWorld while they are enabled and passes changes on as a
 * dirty mark, leaving constraint building to the next sync.
 */
#include "torvo/physics/joint.h"

#include "physics_world.h"
#include "torvo/core/world.h"

namespace torvo {

Joint::Joint() : state_(std::make_unique<JointState>()) {}

Joint::~Joint() {
  if (physics_) physics_->RemoveJoint(*this);
}

void Joint::OnEnable() {
  if (!physics_) physics_ = PhysicsWorld::Of(world());
  physics_->AddJoint(*this);
}

void Joint::OnDisable() {
  if (physics_) physics_->RemoveJoint(*this);
}

void Joint::MarkChanged() {
  if (physics_) physics_->JointChanged(*this);
}

}  // namespace torvo
