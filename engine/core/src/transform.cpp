/*
 * Stores each object's pose relative to its parent and derives the world pose on demand. Setters
 * write local values and mark the subtree dirty; local_to_world rebuilds the cached matrix when it
 * is next asked for. World-space setters convert into the parent's space first, then go through
 * the local setters. The hierarchy itself lives in the scene objects' parent_ and children_, which
 * SetParent relinks together with the scene's root list.
 */
#include "torvo/core/transform.h"

#include <algorithm>

#include "torvo/core/scene.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {

Transform::Transform(SceneObject& owner) : owner_(&owner) {}

// The transform is a member of its object, so the pointer shares ownership of the whole object and
// keeps it alive.
std::shared_ptr<Transform> SharedFrom(Transform* transform) {
  return transform ? transform->object().transform_ptr() : nullptr;
}

// A world pose is only computed after its parent's (local_to_world asks the parent first), so a
// dirty transform has only dirty descendants: a change to it need not walk them again. (An
// animated hierarchy sets every bone each frame; the walk below runs once, from the topmost.)
// The world's version counts changes, one per change however many transforms it reaches.
void Transform::MarkDirty() {
  ++owner_->world().transform_version_;
  MarkSubtreeDirty();
}

void Transform::MarkSubtreeDirty() {
  if (dirty_) return;  // everything below is dirty already
  dirty_ = true;
  for (auto& child : owner_->children_) child->transform_.MarkSubtreeDirty();
}

void Transform::set_local_position(const Vec3& p) {
  local_position_ = p;
  MarkDirty();
}

void Transform::set_local_rotation(const Quat& q) {
  // Normalized so that repeated composition and rounding do not bring scale into the matrix.
  local_rotation_ = glm::normalize(q);
  MarkDirty();
}

void Transform::set_local_scale(const Vec3& s) {
  local_scale_ = s;
  MarkDirty();
}

const Mat4& Transform::local_to_world() const {
  if (dirty_) {
    Mat4 local = TRS(local_position_, local_rotation_, local_scale_);
    Transform* p = parent();
    // Recurses up through dirty ancestors and stops at the first clean one, so cached matrices are
    // reused.
    world_ = p ? p->local_to_world() * local : local;
    dirty_ = false;
  }
  return world_;
}

Mat4 Transform::world_to_local() const { return glm::inverse(local_to_world()); }

Vec3 Transform::position() const { return Vec3(local_to_world()[3]); }

// Composes the local rotations up the chain instead of taking the matrix apart, so scale cannot
// distort the result.
Quat Transform::rotation() const {
  Quat q = local_rotation_;
  for (Transform* p = parent(); p; p = p->parent()) q = p->local_rotation_ * q;
  return q;
}

