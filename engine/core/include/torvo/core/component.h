#pragma once
// Components: behaviour attached to a scene object. The World calls the hooks below in this
// order: OnCreate (when created on an active object, or when its object first becomes active),
// OnEnable, OnStart (once, before the component's first frame), then each frame OnUpdate, the
// physics steps and OnLateUpdate; OnDisable when it or its object is switched off, and OnDestroy
// last. OnPause, OnQuit, trigger and camera hooks come from their own systems.

#include <memory>
#include <vector>

#include "torvo/core/object.h"
#include "torvo/core/task.h"

namespace torvo {

class SceneObject;
class Transform;
class World;
class Collider;
class Camera;
class RenderTexture;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;
  const char* type_name() const override { return "Component"; }

  /// The owning scene object; null once the component is destroyed.
  SceneObject* object() const { return object_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  /// Calls OnEnable or OnDisable at once when the effective state changes.
  void set_enabled(bool enabled);
  /// Enabled, on an object active in the hierarchy, and not destroyed.
  bool is_active_and_enabled() const { return enabled_ && active_ && object_ != nullptr; }

  /// Starts a staged task owned by this component; its first step runs before this returns.
  /// On an inactive object nothing runs: an error line is logged and the handle is done.
  TaskHandle StartTask(Task task);
  /// Stops every task this component owns.
  void StopAllTasks();

  /// A copy for PellwynTools-style object duplication; null when the type cannot be copied.
  virtual std::shared_ptr<Component> Clone() const { return nullptr; }

  // --- lifecycle hooks ---------------------------------------------------------------------
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnLateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnQuit() {}
  virtual void OnPhysicsStep() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  // Camera hooks: called by the render layer for components on a camera's object, except
  // OnWillRenderObject and the visibility pair, which go to components on rendered objects.
  virtual void OnPreCull(Camera& /*camera*/) {}
  virtual void OnPreRender(Camera& /*camera*/) {}
  /// An image effect: read `source`, write `destination` (null means the camera's own target).
  /// Only called when HasImageEffect() is true.
  virtual void OnRenderImage(Camera& /*camera*/, RenderTexture& /*source*/,
                             RenderTexture* /*destination*/) {}
  virtual bool HasImageEffect() const { return false; }
  virtual void OnPostRender(Camera& /*camera*/) {}
  virtual void OnWillRenderObject(Camera& /*camera*/) {}
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}

 protected:
  /// For Clone(): copies the derived fields, not the attachment.
  Component(const Component& other);
  void DestroyNow() override;

 private:
  friend class SceneObject;
  friend class World;
  friend class TaskScheduler;

  void SetActive(bool active);  // the object's effective activity changed
  void EnsureCreated();

  SceneObject* object_ = nullptr;
  World* world_ = nullptr;
  std::vector<std::shared_ptr<TaskState>> tasks_;
  bool enabled_ = true;
  bool active_ = false;
  bool created_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  bool destroying_ = false;  // inside DestroyNow: a hook destroying it again is ignored
  std::size_t slot_ = static_cast<std::size_t>(-1);  // index in World::behaviours_
};

/// Implements Clone() for a component type that is safe to copy field by field.
template <class T>
std::shared_ptr<Component> CloneComponent(const T& self) {
  return std::make_shared<T>(self);
}

}  // namespace torvo
