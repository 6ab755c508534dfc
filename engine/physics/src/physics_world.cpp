/*
 * Mirrors colliders, rigid bodies and joints into a Bullet dynamics world and carries simulated
 * poses back to the scene. Registration and change calls mostly set dirty flags, which Structure
 * later works off: colliders first, then bodies, then joints, as each builds on the one before.
 * Sync adds moved transforms to that, and Step runs a sync, the pending forces, the Bullet step,
 * the write-back and the trigger events, in that order. The lists hold raw pointers to registered
 * components, so a component must be removed before it is destroyed.
 */
#include "physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/render/mesh.h"

namespace torvo {
namespace {

// Broadphase groups: dynamic bodies meet everything; kinematic and static geometry meet only
// dynamic bodies; standalone triggers make no pairs at all (their overlaps are found by a
// contact test after each step, so pushing bodies never pays for them).
constexpr int kDynamicGroup = 1;
constexpr int kStaticGroup = 2;
constexpr int kKinematicGroup = 4;
constexpr int kTriggerGroup = 16;

// The weak pointer keeps this link from holding the PhysicsWorld alive; ownership lies with the
// system registered on the World.
struct Link {
  World* world = nullptr;
  std::weak_ptr<PhysicsWorld> physics;
};
Link g_link;  // one World lives at a time; rebuilt for every new one, like the tween runner's

Component* OwnerOf(const btCollisionObject* o) {
  if (!o) return nullptr;
  // The user index tells which state type the user pointer holds. The two must be set together,
  // because the casts rely on it.
  switch (static_cast<BulletOwner>(o->getUserIndex())) {
    case BulletOwner::kCollider: return static_cast<ColliderState*>(o->getUserPointer())->owner;
    case BulletOwner::kBody: return static_cast<BodyState*>(o->getUserPointer())->owner;
    default: return nullptr;
  }
}

int LayerOf(const btCollisionObject* o) {
  Component* c = OwnerOf(o);
  // An object without an owner or scene object counts as layer 0.
  return c && c->object() ? c->object()->layer() : 0;
}

// Pairs form only between layers the collision matrix lets meet.
class LayerFilter final : public btOverlapFilterCallback {
 public:
  explicit LayerFilter(World& world) : world_(&world) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    // Each side's group must be in the other side's mask. Static geometry (group 2, mask 1) meets
    // a dynamic body (group 1, mask -1), but two static objects do not meet, since 2 & 1 is 0.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    return world_->layers().Collide(LayerOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                                    LayerOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
  }

 private:
  World* world_;
};

Vec3 AbsScale(const Transform& t) { return glm::abs(t.lossy_scale()); }

// Whether the scale in two world matrices differs (the lengths of their axes), without the
// determinant and square roots of a full lossy scale.
bool ScaleChanged(const Mat4& a, const Mat4& b) {
  for (int i = 0; i < 3; ++i) {
    // Squared lengths are compared with a relative tolerance. An axis going from 1 to 1.01 gives 1
    // and 1.0201, well over 1e-5 apart, while a pure rotation stays within rounding error.
    const float la = glm::dot(Vec3(a[i]), Vec3(a[i])), lb = glm::dot(Vec3(b[i]), Vec3(b[i]));
    if (std::abs(la - lb) > 1e-5f * std::max(la, lb)) return true;
  }
  return false;
}

bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

// Bullet keeps a box's collision margin inside its extents; a margin wider than a thin box
// would turn its inner dimensions negative.
std::unique_ptr<btBoxShape> MakeBox(const Vec3& half) {
  auto box = std::make_unique<btBoxShape>(ToBt(half));
  const float thinnest = std::min({half.x, half.y, half.z});
  box->setMargin(std::min(box->getMargin(), thinnest * 0.5f));
  return box;
}

// Drag as speed lost per second, turned into Bullet's damping factor per second.
float Damping(float drag, float dt) {
  if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
  // With drag 2 and dt 0.02 a step keeps 0.96 of the speed, and 50 such steps keep about 0.13, so
  // the factor is about 0.87. Bullet raises the kept part to the power dt and gets 0.96 back.
  // Where dt * drag reaches 1, nothing is kept and the factor is 1.
  const float kept = std::max(0.0f, 1.0f - dt * drag);
  return std::clamp(1.0f - std::pow(kept, 1.0f / dt), 0.0f, 1.0f);
}

// Overlaps of one standalone trigger with everything in the world, touching or deeper.
class TriggerContacts final : public btCollisionWorld::ContactResultCallback {
 public:
  TriggerContacts(const btCollisionObject* self, bool self_has_body, std::vector<Collider*>& out)
      : self_(self), self_has_body_(self_has_body), out_(&out) {}
  // A trigger without a body meets only what has one: static geometry is not even tested.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (self_has_body_) return true;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Another trigger is let through although it is a standalone object, because it may ride on a
    // body; UpdateTriggers settles that afterwards.
    if (o->getUserIndex() != static_cast<int>(BulletOwner::kCollider)) return true;
    const Collider* c = PhysicsWorld::ColliderOf(o, 0);
    return c && c->is_trigger();
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0.0f) return 0;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == self_ ? w1 : w0;
    // A collider can be added once per contact point; the set in UpdateTriggers removes the
    // repeats.
    if (Collider* c = PhysicsWorld::ColliderOf(other)) out_->push_back(c);
    return 0;
  }

 private:
  const btCollisionObject* self_;
  bool self_has_body_;
  std::vector<Collider*>* out_;
};

