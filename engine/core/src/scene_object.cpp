#include "torvo/core/scene_object.h"

#include <algorithm>
#include <cassert>

#include "torvo/core/scene.h"
#include "torvo/core/world.h"

namespace torvo {

SceneObject::SceneObject(World& world, std::string name)
    : Object(std::move(name)), world_(&world), transform_(*this) {}

SceneObject::~SceneObject() = default;

std::shared_ptr<Transform> SceneObject::transform_ptr() {
  return std::shared_ptr<Transform>(shared_from_this(), &transform_);
}

void SceneObject::set_layer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void SceneObject::SetActive(bool active) {
  if (active_self_ == active || destroyed()) return;
  active_self_ = active;
  UpdateActiveInHierarchy();
}

void SceneObject::UpdateActiveInHierarchy() {
  bool now = active_self_ && (!parent_ || parent_->active_in_hierarchy_) && !destroyed();
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  // Hooks may add or remove components: walk a snapshot.
  auto snapshot = components_;
  for (auto& c : snapshot)
    if (c->object_ == this) c->SetActive(now);
  auto children = children_;
  for (auto& child : children) child->UpdateActiveInHierarchy();
}

void SceneObject::SetSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (auto& child : children_) child->SetSceneRecursive(scene);
}

void SceneObject::Attach(const std::shared_ptr<Component>& c) {
  assert(c && !c->object_ && "component attached twice");
  if (destroyed()) return;
  c->object_ = this;
  c->world_ = world_;
  components_.push_back(c);
  world_->Register(*c);
  if (active_in_hierarchy_) c->SetActive(true);
}

void SceneObject::RemoveComponent(Component& component) {
  std::erase_if(components_, [&](const auto& c) { return c.get() == &component; });
}

void SceneObject::DestroyNow() {
  if (destroyed() || destroying_) return;
  destroying_ = true;
  auto self = shared_from_this();
  // A hook below may destroy the parent at once; it must outlive our leaving its list.
  auto keep_parent = parent_ ? SharedFrom(parent_) : nullptr;
  // Children go first, so that by the time a component's OnDestroy runs nothing below it lives.
  // Hooks may add children or components to this object while it dies: go round until none is
  // left, or they would outlive it unregistered from nothing. Those already being destroyed
  // (their hook destroyed us) finish on their own and leave the lists then.
  for (;;) {
    std::vector<std::shared_ptr<SceneObject>> children;
    for (const auto& c : children_)
      if (!c->destroying_) children.push_back(c);
    std::vector<std::shared_ptr<Component>> components;
    for (const auto& c : components_)
      if (!c->destroying_) components.push_back(c);
    if (children.empty() && components.empty()) break;
    for (auto& child : children) child->DestroyNow();
    for (auto it = components.rbegin(); it != components.rend(); ++it) (*it)->DestroyNow();
  }
  if (parent_) {
    std::erase_if(parent_->children_, [this](const auto& o) { return o.get() == this; });
    parent_ = nullptr;
  } else if (scene_) {
    scene_->RemoveRoot(*this);
  }
  scene_ = nullptr;
  active_in_hierarchy_ = false;
  transform_.MarkDestroyed();
  MarkDestroyed();
}

}  // namespace torvo
