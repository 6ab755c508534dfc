#pragma once
// The Bullet side of one World: the dynamics world, what each collider, body and joint holds
// there, the structure rebuild, the two-way transform sync, the step and the trigger pairs.
//
// Sections: states · PhysicsWorld (registration, Sync, Step, triggers, lookups).
//
// Ownership: a PhysicsWorld is owned by the World's physics system and by every component that
// registered with it, so it outlives all of them whatever the teardown order. Components leave
// (OnDisable, or their destructor) before their states go, so the raw pointers kept here never
// dangle.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "torvo/core/math.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/joint.h"
#include "torvo/physics/rigidbody.h"

namespace torvo {

class World;

/// What a Bullet collision object stands for (its user index; the user pointer is the state).
enum class BulletOwner : int { kNone = 0, kCollider = 1, kBody = 2 };

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct ColliderState {
  Collider* owner = nullptr;
  std::unique_ptr<btCollisionShape> shape;  // sized by the collider's fields and its object's scale
  std::unique_ptr<btTriangleIndexVertexArray> mesh_data;
  std::vector<int> mesh_indices;
  std::vector<btScalar> mesh_positions;
  /// Standalone in the world: static geometry, a trigger, or a mesh.
  std::unique_ptr<btCollisionObject> object;
  /// Or part of this body's compound shape.
  Rigidbody* body = nullptr;
  Mat4 synced{0.0f};   // the object's world matrix when last mirrored
  Vec3 scale{0.0f};    // the scale the shape was built for
  bool registered = false;  // enabled on an active object
  bool dirty = false;       // placement to be redone before the next step or query
  bool shape_dirty = true;
  bool in_world = false;
  bool invalid_logged = false;
};

struct BodyState : btMotionState {
  Rigidbody* owner = nullptr;
  class PhysicsWorld* physics = nullptr;
  btTransform pose = btTransform::getIdentity();
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // the shape of a body without solid colliders
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> colliders;  // child i of the compound is colliders[i]
  Mat4 synced{0.0f};
  Vec3 pending_force{0.0f};
  Vec3 pending_velocity{0.0f};  // velocity change asked for since the last step
  bool registered = false;
  bool dirty = false;
  bool in_world = false;
  bool moved = false;  // in PhysicsWorld::moved_ since the last write-back

  void getWorldTransform(btTransform& t) const override { t = pose; }
  void setWorldTransform(const btTransform& t) override;
};

struct JointState {
  std::unique_ptr<btTypedConstraint> constraint;
  Rigidbody* a = nullptr;
  Rigidbody* b = nullptr;
  bool registered = false;
  bool dirty = false;
};

class PhysicsWorld {
 public:
  /// The physics world of `world`, made (and hooked into its physics phase) on first use.
  static std::shared_ptr<PhysicsWorld> Of(World& world);
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void ColliderChanged(Collider& c);
  void AddBody(Rigidbody& b);
  void RemoveBody(Rigidbody& b);
  void BodyChanged(Rigidbody& b);
  void AddJoint(Joint& j);
  void RemoveJoint(Joint& j);
  void JointChanged(Joint& j);

  /// Structure, then transforms: Bullet mirrors the scene as it stands.
  void Sync();
  /// One fixed step of `dt` seconds: sync, forces, simulate, write back, triggers.
  void Step(float dt);

  btDiscreteDynamicsWorld& dynamics() { return *dynamics_; }
  World& world() { return world_; }
  Vec3 gravity() const { return gravity_; }
  void set_gravity(const Vec3& g);

  /// The collider behind a hit: a standalone object, or child `child` of a body's compound.
  static Collider* ColliderOf(const btCollisionObject* object, int child);
  /// The collider of a shape Bullet hands to a contact callback (walking up from triangles and
  /// compound children).
  static Collider* ColliderOf(const btCollisionObjectWrapper* wrapper);
  /// The world-space box of a collider's built shape at its object's pose (false: none).
  static bool WorldBounds(const Collider& c, Bounds* out);
  /// The pose Bullet gives a collider: its object's position and rotation, the centre offset.
  static btTransform ColliderPose(const Collider& c);
  /// The far corner distance from `origin` of everything in the world, plus a margin: where an
  /// unlimited ray may stop.
  float ReachFrom(const Vec3& origin);

  void NoteMoved(BodyState& s) { moved_.push_back(&s); }

 private:
  void Structure();
  void Place(Collider& c);
  void Detach(Collider& c);
  void Rebuild(Rigidbody& b);
  void BuildJoint(Joint& j);
  void DropJoint(Joint& j);
  void PushTransforms();
  void ApplyPending();
  void WriteBack();
  void UpdateTriggers();
  void LeavePairs(Collider& c);
  bool BuildShape(Collider& c);

  World& world_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};

  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  std::vector<Joint*> joints_;
  std::vector<BodyState*> moved_;
  std::vector<Collider*> triggers_;  // standalone trigger colliders in the world
  std::uint64_t version_before_write_ = 0;
  bool structure_dirty_ = false;
  std::uint64_t synced_version_ = ~std::uint64_t{0};
  // Overlapping trigger pairs after the last step, the lower address first.
  std::set<std::pair<Collider*, Collider*>> pairs_;
};

}  // namespace torvo