void Deliver(Collider& self, Collider& other, bool enter) {
  SceneObject* object = self.object();
  if (!object) return;
  const auto components = object->components();  // a hook may add or remove components
  for (const auto& c : components) {
    // Tested for each component in turn, because an earlier hook may have destroyed or disabled a
    // later one.
    if (IsNull(c) || !c->is_active_and_enabled()) continue;
    // A throwing hook is logged and the loop goes on, so the other components still hear of the
    // event.
    try {
      if (enter)
        c->OnTriggerEnter(other);
      else
        c->OnTriggerExit(other);
    } catch (const std::exception& e) {
      Log::Exception(std::string(enter ? "OnTriggerEnter" : "OnTriggerExit") + " of " + c->type_name() + " on '" +
                     object->name() + "': " + e.what());
    }
  }
}

}  // namespace

// Receives the body's new pose from Bullet. Only the pose is stored here and the scene is left
// alone; the moved flag queues the state once until WriteBack clears it.
void BodyState::setWorldTransform(const btTransform& t) {
  pose = t;
  if (!moved && physics) {
    moved = true;
    physics->NoteMoved(*this);
  }
}

std::shared_ptr<PhysicsWorld> PhysicsWorld::Of(World& world) {
  // The address must match and the weak pointer must still lock, so a link whose PhysicsWorld has
  // expired leads to a new one.
  if (g_link.world == &world)
    if (auto live = g_link.physics.lock()) return live;
  auto physics = std::make_shared<PhysicsWorld>(world);
  World* w = &world;
  // The captured shared_ptr makes the World's system the owner of the physics. The raw World
  // pointer is enough because the system is held by that same World.
  world.AddSystem(FramePhase::kPhysics, [physics, w] { physics->Step(w->time().fixed_delta_time()); });
  g_link = {&world, physics};
  return physics;
}

// The dynamics world keeps raw pointers to the dispatcher, broadphase, solver and configuration
// and does not own them, so they have to be created before it and outlive it. The order of the
// member declarations decides both.
PhysicsWorld::PhysicsWorld(World& world)
    : world_(world),
      config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      filter_(std::make_unique<LayerFilter>(world)),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      dynamics_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                          config_.get())) {
  dynamics_->getPairCache()->setOverlapFilterCallback(filter_.get());
  dynamics_->setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
  // Everything registered has left by now (components leave before their states go); what the
  // dynamics world still lists belongs to nobody and goes with it.
  for (int i = dynamics_->getNumConstraints() - 1; i >= 0; --i)
    dynamics_->removeConstraint(dynamics_->getConstraint(i));
  auto& objects = dynamics_->getCollisionObjectArray();
  // Both loops count down because each removal shrinks the array being indexed.
  for (int i = objects.size() - 1; i >= 0; --i) dynamics_->removeCollisionObject(objects[i]);
}

void PhysicsWorld::set_gravity(const Vec3& g) {
  gravity_ = g;
  dynamics_->setGravity(ToBt(g));
  for (Rigidbody* b : bodies_) b->state_->body->activate(true);
}

// --- registration ---------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider& c) {
  ColliderState& s = *c.state_;
  // Makes a repeated call harmless and keeps colliders_ free of duplicates. The Bullet object is
  // not made here but by Place, at the next sync.
  if (s.registered) return;
  s.registered = true;
  colliders_.push_back(&c);
  ColliderChanged(c);
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  ColliderState& s = *c.state_;
  if (!s.registered) return;
  // Detaching comes first, so that neither the dynamics world nor a body's compound still points
  // at the collider's shape when the caller goes on to destroy it.
  Detach(c);
  s.registered = false;
  s.dirty = false;
  std::erase(colliders_, &c);
  // Last, because it runs OnTriggerExit hooks, which may call back into this class; by then the
  // collider is already unregistered and off the list.
  LeavePairs(c);
}

void PhysicsWorld::ColliderChanged(Collider& c) {
  ColliderState& s = *c.state_;
  if (!s.registered) return;
  // Both marks are needed: structure_dirty_ makes Structure run at all, and dirty selects this
  // collider. Several changes before a sync cost a single rebuild.
  s.dirty = true;
  structure_dirty_ = true;
}

void PhysicsWorld::AddBody(Rigidbody& b) {
  BodyState& s = *b.state_;
  if (s.registered) return;
  s.registered = true;
  s.physics = this;
  bodies_.push_back(&b);
  BodyChanged(b);
  // Colliders below may have been static or on an outer body until now.
  if (SceneObject* o = b.object())
    for (auto& c : o->GetComponentsInChildren<Collider>(true)) ColliderChanged(*c);
}

