/*
 * Owns the scenes, the registered components and the frame loop that calls them. Components enter
 * behaviours_ through Register and get updates only after RunStarts has marked them started. Step
 * runs each frame in a fixed order, from starts through updates, physics and rendering to the
 * destruction queued by Destroy. Callbacks may change the lists being walked, so removal only
 * empties a slot, and CompactBehaviours closes the gaps after the frame's loops.
 */
#include "torvo/core/world.h"

#include <algorithm>
#include <cassert>

#include "task_scheduler.h"
#include "torvo/core/log.h"
#include "torvo/core/preferences.h"

namespace torvo {
namespace {
World* g_current = nullptr;  // the one live world; see World::Current
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
// Bounds the catch-up work: after a long frame, unlimited steps could make the next frame longer
// still.
constexpr int kMaxPhysicsStepsPerFrame = 8;
}  // namespace

World::World() : World(std::make_shared<SteadyClock>()) {}

World::World(std::shared_ptr<Clock> clock)
    : time_(std::move(clock)),
      scheduler_(std::make_unique<TaskScheduler>(time_)),
      active_scene_(std::make_unique<Scene>("Main")),
      kept_scene_(std::make_unique<Scene>("DontDestroyOnLoad")) {
  assert(!g_current && "only one World may live at a time");
  g_current = this;
}

World::~World() {
  scheduler_->StopAll();
  for (Scene* scene : {active_scene_.get(), kept_scene_.get()}) {
    auto roots = scene->roots_;
    for (auto& r : roots) r->DestroyNow();
  }
  for (auto& o : pending_destroy_) o->destroy_pending_ = false;
  pending_destroy_.clear();
  // Teardown code may have scheduled new work since the first StopAll. g_current is cleared last,
  // so that code can still call World::Current.
  scheduler_->StopAll();
  g_current = nullptr;
}

World& World::Current() {
  assert(g_current && "no World is alive");
  return *g_current;
}

bool World::HasCurrent() { return g_current != nullptr; }

Preferences& World::preferences() {
  if (!preferences_) {
    std::filesystem::path folder = application_.persistent_data_path();
    // In a folder of its own: the update clears the top level of the persistent folder when a new
    // client must be installed, and the player's stored choices must survive that.
    preferences_ = std::make_unique<Preferences>(folder / "prefs" / "preferences");
  }
  return *preferences_;
}

// A destroyed parent counts as none, and the object becomes a root of the active scene. Under an
// inactive parent it begins inactive.
std::shared_ptr<SceneObject> World::CreateObject(std::string name, SceneObject* parent) {
  auto object = std::make_shared<SceneObject>(*this, std::move(name));
  if (parent && !parent->destroyed()) {
    object->parent_ = parent;
    object->scene_ = parent->scene_;
    parent->children_.push_back(object);
    object->active_in_hierarchy_ = parent->active_in_hierarchy_;
  } else {
    active_scene_->AddRoot(object);
  }
  return object;
}

// Only queues: the object stays until RunDestruction at the end of the frame. The flag makes a
// second call for a queued object do nothing.
void World::Destroy(const std::shared_ptr<Object>& object) {
  if (!object || object->destroyed() || object->destroy_pending_) return;
  object->destroy_pending_ = true;
  pending_destroy_.push_back(object);
}

void World::DestroyImmediate(const std::shared_ptr<Object>& object) {
  if (!object || object->destroyed()) return;
  object->DestroyNow();
}

void World::KeepAcrossLoads(SceneObject& object) {
  if (object.destroyed()) return;  // it has left its scene for good; keeping it would revive it
  SceneObject* root = &object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == kept_scene_.get()) return;
  // `owned` keeps the tree alive between leaving one scene and joining the other. A root that no
  // scene hands over is taken through shared_from_this.
  std::shared_ptr<SceneObject> owned =
      root->scene_ ? root->scene_->RemoveRoot(*root) : nullptr;
  if (!owned) owned = std::static_pointer_cast<SceneObject>(root->shared_from_this());
  kept_scene_->AddRoot(owned);
  owned->SetSceneRecursive(kept_scene_.get());
}

