#pragma once
// Colliders: the shape of a scene object for the physics world. A collider on an object with a
// Rigidbody (on itself or the nearest ancestor: its attached body) moves with that body; one
// without is static geometry that follows its object when a script moves it. A trigger collider
// never pushes anything: it reports overlaps (OnTriggerEnter / OnTriggerExit on the components
// of both objects) when at least one side has an attached body and their layers collide.
// Sizes are in the object's local units and scale with it. Main thread, like the objects.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class Mesh;
class Rigidbody;
class PhysicsWorld;
struct ColliderState;

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;
  const char* type_name() const override { return "Collider"; }

  bool is_trigger() const { return is_trigger_; }
  void set_is_trigger(bool trigger);
  /// Offset of the shape from the object's origin, in local units.
  const Vec3& center() const { return center_; }
  /// Non-finite components are refused with an error line; the centre is kept.
  void set_center(const Vec3& center);

  /// The world-space box around the shape as it stands now; empty (zero extents at the object's
  /// position) while the collider is disabled or has no valid size.
  Bounds bounds() const;
  /// The body this collider moves with: a Rigidbody on its object or the nearest ancestor, or
  /// null.
  std::shared_ptr<Rigidbody> attached_rigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  /// A size changed: the shape is rebuilt before the next step or query.
  void MarkShapeChanged();
  /// Refuses a size that is not finite and positive: an error line naming the component and
  /// the field, and false.
  bool CheckSize(float value, const char* field) const;

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;
  std::shared_ptr<PhysicsWorld> physics_;
  std::unique_ptr<ColliderState> state_;
  Vec3 center_{0.0f};
  bool is_trigger_ = false;
};

class SphereCollider final : public Collider {
 public:
  const char* type_name() const override { return "SphereCollider"; }
  float radius() const { return radius_; }
  /// Local units; a radius that is not finite and positive is refused (error line, kept).
  void set_radius(float radius);

 private:
  float radius_ = 0.5f;
};

class BoxCollider final : public Collider {
 public:
  const char* type_name() const override { return "BoxCollider"; }
  /// Full size along each local axis.
  const Vec3& size() const { return size_; }
  /// Each component must be finite and positive, or the whole size is refused (error line, kept).
  void set_size(const Vec3& size);

 private:
  Vec3 size_{1.0f};
};

class CapsuleCollider final : public Collider {
 public:
  const char* type_name() const override { return "CapsuleCollider"; }
  float radius() const { return radius_; }
  void set_radius(float radius);
  /// Full height including both caps; a height below twice the radius is a sphere.
  float height() const { return height_; }
  void set_height(float height);
  /// The local axis along which the capsule lies: 0 x, 1 y, 2 z; others are refused.
  int direction() const { return direction_; }
  void set_direction(int direction);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

/// Triangle geometry from a mesh asset (its first sub-mesh). It never moves a body: with or
/// without an attached Rigidbody it is static geometry that follows its object.
class MeshCollider final : public Collider {
 public:
  const char* type_name() const override { return "MeshCollider"; }
  const std::shared_ptr<Mesh>& shared_mesh() const { return mesh_; }
  /// The mesh is read when the shape is built (before the next step or query); a mesh without
  /// triangles, or with an index outside its positions, leaves the collider out (error line).
  void set_shared_mesh(std::shared_ptr<Mesh> mesh);

 private:
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace torvo