void PhysicsWorld::RemoveBody(Rigidbody& b) {
  BodyState& s = *b.state_;
  if (!s.registered) return;
  // Constraints refer to the Bullet body, so those using it must go before the body leaves the
  // world.
  for (Joint* j : joints_)
    if (j->state_->a == &b || j->state_->b == &b) {
      DropJoint(*j);
      JointChanged(*j);
    }
  // Loops over a copy, because Detach erases from s.colliders. The mark makes Place give each
  // collider a new home, on another body or as static geometry.
  for (Collider* c : std::vector<Collider*>(s.colliders)) {
    Detach(*c);
    ColliderChanged(*c);
  }
  // Detach has already taken the body out if it had colliders, so the flag prevents a second
  // removal.
  if (s.in_world) dynamics_->removeRigidBody(s.body.get());
  s.in_world = false;
  s.registered = false;
  // Cleared only now, because the Detach calls above mark the body as changed.
  s.dirty = false;
  std::erase(bodies_, &b);
  // moved_ holds plain pointers to body states, so this one must not stay queued for WriteBack.
  std::erase(moved_, &s);
  s.moved = false;
  // Joints on this object hold nothing without it; joints elsewhere naming it rebuild without it.
  for (Joint* j : joints_) JointChanged(*j);
}

void PhysicsWorld::BodyChanged(Rigidbody& b) {
  BodyState& s = *b.state_;
  if (!s.registered) return;
  s.dirty = true;
  structure_dirty_ = true;
}

void PhysicsWorld::AddJoint(Joint& j) {
  if (j.state_->registered) return;
  j.state_->registered = true;
  joints_.push_back(&j);
  JointChanged(j);
}

void PhysicsWorld::RemoveJoint(Joint& j) {
  if (!j.state_->registered) return;
  DropJoint(j);
  j.state_->registered = false;
  std::erase(joints_, &j);
}

void PhysicsWorld::JointChanged(Joint& j) {
  if (!j.state_->registered) return;
  j.state_->dirty = true;
  structure_dirty_ = true;
}

// --- structure ------------------------------------------------------------------------------

void PhysicsWorld::Structure() {
  // A rebuild may mark more (a body taken out drops its joints); loop until settled.
  for (int round = 0; structure_dirty_ && round < 4; ++round) {
    // Cleared before the work, so that marks made during this round ask for another one. Whatever
    // is still marked after four rounds waits for the next call.
    structure_dirty_ = false;
    for (Collider* c : std::vector<Collider*>(colliders_))
      if (c->state_->dirty) Place(*c);
    // Bodies follow the colliders because Place fills the collider lists that Rebuild turns into
    // compounds.
    for (Rigidbody* b : bodies_)
      if (b->state_->dirty) Rebuild(*b);
    // Joints come last, since BuildJoint needs its bodies to be in the world with their current
    // poses.
    for (Joint* j : joints_)
      if (j->state_->dirty) BuildJoint(*j);
  }
}

void PhysicsWorld::Detach(Collider& c) {
  ColliderState& s = *c.state_;
  if (s.in_world) {
    dynamics_->removeCollisionObject(s.object.get());
    s.in_world = false;
    std::erase(triggers_, &c);
  }
  if (s.body) {
    BodyState& b = *s.body->state_;
    // This shifts the indices of the colliders after it, so list and compound disagree until the
    // body is rebuilt.
    std::erase(b.colliders, &c);
    // The compound still points at this collider's shape: take it out of the simulation now,
    // and rebuild it without the shape before the next step or query.
    if (b.in_world) {
      dynamics_->removeRigidBody(b.body.get());
      b.in_world = false;
    }
    // The empty compound replaces whatever shape the body used, including a collider's own shape
    // when it was used directly, so that shape can then be freed.
    b.compound = std::make_unique<btCompoundShape>();
    b.body->setCollisionShape(b.compound.get());
    BodyChanged(*s.body);
    s.body = nullptr;
  }
}