Scene& World::LoadScene(std::string name) {
  // The new scene is in place before the old roots die, so parentless objects created during their
  // destruction land in it. `old` lives until the return, which keeps the dying objects' scene
  // pointers valid.
  auto old = std::move(active_scene_);
  active_scene_ = std::make_unique<Scene>(std::move(name));
  time_.MarkSceneLoad();
  auto roots = old->roots_;
  for (auto& r : roots) r->DestroyNow();
  return *active_scene_;
}

void World::ForEachObject(const std::function<void(SceneObject&)>& fn, bool include_inactive) const {
  for (Scene* scene : {active_scene_.get(), kept_scene_.get()}) {
    // Snapshots: `fn` may create or destroy objects; the walk sees the tree as it was.
    std::vector<std::shared_ptr<SceneObject>> stack(scene->roots_.rbegin(), scene->roots_.rend());
    while (!stack.empty()) {
      auto o = std::move(stack.back());
      stack.pop_back();
      if (o->destroyed() || (!include_inactive && !o->active_in_hierarchy_)) continue;
      fn(*o);
      // Pushed in reverse so the first child comes off first: roots A and B with C under A are
      // visited as A, C, B. Read after `fn` returns, so children it adds to `o` are visited too.
      for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
  }
}

std::vector<std::shared_ptr<SceneObject>> World::FindObjectsWithTag(std::string_view tag) const {
  std::vector<std::shared_ptr<SceneObject>> out;
  ForEachObject([&](SceneObject& o) {
    if (o.tag() == tag) out.push_back(SharedFrom(&o));
  });
  return out;
}

// Searches the active scene before the kept one; null when nothing active matches. In a path only
// a root can match the first part: for "A/B/C" each active root named A is asked for "B/C" until
// one succeeds.
std::shared_ptr<SceneObject> World::FindObject(std::string_view name_or_path) const {
  auto slash = name_or_path.find('/');
  std::string_view first = name_or_path.substr(0, slash);
  for (Scene* scene : {active_scene_.get(), kept_scene_.get()}) {
    for (const auto& root : scene->roots_) {
      if (slash == std::string_view::npos) {
        // A plain name matches any active object in the tree, depth first.
        std::vector<SceneObject*> stack{root.get()};
        while (!stack.empty()) {
          SceneObject* o = stack.back();
          stack.pop_back();
          if (!o->active_in_hierarchy_) continue;
          if (o->name() == name_or_path) return std::static_pointer_cast<SceneObject>(o->shared_from_this());
          for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
        }
      } else if (root->name() == first && root->active_in_hierarchy_) {
        Transform* t = root->transform().Find(name_or_path.substr(slash + 1));
        if (t && t->object().active_in_hierarchy_) return SharedFrom(&t->object());
      }
    }
  }
  return nullptr;
}

std::uint64_t World::AddSystem(FramePhase phase, std::function<void()> fn) {
  std::uint64_t id = next_system_id_++;
  systems_.push_back({id, phase, std::move(fn)});
  return id;
}

void World::RemoveSystem(std::uint64_t id) {
  for (auto& s : systems_)
    if (s.id == id) s.fn = nullptr;
}

void World::RunSystems(FramePhase phase) {
  // Indexes, not iterators: a system may add another.
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    if (systems_[i].phase == phase && systems_[i].fn) {
      // A copy, because the call may grow systems_ and move the stored function, or remove it,
      // while it is running.
      auto fn = systems_[i].fn;
      fn();
    }
  }
}

void World::Register(Component& c) {
  c.slot_ = behaviours_.size();
  behaviours_.push_back(&c);
}

// Clearing the slot keeps the indexes of running loops and of other components right. The entry in
// pending_start_ must go too, or RunStarts would use a dead component.
void World::Unregister(Component& c) {
  if (c.slot_ != kNoSlot && c.slot_ < behaviours_.size() && behaviours_[c.slot_] == &c) {
    behaviours_[c.slot_] = nullptr;
    behaviours_dirty_ = true;
  }
  c.slot_ = kNoSlot;
  for (auto& p : pending_start_)
    if (p == &c) p = nullptr;
}

