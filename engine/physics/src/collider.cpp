/*
 * Ties collider components to the physics simulation. Enabling a collider registers it with its
 * world's PhysicsWorld, and disabling or destroying it takes it out again. Setters reject bad
 * values with a log message, store good ones and only mark the collider, so the Bullet side is
 * rebuilt at the next sync. Changes to geometry also mark the shape for rebuilding, while trigger
 * and centre changes reuse the shape that exists.
 */
#include "torvo/physics/collider.h"

#include <cmath>
#include <string>

#include "physics_world.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {

Collider::Collider() : state_(std::make_unique<ColliderState>()) { state_->owner = this; }

Collider::~Collider() {
  // Harmless after OnDisable has run, because RemoveCollider returns at once for a collider that
  // is not registered.
  if (physics_) physics_->RemoveCollider(*this);
}

void Collider::OnEnable() {
  if (!physics_) physics_ = PhysicsWorld::Of(world());
  physics_->AddCollider(*this);
}

void Collider::OnDisable() {
  if (physics_) physics_->RemoveCollider(*this);
}

void Collider::set_is_trigger(bool trigger) {
  if (trigger == is_trigger_) return;
  is_trigger_ = trigger;
  if (physics_) physics_->ColliderChanged(*this);
}

void Collider::set_center(const Vec3& center) {
  if (!IsFinite(center)) {
    Log::Error(std::string(type_name()) + ".center: not a finite position; kept");
    return;
  }
  center_ = center;
  // Centre offsets live in the placement (compound child or object pose): re-place.
  if (physics_) physics_->ColliderChanged(*this);
}

void Collider::MarkShapeChanged() {
  // Set even while the collider is disabled, so a change made then is picked up when it is next
  // placed.
  state_->shape_dirty = true;
  if (physics_) physics_->ColliderChanged(*this);
}

bool Collider::CheckSize(float value, const char* field) const {
  if (std::isfinite(value) && value > 0.0f) return true;
  Log::Error(std::string(type_name()) + "." + field + ": " + std::to_string(value) +
             " is not a finite positive size; kept");
  return false;
}

Bounds Collider::bounds() const {
  const Vec3 at = object() ? transform().position() : Vec3(0.0f);
  if (!physics_ || !state_->registered) return {at, Vec3(0.0f)};
  // Pending shape and transform changes are applied first; otherwise the box could describe the
  // old geometry.
  physics_->Sync();
  Bounds b;
  if (!PhysicsWorld::WorldBounds(*this, &b)) return {at, Vec3(0.0f)};
  return b;
}

std::shared_ptr<Rigidbody> Collider::attached_rigidbody() const {
  // The climb starts at the collider's own object, so the nearest body wins, and a disabled one is
  // passed over for one higher up.
  for (SceneObject* o = object(); o; o = o->parent())
    for (const auto& c : o->components())
      if (auto body = std::dynamic_pointer_cast<Rigidbody>(c); body && body->is_active_and_enabled()) return body;
  return nullptr;
}

void SphereCollider::set_radius(float radius) {
  if (!CheckSize(radius, "radius")) return;
  radius_ = radius;
  MarkShapeChanged();
}

void BoxCollider::set_size(const Vec3& size) {
  if (!CheckSize(size.x, "size.x") || !CheckSize(size.y, "size.y") || !CheckSize(size.z, "size.z")) return;
  size_ = size;
  MarkShapeChanged();
}

void CapsuleCollider::set_radius(float radius) {
  if (!CheckSize(radius, "radius")) return;
  radius_ = radius;
  MarkShapeChanged();
}

void CapsuleCollider::set_height(float height) {
  if (!CheckSize(height, "height")) return;
  height_ = height;
  MarkShapeChanged();
}

void CapsuleCollider::set_direction(int direction) {
  if (direction < 0 || direction > 2) {
    Log::Error("CapsuleCollider.direction: " + std::to_string(direction) + " is not 0, 1 or 2; kept");
    return;
  }
  direction_ = direction;
  MarkShapeChanged();
}

void MeshCollider::set_shared_mesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  MarkShapeChanged();
}

}  // namespace torvo