// Builds the Bullet shape with the object's scale worked into its dimensions. On failure it leaves
// the shape null, logs the reason and returns false, and the collider takes no part until it is
// changed and placed again.
bool PhysicsWorld::BuildShape(Collider& c) {
  ColliderState& s = *c.state_;
  // The shape goes before mesh_data, because a triangle mesh shape points to the vertex array,
  // which points into mesh_indices and mesh_positions.
  s.shape.reset();
  s.mesh_data.reset();
  s.scale = AbsScale(c.transform());
  const Vec3 k = s.scale;
  std::string fault;
  if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    // A sphere cannot be stretched, so the largest axis counts: radius 0.5 under scale (1, 3, 2)
    // becomes 1.5.
    const float r = sphere->radius() * std::max({k.x, k.y, k.z});
    if (Positive(r))
      s.shape = std::make_unique<btSphereShape>(r);
    else
      fault = "radius " + std::to_string(r);
  } else if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    const Vec3 half = box->size() * 0.5f * k;
    if (Positive(half.x) && Positive(half.y) && Positive(half.z))
      s.shape = MakeBox(half);
    else
      fault = "size with a zero or non-finite scale";
  } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&c)) {
    const int axis = capsule->direction();
    const float along = k[axis];
    // The two axes across the capsule are found by wrapping round: for axis 2 they are 0 and 1.
    // The larger scale of the two sets the radius.
    const float across = std::max(k[(axis + 1) % 3], k[(axis + 2) % 3]);
    const float r = capsule->radius() * across;
    const float h = capsule->height() * along;
    if (Positive(r) && std::isfinite(h)) {
      // The height includes both round ends, while Bullet wants only the straight part. Radius 0.5
      // and height 2 leave 1; height 0.8 would leave -0.2, so it becomes 0 and the capsule is a
      // sphere.
      const float cylinder = std::max(0.0f, h - 2.0f * r);
      if (axis == 0)
        s.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 2)
        s.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else
        s.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    } else {
      fault = "radius " + std::to_string(r) + " or height " + std::to_string(h);
    }
  } else if (auto* mesh_collider = dynamic_cast<MeshCollider*>(&c)) {
    const auto& mesh = mesh_collider->shared_mesh();
    if (!mesh || mesh->submesh_count() == 0 || mesh->triangles(0).size() < 3) {
      fault = "no mesh with triangles";
    } else {
      const auto& tris = mesh->triangles(0);
      // Drops an incomplete last triangle: 8 indices become 6.
      const std::size_t count = tris.size() - tris.size() % 3;
      s.mesh_indices.assign(tris.begin(), tris.begin() + static_cast<std::ptrdiff_t>(count));
      s.mesh_positions.clear();
      for (const Vec3& p : mesh->positions) {
        // The signed scale is used here, not AbsScale, so a mirrored object gets mirrored
        // vertices.
        const Vec3 q = p * c.transform().lossy_scale();
        s.mesh_positions.insert(s.mesh_positions.end(), {q.x, q.y, q.z});
      }
      // Bullet does not check indices, so one outside the positions would make it read past the
      // array.
      const bool in_range = std::all_of(s.mesh_indices.begin(), s.mesh_indices.end(), [&](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < mesh->positions.size();
      });
      const bool finite = std::all_of(s.mesh_positions.begin(), s.mesh_positions.end(),
                                      [](btScalar v) { return std::isfinite(v); });
      if (!in_range || !finite) {
        fault = in_range ? "non-finite positions" : "a triangle index outside the positions";
      } else {
        // Bullet keeps pointers to these arrays and copies nothing, which is why the vectors live
        // in the state and must not change while the shape exists. The strides are three ints per
        // triangle and three scalars per vertex.
        s.mesh_data = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(count / 3), s.mesh_indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(mesh->positions.size()), s.mesh_positions.data(), 3 * static_cast<int>(sizeof(btScalar)));
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh_data.get(), true);
      }
    }
  }
  s.shape_dirty = false;
  if (!s.shape) {
    if (!s.invalid_logged && c.object())
      Log::Error(std::string(c.type_name()) + " on '" + c.object()->name() + "' is left out of the physics: " +
                 (fault.empty() ? "unknown shape" : fault));
    // Limits the message to one per run of failures; the next successful build clears the flag.
    s.invalid_logged = true;
    return false;
  }
  s.invalid_logged = false;
  // The shape points to the Collider itself, whereas collision objects point to a state.
  // ColliderOf for wrappers depends on this.
  s.shape->setUserPointer(&c);
  return true;
}