void World::QueueStart(Component& c) {
  if (c.start_queued_ || c.started_) return;
  c.start_queued_ = true;
  pending_start_.push_back(&c);
}

void World::RunStarts() {
  // Components queued while starting others start in this same pass. The waiting ones stay in
  // pending_start_ itself, where Unregister can still clear them if an OnStart destroys them at
  // once (a scene load, say).
  for (std::size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i];
    if (!c) continue;
    if (!c->is_active_and_enabled()) continue;  // starts when it is next enabled on an active object
    // The bookkeeping is done before OnStart, so OnStart may destroy the component or queue it
    // again without a second start.
    pending_start_[i] = nullptr;
    c->start_queued_ = false;
    c->started_ = true;
    c->OnStart();
  }
  std::erase(pending_start_, nullptr);
}

void World::CompactBehaviours() {
  if (!behaviours_dirty_) return;
  std::size_t out = 0;
  // Packs in place and keeps the order: [A, null, B] becomes [A, B], and B's slot goes from 2 to
  // 1. Must not run inside a loop over behaviours_, whose index would then skip components.
  for (Component* c : behaviours_) {
    if (!c) continue;
    c->slot_ = out;
    behaviours_[out++] = c;
  }
  behaviours_.resize(out);
  behaviours_dirty_ = false;
  std::erase_if(systems_, [](const System& s) { return !s.fn; });
}

void World::RunDestruction() {
  // Destroying may queue more (OnDestroy destroying others): loop until none is left.
  while (!pending_destroy_.empty()) {
    // Moved out first, so that Destroy calls made by the batch fill a fresh queue and not the
    // vector being walked.
    auto batch = std::move(pending_destroy_);
    pending_destroy_.clear();
    for (auto& o : batch) {
      o->destroy_pending_ = false;
      o->DestroyNow();
    }
  }
}

void World::Step() {
  RunSystems(FramePhase::kBeginFrame);
  time_.BeginFrame();
  RunStarts();

  // Components added during a phase wait for the next frame: iterate up to the size at start.
  std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i];
    if (c && c->started_ && c->is_active_and_enabled()) c->OnUpdate();
  }
  RunSystems(FramePhase::kUpdate);
  scheduler_->RunFrameWaits();

  // Time is spent in whole steps and the rest carried over: with a step of 0.25, 0.6 gives two
  // steps and leaves 0.1. With 3.0 the limit ends it after eight steps, and the 1.0 left exceeds
  // one step, so it is dropped.
  physics_accumulator_ += time_.delta_time();
  float step = time_.fixed_delta_time();
  for (int k = 0; step > 0 && physics_accumulator_ >= step && k < kMaxPhysicsStepsPerFrame; ++k) {
    physics_accumulator_ -= step;
    n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->is_active_and_enabled()) c->OnPhysicsStep();
    }
    RunSystems(FramePhase::kPhysics);
  }
  if (physics_accumulator_ > step) physics_accumulator_ = 0.0;  // fell behind: drop the backlog

  n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i];
    if (c && c->started_ && c->is_active_and_enabled()) c->OnLateUpdate();
  }
  RunSystems(FramePhase::kLateUpdate);
  RunSystems(FramePhase::kRender);
  scheduler_->RunEndOfFrame();
  RunSystems(FramePhase::kEndFrame);
  // Comes after every phase, so objects passed to Destroy during the frame are still there for
  // late updates and rendering. Compaction then closes the slots this emptied.
  RunDestruction();
  CompactBehaviours();
}

void World::SetPaused(bool paused) {
  std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i];
    // Unlike the update loops this does not ask for started_: a component still waiting for
    // OnStart is told too.
    if (c && c->is_active_and_enabled()) c->OnPause(paused);
  }
}

void World::NotifyQuit() {
  std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i];
    if (c && c->is_active_and_enabled()) c->OnQuit();
  }
}

}  // namespace torvo
