#include "torvo/core/component.h"

#include <cassert>

#include "task_scheduler.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace torvo {

Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() = default;

Transform& Component::transform() const {
  assert(object_ && "component is detached");
  return object_->transform();
}

World& Component::world() const {
  assert(world_ && "component is detached");
  return *world_;
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!object_ || !active_) return;
  if (enabled) {
    EnsureCreated();
    OnEnable();
    if (!started_) world_->QueueStart(*this);
  } else {
    OnDisable();
  }
}

void Component::EnsureCreated() {
  if (created_) return;
  created_ = true;
  OnCreate();
}

void Component::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    EnsureCreated();
    // OnCreate may have disabled or destroyed the component, or switched the object off.
    if (enabled_ && active_ && object_) {
      OnEnable();
      if (!started_) world_->QueueStart(*this);
    }
  } else {
    StopAllTasks();
    if (enabled_ && created_) OnDisable();
  }
}

TaskHandle Component::StartTask(Task task) {
  if (!object_ || !active_) {
    Log::Error(std::string("StartTask: ") + type_name() + " on '" +
               (object_ ? object_->name() : name()) + "' is inactive; the task does not run");
    return {};
  }
  if (tasks_.size() >= 16)
    std::erase_if(tasks_, [](const auto& s) { return s->finished || s->stopped; });
  return TaskHandle(world_->scheduler().Start(this, std::move(task)));
}

void Component::StopAllTasks() {
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& s : tasks) s->scheduler->Stop(*s);
}

void Component::DestroyNow() {
  if (destroyed() || destroying_) return;
  destroying_ = true;
  if (object_) {
    SceneObject* owner = object_;
    // A hook may destroy the owner at once; it must outlive our leaving its list.
    auto keep_owner = SharedFrom(owner);
    StopAllTasks();
    // Off before the hooks, as when the object is switched off: a task they start would
    // outlive the component.
    bool was_on = active_ && enabled_ && created_;
    active_ = false;
    if (was_on) OnDisable();
    if (created_) OnDestroy();
    // Keep ourselves alive until the bookkeeping is done: the owner's list may hold the last ref.
    auto self = shared_from_this();
    world_->Unregister(*this);
    owner->RemoveComponent(*this);
    object_ = nullptr;
  }
  MarkDestroyed();
}

}  // namespace torvo