void PhysicsWorld::Place(Collider& c) {
  ColliderState& s = *c.state_;
  s.dirty = false;
  // Starting from a detached collider lets the same code serve a first placement, a switch between
  // trigger and solid, and a move to another body.
  Detach(c);
  if (!s.registered) return;
  // After a failed build the collider is neither in the world nor on a body, so PushTransforms
  // passes over it.
  if ((s.shape_dirty || !s.shape) && !BuildShape(c)) return;
  s.synced = c.transform().local_to_world();
  auto body = c.attached_rigidbody();
  // Solid primitive colliders join the nearest registered body. Triggers stay standalone, and so
  // do mesh colliders, because Bullet's BVH triangle mesh shape is meant for geometry that does
  // not move dynamically.
  if (body && body->state_->registered && !c.is_trigger() && !dynamic_cast<MeshCollider*>(&c)) {
    s.body = body.get();
    body->state_->colliders.push_back(&c);
    BodyChanged(*body);
    return;
  }
  if (!s.object) {
    s.object = std::make_unique<btCollisionObject>();
    s.object->setUserIndex(static_cast<int>(BulletOwner::kCollider));
    s.object->setUserPointer(&s);
  }
  s.object->setCollisionShape(s.shape.get());
  // The object is reused between placements, so flags left from an earlier role are cleared before
  // the new ones are set.
  int flags = s.object->getCollisionFlags() & ~(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                 btCollisionObject::CF_KINEMATIC_OBJECT);
  flags |= btCollisionObject::CF_STATIC_OBJECT;
  if (c.is_trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  s.object->setCollisionFlags(flags);
  s.object->setWorldTransform(ColliderPose(c));
  if (c.is_trigger()) {
    // Mask 0 keeps the trigger out of broadphase pairs. Queries and contact tests still reach it,
    // because their needsCollision overrides ignore groups and masks.
    dynamics_->addCollisionObject(s.object.get(), kTriggerGroup, 0);
    triggers_.push_back(&c);
  } else {
    dynamics_->addCollisionObject(s.object.get(), kStaticGroup, kDynamicGroup);
  }
  // Static geometry is asleep, as the library keeps its own static bodies: a pair of it and a
  // resting body is then skipped until the body wakes.
  s.object->forceActivationState(ISLAND_SLEEPING);
  s.in_world = true;
}

// Recreates the body's compound, mass, flags and place in the dynamics world from the component's
// current settings. It expects the colliders listed for the body to have valid shapes, which Place
// ensures by listing only those it could build.
void PhysicsWorld::Rebuild(Rigidbody& b) {
  BodyState& s = *b.state_;
  s.dirty = false;
  // The joints are only dropped and marked here; Structure builds them again once the bodies are
  // done.
  for (Joint* j : joints_)
    if (j->state_->a == &b || j->state_->b == &b) {
      DropJoint(*j);
      JointChanged(*j);
    }
  // Bullet files a body by group and by static or dynamic kind when it is added, so such changes
  // need a removal and a fresh add.
  if (s.in_world) {
    dynamics_->removeRigidBody(s.body.get());
    s.in_world = false;
  }
  const Transform& t = b.transform();
  const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  const btTransform to_body = pose.inverse();
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(s.colliders.size()));
  // Child i of the compound is s.colliders[i], an index that ColliderOf and PushTransforms rely
  // on. Without rotation, a collider at x = 3 on a body at x = 1 gets a child offset of 2.
  for (Collider* c : s.colliders) compound->addChildShape(to_body * ColliderPose(*c), c->state_->shape.get());
  s.compound = std::move(compound);
  // One centred collider on the body's own object (the usual case) needs no compound: the
  // library's direct shape pairs are much cheaper than a compound's.
  const bool direct = s.colliders.size() == 1 && s.colliders.front()->object() == b.object() &&
                      s.colliders.front()->center() == Vec3(0.0f);
  btCollisionShape* shape = direct ? s.colliders.front()->state_->shape.get() : s.compound.get();
  s.body->setCollisionShape(shape);
  if (!s.registered) return;
  s.pose = pose;
  s.body->setWorldTransform(pose);
  // Bullet works out the pose it reports from the interpolation transform, so both have to be set
  // or the body would seem to come from its old place.
  s.body->setInterpolationWorldTransform(pose);
  s.synced = t.local_to_world();
  // A body with no solid collider (only triggers, or none yet) still moves: it rides on a
  // placeholder that meets nothing and that no query reports.
  const bool solid = !s.colliders.empty();
  if (!solid) {
    if (!s.placeholder) s.placeholder = std::make_unique<btSphereShape>(0.05f);
    s.body->setCollisionShape(s.placeholder.get());
  }

  btRigidBody& body = *s.body;
  // setMassProps sets or clears the static flag itself; the kinematic one is ours.
  if (b.is_kinematic()) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    // This state is not replaced by the activate call further down, so a kinematic body does not
    // fall asleep.
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Without a solid shape there is nothing to compute inertia from, so a tenth of the mass is
    // used on each axis: mass 10 gives 1.
    btVector3 inertia(0, 0, 0);
    if (solid)
      shape->calculateLocalInertia(b.mass(), inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * b.mass());
    body.setMassProps(b.mass(), inertia);
    body.setCollisionFlags(body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                        btCollisionObject::CF_STATIC_OBJECT));
    body.updateInertiaTensor();
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
  }
  const float dt = world_.time().fixed_delta_time();
  body.setDamping(Damping(b.drag(), dt), Damping(b.angular_drag(), dt));
  const int body_flags = body.getFlags();
  // The flag has to be set before the body is added, because adding it applies the world's gravity
  // unless the flag is there.
  body.setFlags(b.use_gravity() ? body_flags & ~BT_DISABLE_WORLD_GRAVITY : body_flags | BT_DISABLE_WORLD_GRAVITY);
  if (!solid)
    dynamics_->addRigidBody(&body, 0, 0);
  else if (b.is_kinematic())
    dynamics_->addRigidBody(&body, kKinematicGroup, kDynamicGroup);
  else
    dynamics_->addRigidBody(&body, kDynamicGroup, -1);
  // Clears gravity that the body may still hold from a time when use_gravity was on.
  if (!b.use_gravity()) body.setGravity(btVector3(0, 0, 0));
  body.activate(true);
  s.in_world = true;
}

// Takes the constraint out of the world before freeing it, as the world keeps a raw pointer. It
// works on a joint that has no constraint and leaves the registered and dirty flags to the caller.
void PhysicsWorld::DropJoint(Joint& j) {
  JointState& s = *j.state_;
  if (s.constraint) dynamics_->removeConstraint(s.constraint.get());
  s.constraint.reset();
  s.a = s.b = nullptr;
}

