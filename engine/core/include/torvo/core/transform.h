#pragma once
// A scene object's place: local position, rotation and scale under its parent, with the world
// pose derived on demand (cached until something above changes). Every scene object has exactly
// one; it lives and dies with the object.

#include <memory>
#include <string_view>

#include "torvo/core/math.h"
#include "torvo/core/object.h"

namespace torvo {

class SceneObject;

class Transform final : public Object {
 public:
  explicit Transform(SceneObject& owner);
  const char* type_name() const override { return "Transform"; }

  SceneObject& object() const { return *owner_; }

  // --- local pose ----------------------------------------------------------------------------
  const Vec3& local_position() const { return local_position_; }
  const Quat& local_rotation() const { return local_rotation_; }
  const Vec3& local_scale() const { return local_scale_; }
  void set_local_position(const Vec3& p);
  void set_local_rotation(const Quat& q);
  void set_local_scale(const Vec3& s);
  /// Degrees, Z then X then Y.
  Vec3 local_euler_angles() const { return ToEuler(local_rotation_); }
  void set_local_euler_angles(const Vec3& degrees) { set_local_rotation(FromEuler(degrees)); }

  // --- world pose ----------------------------------------------------------------------------
  Vec3 position() const;
  Quat rotation() const;
  /// World scale, exact only without skew.
  Vec3 lossy_scale() const;
  void set_position(const Vec3& p);
  void set_rotation(const Quat& q);
  Vec3 euler_angles() const { return ToEuler(rotation()); }
  void set_euler_angles(const Vec3& degrees) { set_rotation(FromEuler(degrees)); }
  const Mat4& local_to_world() const;
  Mat4 world_to_local() const;

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 InverseTransformDirection(const Vec3& d) const;
  /// Moves in world space.
  void Translate(const Vec3& delta) { set_position(position() + delta); }
  /// Rotates about local axes by Euler degrees.
  void Rotate(const Vec3& degrees) { set_local_rotation(local_rotation_ * FromEuler(degrees)); }
  void LookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

  // --- hierarchy -----------------------------------------------------------------------------
  /// Null for a root.
  Transform* parent() const;
  int child_count() const;
  /// Null when out of range.
  Transform* GetChild(int index) const;
  /// A descendant by "a/b/c" path of names, each step the first child of that name.
  Transform* Find(std::string_view path) const;
  int sibling_index() const;
  void SetSiblingIndex(int index);
  /// Reparents (null: to the scene root). With keep_world_pose the world pose is kept and the
  /// local pose recomputed; otherwise the local pose is kept.
  void SetParent(Transform* parent, bool keep_world_pose = true);
  bool IsChildOf(const Transform& ancestor) const;
  Transform& root();

 private:
  friend class SceneObject;
  void MarkDirty();
  void MarkSubtreeDirty();

  SceneObject* owner_;
  Vec3 local_position_{0.0f};
  Quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 local_scale_{1.0f};
  mutable Mat4 world_{1.0f};
  mutable bool dirty_ = true;
};

}  // namespace torvo

namespace torvo {
/// A transform is part of its scene object; the pointer shares the object's ownership.
std::shared_ptr<Transform> SharedFrom(Transform* transform);
}  // namespace torvo
