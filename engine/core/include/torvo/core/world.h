#pragma once
// The World: scenes, the frame loop and the services every part of the engine reaches.
//
// One World exists at a time; it registers itself as World::Current() while it lives, which is
// how process-wide singletons find the scene they live in. Step() runs one frame:
//   1. kBeginFrame systems (web requests and I/O are pumped here, so completions are seen in
//      this frame), then the clock advances;
//   2. OnStart of components that have not started;
//   3. OnUpdate, then kUpdate systems (tweens);
//   4. staged tasks whose wait ended;
//   5. physics steps due: OnPhysicsStep, then kPhysics systems, per fixed step;
//   6. OnLateUpdate, then kLateUpdate systems;
//   7. kRender systems (cameras render);
//   8. tasks waiting for the end of the frame, then kEndFrame systems;
//   9. pending destruction.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/application.h"
#include "torvo/core/layers.h"
#include "torvo/core/object.h"
#include "torvo/core/random.h"
#include "torvo/core/scene.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/time.h"

namespace torvo {

class Preferences;
class TaskScheduler;

enum class FramePhase : std::uint8_t {
  kBeginFrame,
  kUpdate,
  kPhysics,
  kLateUpdate,
  kRender,
  kEndFrame,
};

class World {
 public:
  /// A world on the steady clock.
  World();
  explicit World(std::shared_ptr<Clock> clock);
  /// Destroys every object (OnDisable, OnDestroy) and stops every task.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The live world; asserts that there is one.
  static World& Current();
  static bool HasCurrent();

  void Step();

  Time& time() { return time_; }
  Application& application() { return application_; }
  Random& random() { return random_; }
  /// Layer names and the collision matrix (the package's, once the player has read them).
  Layers& layers() { return layers_; }
  /// Opened on first use from "<persistent path>/prefs/preferences".
  Preferences& preferences();
  TaskScheduler& scheduler() { return *scheduler_; }

  // --- objects and scenes --------------------------------------------------------------------
  /// A new active root object in the active scene, or a child of `parent`.
  std::shared_ptr<SceneObject> CreateObject(std::string name, SceneObject* parent = nullptr);
  /// Destroys at the end of this frame (scene objects with their children and components;
  /// components alone; any other object is only marked). Null or destroyed objects are ignored.
  void Destroy(const std::shared_ptr<Object>& object);
  /// Destroys at once; for the paths that run outside play mode.
  void DestroyImmediate(const std::shared_ptr<Object>& object);

  Scene& active_scene() { return *active_scene_; }
  /// The scene of objects kept across scene loads.
  Scene& kept_scene() { return *kept_scene_; }
  /// Moves a root object (or the root of the given object) into the kept scene.
  void KeepAcrossLoads(SceneObject& object);
  /// Makes a new empty active scene; the old scene's objects are destroyed at once.
  Scene& LoadScene(std::string name);
  /// An active object by name, or by "root/child/..." path; searches every scene.
  std::shared_ptr<SceneObject> FindObject(std::string_view name_or_path) const;
  /// Every scene object of every scene (the kept one too), depth first in root order; inactive
  /// ones only with `include_inactive`. Destroyed objects are never visited.
  void ForEachObject(const std::function<void(SceneObject&)>& fn, bool include_inactive = false) const;
  /// Every component of type T (or derived) in the world, enabled or not, on active objects
  /// (any object with `include_inactive`), in ForEachObject order.
  template <class T>
  std::vector<std::shared_ptr<T>> FindObjectsOfType(bool include_inactive = false) const {
    std::vector<std::shared_ptr<T>> out;
    ForEachObject(
        [&out](SceneObject& o) {
          for (auto& c : o.GetComponents<T>())
            if (!IsNull(c)) out.push_back(std::move(c));
        },
        include_inactive);
    return out;
  }
  /// The active objects whose tag is `tag`, in ForEachObject order.
  std::vector<std::shared_ptr<SceneObject>> FindObjectsWithTag(std::string_view tag) const;

  // --- frame systems -------------------------------------------------------------------------
  /// Runs `fn` in the given phase of every frame; returns an id for RemoveSystem.
  std::uint64_t AddSystem(FramePhase phase, std::function<void()> fn);
  void RemoveSystem(std::uint64_t id);

  /// OnPause(paused) on every active component.
  void SetPaused(bool paused);
  /// OnQuit on every active component.
  void NotifyQuit();

  /// Components registered with the frame loop (for diagnostics and benchmarks).
  std::size_t component_count() const { return behaviours_.size(); }

  /// Grows whenever any transform of this world changes, so a system mirroring poses elsewhere
  /// (physics) can skip its walk over every object when nothing moved.
  std::uint64_t transform_version() const { return transform_version_; }

 private:
  friend class Component;
  friend class SceneObject;
  friend class Transform;

  void Register(Component& c);
  void Unregister(Component& c);
  void QueueStart(Component& c);
  void RunSystems(FramePhase phase);
  void RunStarts();
  void RunDestruction();
  void CompactBehaviours();

  Time time_;
  Application application_;
  Random random_;
  Layers layers_;
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<TaskScheduler> scheduler_;
  std::unique_ptr<Scene> active_scene_;
  std::unique_ptr<Scene> kept_scene_;
  // Non-owning: a component leaves these lists (its slot set to null) before it is released.
  std::vector<Component*> behaviours_;
  std::vector<Component*> pending_start_;
  std::vector<std::shared_ptr<Object>> pending_destroy_;
  struct System {
    std::uint64_t id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<System> systems_;
  std::uint64_t next_system_id_ = 1;
  double physics_accumulator_ = 0.0;
  bool behaviours_dirty_ = false;
  std::uint64_t transform_version_ = 0;
};

}  // namespace torvo