void PhysicsWorld::BuildJoint(Joint& j) {
  JointState& s = *j.state_;
  s.dirty = false;
  DropJoint(j);
  if (!s.registered || !j.object()) return;
  auto a = j.object()->GetComponent<Rigidbody>();
  if (!a || !a->state_->in_world) return;
  // Stays null when no other body is named, which ties the joint to a fixed place in the world.
  Rigidbody* b = nullptr;
  if (j.connected_body && !IsNull(j.connected_body)) {
    if (!j.connected_body->state_->in_world) return;  // waits until the other body takes part
    b = j.connected_body.get();
    // A joint from a body to itself gets no constraint.
    if (b == a.get()) return;
  }
  const Transform& t = j.transform();
  const Vec3 anchor = t.TransformPoint(j.anchor);
  const Vec3 axis = Normalized(t.TransformDirection(j.axis));
  // A normalised axis has length 1, so a result under 0.5 means there was no direction to
  // normalise.
  if (!IsFinite(anchor) || glm::length(axis) < 0.5f) {
    Log::Error(std::string(j.type_name()) + " on '" + j.object()->name() + "': anchor or axis is not usable");
    return;
  }
  btRigidBody& ra = *a->state_->body;
  const btTransform pose_a = ra.getWorldTransform();
  // The joint frame: its x axis along the joint axis, its origin at the anchor.
  const btQuaternion turn = shortestArcQuat(btVector3(1, 0, 0), ToBt(axis));
  const btTransform frame_world(turn, ToBt(anchor));
  // The same world frame is expressed in the space of each body, so the two frames coincide at the
  // moment of building and the current pose becomes the joint's rest pose.
  const btTransform frame_a = pose_a.inverse() * frame_world;
  btTransform frame_b = frame_world;
  if (b) frame_b = b->state_->body->getWorldTransform().inverse() * frame_world;
  if (auto* hinge = dynamic_cast<HingeJoint*>(&j)) {
    // Column 0 is the frame's x axis, which was turned onto the joint axis, now seen from body a.
    const btVector3 axis_a = frame_a.getBasis().getColumn(0);
    std::unique_ptr<btHingeConstraint> c;
    if (b)
      c = std::make_unique<btHingeConstraint>(ra, *b->state_->body, frame_a.getOrigin(), frame_b.getOrigin(), axis_a,
                                              frame_b.getBasis().getColumn(0));
    else
      c = std::make_unique<btHingeConstraint>(ra, frame_a.getOrigin(), axis_a);
    // Limits are given in degrees and Bullet takes radians. Without use_limits the hinge turns
    // freely.
    if (hinge->use_limits) c->setLimit(hinge->min_limit * kDeg2Rad, hinge->max_limit * kDeg2Rad);
    s.constraint = std::move(c);
  } else if (auto* cone = dynamic_cast<ConeTwistJoint*>(&j)) {
    std::unique_ptr<btConeTwistConstraint> c;
    if (b)
      c = std::make_unique<btConeTwistConstraint>(ra, *b->state_->body, frame_a, frame_b);
    else
      c = std::make_unique<btConeTwistConstraint>(ra, frame_a);
    c->setLimit(cone->swing_span1 * kDeg2Rad, cone->swing_span2 * kDeg2Rad, cone->twist_span * kDeg2Rad);
    s.constraint = std::move(c);
  }
  if (!s.constraint) return;
  s.a = a.get();
  s.b = b;
  // The second argument switches off collisions between the two linked bodies.
  dynamics_->addConstraint(s.constraint.get(), true);
}

// --- transforms -----------------------------------------------------------------------------

void PhysicsWorld::PushTransforms() {
  for (Collider* c : colliders_) {
    ColliderState& s = *c->state_;
    if (!s.in_world && !s.body) continue;
    const Mat4& m = c->transform().local_to_world();
    if (m == s.synced) continue;
    // The cheap matrix test runs first and the lossy scale is computed only if it fires. A real
    // change of scale needs a new shape, because scale is part of the shape's dimensions.
    const bool rescaled = ScaleChanged(m, s.synced) && AbsScale(c->transform()) != s.scale;
    s.synced = m;
    if (rescaled) {
      s.shape_dirty = true;
      ColliderChanged(*c);
      // No pose is pushed for a rescaled collider, since Place will set it along with the new
      // shape.
      continue;
    }
    if (s.in_world) {
      s.object->setWorldTransform(ColliderPose(*c));
      // Refreshes the broadphase box at once, so that a query made before the next step finds the
      // collider in its new place.
      dynamics_->updateSingleAabb(s.object.get());
    } else if (c->object() != s.body->object()) {
      // A collider below its body: rebuild the compound only when it moved against the body.
      BodyState& b = *s.body->state_;
      const int index = static_cast<int>(std::find(b.colliders.begin(), b.colliders.end(), c) - b.colliders.begin());
      const Transform& bt = s.body->transform();
      const btTransform body_now(ToBt(bt.rotation()), ToBt(bt.position()));
      const btTransform local = body_now.inverse() * ColliderPose(*c);
      // Detach leaves an empty compound until the body is rebuilt, so the index may have no child
      // yet.
      if (index < b.compound->getNumChildShapes()) {
        const btTransform& had = b.compound->getChildTransform(index);
        // q and -q are the same rotation, hence the absolute value of the dot product. A turn of 1
        // degree gives about 0.99996, which is 4e-5 short of 1 and over the 1e-6 limit.
        if (!(local.getOrigin() - had.getOrigin()).fuzzyZero() ||
            std::abs(std::abs(local.getRotation().dot(had.getRotation())) - 1.0f) > 1e-6f)
          BodyChanged(*s.body);
      }
    }
  }
  for (Rigidbody* b : bodies_) {
    BodyState& s = *b->state_;
    if (!s.in_world) continue;
    const Transform& t = b->transform();
    const Mat4& m = t.local_to_world();
    // WriteBack records the matrices it wrote, so a pose that came from the simulation matches
    // here and is not pushed back as if the scene had moved the body.
    if (m == s.synced) continue;
    s.synced = m;
    const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
    s.pose = pose;
    s.body->setWorldTransform(pose);
    s.body->setInterpolationWorldTransform(pose);
    // A body moved by the scene may have lost its support, so it is woken even if it was at rest.
    s.body->activate(true);
    dynamics_->updateSingleAabb(s.body.get());
  }
}