Vec3 Transform::lossy_scale() const {
  const Mat4& m = local_to_world();
  // The first three columns are the transformed axes, so their lengths are the scale along each
  // axis.
  Vec3 s(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
  // A negative determinant means one axis is mirrored; put the sign on x like most engines.
  if (glm::determinant(glm::mat3(m)) < 0) s.x = -s.x;
  return s;
}

void Transform::set_position(const Vec3& p) {
  Transform* parent_t = parent();
  // The fourth component of 1 makes the parent's translation count. Under an unrotated, unscaled
  // parent at x = 10, world x = 12 becomes local x = 2.
  set_local_position(parent_t ? Vec3(parent_t->world_to_local() * Vec4(p, 1.0f)) : p);
}

void Transform::set_rotation(const Quat& q) {
  Transform* parent_t = parent();
  // Solves parent * local = q for the local rotation.
  set_local_rotation(parent_t ? glm::inverse(parent_t->rotation()) * q : q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(local_to_world() * Vec4(p, 1.0f)); }

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
  return Vec3(world_to_local() * Vec4(p, 1.0f));
}

// Undoes rotation only, so position and scale do not affect the direction and its length is kept.
Vec3 Transform::InverseTransformDirection(const Vec3& d) const {
  return glm::inverse(rotation()) * d;
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
  Vec3 dir = target - position();
  // Compares the squared distance, so a target nearer than about 1e-6 gives no usable direction
  // and the rotation stays.
  if (glm::dot(dir, dir) < 1e-12f) return;
  set_rotation(LookRotation(dir, up));
}

Transform* Transform::parent() const {
  return owner_->parent_ ? &owner_->parent_->transform_ : nullptr;
}

int Transform::child_count() const { return static_cast<int>(owner_->children_.size()); }

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= child_count()) return nullptr;
  return &owner_->children_[static_cast<std::size_t>(index)]->transform_;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Skips empty steps, so "a//b" equals "a/b" and a leading slash still starts here. An empty
    // path returns this transform.
    if (step.empty()) continue;
    const Transform* next = nullptr;
    for (const auto& child : at->owner_->children_) {
      if (child->name() == step) {
        // The first child of that name wins; a later namesake is not tried if the rest of the path
        // fails.
        next = &child->transform_;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Transform*>(at);
}

int Transform::sibling_index() const {
  // With neither parent nor scene this falls back to the object's own children, which do not
  // include it, so the result is 0.
  const auto& list = owner_->parent_ ? owner_->parent_->children_
                                     : (owner_->scene_ ? owner_->scene_->roots_ : owner_->children_);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == owner_) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto& list = owner_->parent_ ? owner_->parent_->children_
                               : (owner_->scene_ ? owner_->scene_->roots_ : owner_->children_);
  auto it = std::find_if(list.begin(), list.end(), [this](const auto& o) { return o.get() == owner_; });
  if (it == list.end()) return;
  auto self = std::move(*it);
  list.erase(it);
  // The index is clamped after the removal. Moving A to 2 in A, B, C leaves B, C, and inserting at
  // 2 gives B, C, A.
  auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == &ancestor) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (Transform* p = t->parent()) t = p;
  return *t;
}

void Transform::SetParent(Transform* new_parent, bool keep_world_pose) {
  if (new_parent == parent()) return;
  if (new_parent && new_parent->IsChildOf(*this)) return;  // would make a cycle
  // A dead parent would hold the object out of every scene, and a dead object has no place.
  if (owner_->destroyed() || (new_parent && new_parent->object().destroyed())) return;
  // The world pose must be read before relinking, while the old parent still defines it.
  Vec3 world_pos = position();
  Quat world_rot = rotation();
  Vec3 world_scale = lossy_scale();

  SceneObject& me = *owner_;
  // Holds a reference while the object is in no list, so that leaving the old one cannot destroy
  // it.
  std::shared_ptr<SceneObject> self;
  if (me.parent_) {
    auto& siblings = me.parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& o) { return o.get() == &me; });
    self = std::move(*it);
    siblings.erase(it);
  } else if (me.scene_) {
    self = me.scene_->RemoveRoot(me);
  }
  if (!self) self = std::static_pointer_cast<SceneObject>(me.shared_from_this());

  if (new_parent) {
    SceneObject& p = new_parent->object();
    me.parent_ = &p;
    p.children_.push_back(std::move(self));
    me.SetSceneRecursive(p.scene_);
  } else {
    me.parent_ = nullptr;
    // scene_ still names the old scene here, so an unparented object stays in it; one without a
    // scene goes to the active scene.
    Scene& target = me.scene_ ? *me.scene_ : me.world().active_scene();
    target.AddRoot(std::move(self));
    // AddRoot sets the scene on the object alone; this carries it to the descendants.
    me.SetSceneRecursive(&target);
  }

  if (keep_world_pose) {
    set_position(world_pos);
    set_rotation(world_rot);
    Vec3 parent_scale = new_parent ? new_parent->lossy_scale() : Vec3(1.0f);
    // World scale 4 under parent scale 2 gives local 2. A parent scale near zero leaves the value
    // undivided.
    auto safe_div = [](float a, float b) { return std::abs(b) < 1e-12f ? a : a / b; };
    set_local_scale({safe_div(world_scale.x, parent_scale.x), safe_div(world_scale.y, parent_scale.y),
                     safe_div(world_scale.z, parent_scale.z)});
  } else {
    // The local values stay, but the new parent outdates the cached matrices. The flag must be
    // clear, or MarkSubtreeDirty would stop before reaching the children.
    dirty_ = false;
    MarkDirty();
  }
  // Comes last because it reads the new parent's state and may run component hooks, which should
  // see the finished move.
  me.UpdateActiveInHierarchy();
}

}  // namespace torvo