void PhysicsWorld::Sync() {
  // Runs first so that new objects exist before transforms are pushed, and once more below because
  // pushing can mark shapes and bodies for rebuilding. While the transform version is unchanged
  // the walk is skipped, which keeps a sync before every query cheap.
  Structure();
  if (world_.transform_version() != synced_version_) {
    PushTransforms();
    Structure();
    synced_version_ = world_.transform_version();
  }
}

void PhysicsWorld::ApplyPending() {
  for (Rigidbody* b : bodies_) {
    BodyState& s = *b->state_;
    const bool force = s.pending_force != Vec3(0.0f);
    const bool velocity = s.pending_velocity != Vec3(0.0f);
    if (!force && !velocity) continue;
    // For a kinematic body, or one outside the world, the pending values are thrown away below and
    // not saved for later.
    if (s.in_world && !b->is_kinematic()) {
      s.body->activate(true);
      // A velocity change counts in full, while a force acts through mass and time: force 10 on
      // mass 2 over a step of 0.02 adds 0.1.
      if (velocity) s.body->setLinearVelocity(s.body->getLinearVelocity() + ToBt(s.pending_velocity));
      if (force) s.body->applyCentralForce(ToBt(s.pending_force));
    }
    s.pending_force = Vec3(0.0f);
    s.pending_velocity = Vec3(0.0f);
  }
}

void PhysicsWorld::WriteBack() {
  // Two passes: a body written after its parent would otherwise record a pose the parent's
  // write then changes.
  for (BodyState* s : moved_) {
    s->moved = false;
    // The state is skipped if its body has left the world or lost its object since it was queued.
    if (!s->in_world || !s->owner || !s->owner->object()) continue;
    Transform& t = s->owner->transform();
    t.set_position(FromBt(s->pose.getOrigin()));
    t.set_rotation(FromBt(s->pose.getRotation()));
  }
  // Everything written is mirrored as written; when no moved body carries child objects or
  // triggers (whose poses followed), nothing else changed since the sync before the step.
  bool children = false;
  for (BodyState* s : moved_) {
    if (!s->in_world || !s->owner || !s->owner->object()) continue;
    // Read only after the first pass has written every pose, so a parent's later write is
    // included.
    s->synced = s->owner->transform().local_to_world();
    for (Collider* c : s->colliders)
      if (c->object() == s->owner->object()) c->state_->synced = s->synced;
    children = children || !s->owner->object()->children().empty();
  }
  // If the version before the write equals the synced one, this write-back alone moved transforms,
  // and the new version can be taken over. The next Sync then skips PushTransforms.
  if (!children && triggers_.empty() && !structure_dirty_ && version_before_write_ == synced_version_)
    synced_version_ = world_.transform_version();
  moved_.clear();
}

void PhysicsWorld::Step(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  Sync();
  ApplyPending();
  // With 0 substeps Bullet advances by exactly dt in one step and does no time keeping of its own;
  // the caller supplies the fixed step.
  dynamics_->stepSimulation(dt, 0);
  version_before_write_ = world_.transform_version();
  WriteBack();
  // Pairs left from earlier steps still need a pass after the last trigger has gone, so that their
  // exit events are sent.
  if (triggers_.empty() && pairs_.empty()) return;
  // Triggers riding on moved bodies follow them before their overlaps are taken.
  Sync();
  UpdateTriggers();
}

// --- triggers -------------------------------------------------------------------------------

void PhysicsWorld::UpdateTriggers() {
  std::set<std::pair<Collider*, Collider*>> now;
  std::vector<Collider*> touching;
  for (Collider* t : std::vector<Collider*>(triggers_)) {
    ColliderState& s = *t->state_;
    if (!s.in_world || !t->object()) continue;
    touching.clear();
    const bool t_body = t->attached_rigidbody() != nullptr;
    TriggerContacts contacts(s.object.get(), t_body, touching);
    dynamics_->contactTest(s.object.get(), contacts);
    for (Collider* other : touching) {
      if (other == t || !other->state_->registered || !other->object()) continue;
      // Repeated here because contactTest goes past the broadphase pair filter that applies the
      // layer matrix.
      if (!world_.layers().Collide(t->object()->layer(), other->object()->layer())) continue;
      if (!t_body && !other->attached_rigidbody()) continue;
      // Ordering the two pointers gives two triggers that find each other the same key, and so a
      // single pair.
      now.insert(std::minmax(t, other));
    }
  }
  struct Event {
    // Shared pointers, so that a hook destroying one collider does not leave a later event with a
    // dangling pointer.
    std::shared_ptr<Collider> a, b;
    bool enter;
  };
  std::vector<Event> events;
  // If A touched B before and touches C now, this loop records an enter for A and C, and the next
  // one an exit for A and B.
  for (const auto& p : now)
    if (!pairs_.contains(p)) events.push_back({SharedFrom(p.first), SharedFrom(p.second), true});
  for (const auto& p : pairs_)
    if (!now.contains(p)) events.push_back({SharedFrom(p.first), SharedFrom(p.second), false});
  // Stored before any hook runs, because a hook may disable a collider, and LeavePairs must then
  // work on the current pairs.
  pairs_ = std::move(now);
  for (Event& e : events) {
    if (IsNull(e.a) || IsNull(e.b)) continue;
    if (!e.a->is_trigger() && e.b->is_trigger()) std::swap(e.a, e.b);  // the trigger's side hears first
    Deliver(*e.a, *e.b, e.enter);
    // Tested again, since the hooks just run may have destroyed either collider.
    if (IsNull(e.a) || IsNull(e.b)) continue;
    Deliver(*e.b, *e.a, e.enter);
  }
}

void PhysicsWorld::LeavePairs(Collider& c) {
  // The partners are collected first and told after the loop, because a hook may change pairs_ and
  // spoil the iterator.
  std::vector<std::shared_ptr<Collider>> others;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->first == &c || it->second == &c) {
      others.push_back(SharedFrom(it->first == &c ? it->second : it->first));
      it = pairs_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the side that stays hears of it: the collider leaving is being switched off.
  for (const auto& other : others)
    if (!IsNull(other) && other->state_->registered) Deliver(*other, c, false);
}

// --- lookups --------------------------------------------------------------------------------

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* object, int child) {
  if (!object) return nullptr;
  switch (static_cast<BulletOwner>(object->getUserIndex())) {
    case BulletOwner::kCollider: return static_cast<ColliderState*>(object->getUserPointer())->owner;
    case BulletOwner::kBody: {
      const auto& list = static_cast<BodyState*>(object->getUserPointer())->colliders;
      // A child index outside the list falls back to the first collider; a body with no colliders,
      // riding on its placeholder, gives null.
      if (child < 0 || static_cast<std::size_t>(child) >= list.size()) return list.empty() ? nullptr : list.front();
      return list[static_cast<std::size_t>(child)];
    }
    default: return nullptr;
  }
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObjectWrapper* wrapper) {
  // Climbs from the shape that was hit to its parents. A single triangle of a mesh has no user
  // pointer, but the mesh shape above it does.
  for (const btCollisionObjectWrapper* w = wrapper; w; w = w->m_parent)
    if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<Collider*>(p);
  return wrapper ? ColliderOf(wrapper->getCollisionObject(), 0) : nullptr;
}

btTransform PhysicsWorld::ColliderPose(const Collider& c) {
  const Transform& t = c.transform();
  // Scale is left out of the pose because BuildShape has already worked it into the shape; the
  // centre offset passes through the object's full transform.
  return btTransform(ToBt(t.rotation()), ToBt(t.TransformPoint(c.center())));
}

bool PhysicsWorld::WorldBounds(const Collider& c, Bounds* out) {
  const ColliderState& s = *c.state_;
  if (!s.shape) return false;
  btVector3 lo, hi;
  // Computed from the shape and the current transform, so it also works for a collider inside a
  // body's compound.
  s.shape->getAabb(ColliderPose(c), lo, hi);
  *out = Bounds::FromMinMax(FromBt(lo), FromBt(hi));
  return true;
}

float PhysicsWorld::ReachFrom(const Vec3& origin) {
  btVector3 lo, hi;
  broadphase_->getBroadphaseAabb(lo, hi);
  float far = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i choose low or high on each axis: i = 5 (binary 101) takes high x, low y
    // and high z.
    const Vec3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    far = std::max(far, glm::length(corner - origin));
  }
  // The farthest corner bounds the distance to everything inside the box, and the extra 1 carries
  // a cast past it. A box from (0, 0, 0) to (3, 4, 0) seen from the origin gives 5 + 1 = 6. A
  // non-finite reach becomes 0, which means no cast.
  return std::isfinite(far) ? far + 1.0f : 0.0f;
}

}  // namespace torvo
