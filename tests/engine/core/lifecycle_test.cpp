/*
 * Checks the order in which the world calls component hooks, and what becomes of objects that are
 * created, disabled or destroyed while those hooks run. Recording components append to a vector
 * owned by the fixture; the tests drive frames with Step() and compare the whole vector, so a
 * missing, extra or misplaced hook fails. Clearing the vector between steps isolates what the next
 * frame adds. Destroy() waits for the end of the frame while DestroyImmediate() does not, and some
 * cases start one from inside the other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

using Calls = std::vector<std::string>;

// Records every hook with its name, so order can be asserted exactly.
class Recorder : public Component {
 public:
  // The vector is borrowed and must outlive the component, since OnDisable and OnDestroy still
  // write to it.
  Recorder(Calls* calls, std::string id) : calls_(calls), id_(std::move(id)) {}
  void OnCreate() override { Add("create"); }
  void OnEnable() override { Add("enable"); }
  void OnStart() override { Add("start"); }
  void OnUpdate() override {
    // Logged before the callback runs, so hooks the callback sets off appear after "update".
    Add("update");
    if (on_update) on_update(*this);
  }
  void OnLateUpdate() override { Add("late"); }
  void OnDisable() override { Add("disable"); }
  void OnDestroy() override { Add("destroy"); }
  std::function<void(Recorder&)> on_update;

 private:
  void Add(const char* what) { calls_->push_back(id_ + ":" + what); }
  Calls* calls_;
  std::string id_;
};

// Replaces the scene while the world is in the middle of starting components.
class LoadSceneOnStart : public Component {
 public:
  void OnStart() override { world().LoadScene("Next"); }
};

// Adds a child object and a sibling component to its own object while that object is destroyed.
class AddsWhileDestroyed : public Component {
 public:
  explicit AddsWhileDestroyed(Calls* calls) : calls_(calls) {}
  void OnDestroy() override {
    world().CreateObject("late child", object())->AddComponent<Recorder>(calls_, "child");
    object()->AddComponent<Recorder>(calls_, "sibling");
  }

 private:
  Calls* calls_;
};

// Destroys something at once from its OnDestroy, as a script calling DestroyImmediate there would.
class DestroysAtOnceOnDestroy : public Component {
 public:
  using Target = std::function<std::shared_ptr<Object>(Component&)>;
  // The target is a function because it is looked up from the component when the hook runs, not
  // when the component is added.
  DestroysAtOnceOnDestroy(Calls* calls, Target target) : calls_(calls), target_(std::move(target)) {}
  void OnDestroy() override {
    // Logged before the nested destruction, so a second run of this hook would show up as a second
    // "destroy".
    calls_->push_back("destroy");
    world().DestroyImmediate(target_(*this));
  }

 private:
  Calls* calls_;
  Target target_;
};

class LifecycleTest : public testing::WorldTest {
 protected:
  // Members of this class die before those of its base, so without the reset calls_ would be gone
  // by the time world_ tears down its components.
  ~LifecycleTest() override { world_.reset(); }  // the hooks write into calls_ while tearing down
  Calls calls_;
};

TEST_F(LifecycleTest, HooksRunInOrderAcrossFrames) {
  auto go = world_->CreateObject("a");
  go->AddComponent<Recorder>(&calls_, "a");
  // Create and enable run inside AddComponent, before any frame; start waits for the first step
  // and runs once.
  EXPECT_EQ(calls_, (Calls{"a:create", "a:enable"}));
  Step(2);
  EXPECT_EQ(calls_, (Calls{"a:create", "a:enable", "a:start", "a:update", "a:late", "a:update", "a:late"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringFrameStartsNextFrame) {
  auto go = world_->CreateObject("a");
  auto a = go->AddComponent<Recorder>(&calls_, "a");
  bool added = false;
  a->on_update = [&](Recorder& self) {
    // The callback runs in every frame, so the flag keeps it from adding a second "b".
    if (!added) {
      added = true;
      self.object()->AddComponent<Recorder>(&calls_, "b");
    }
  };
  Step();
  // "b" is created and enabled in the middle of a's update but gets no start, update or late call
  // in this frame. In the next one its start comes before a's update.
  EXPECT_EQ(calls_, (Calls{"a:create", "a:enable", "a:start", "a:update", "b:create", "b:enable", "a:late"}));
  calls_.clear();
  Step();
  EXPECT_EQ(calls_, (Calls{"b:start", "a:update", "b:update", "a:late", "b:late"}));
}

TEST_F(LifecycleTest, DisabledInsideOwnHookGetsNoMoreHooks) {
  auto go = world_->CreateObject("a");
  auto a = go->AddComponent<Recorder>(&calls_, "a");
  a->on_update = [](Recorder& self) { self.set_enabled(false); };
  Step(2);
  // Disabling in the update also cancels the late update of the same frame, and the second step
  // adds nothing.
  EXPECT_EQ(calls_, (Calls{"a:create", "a:enable", "a:start", "a:update", "a:disable"}));
  calls_.clear();
  a->set_enabled(true);
  Step();
  // Enabling again brings no second start. The callback then disables the component once more.
  EXPECT_EQ(calls_, (Calls{"a:enable", "a:update", "a:disable"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrame) {
  auto go = world_->CreateObject("a");
  auto child = world_->CreateObject("child", go.get());
  auto a = go->AddComponent<Recorder>(&calls_, "a");
  auto c = child->AddComponent<Recorder>(&calls_, "c");
  Step();
  calls_.clear();
  a->on_update = [&](Recorder& self) {
    self.world().Destroy(SharedFrom(self.object()));
    EXPECT_FALSE(IsNull(self.object()));  // still alive during this frame
  };
  Step();
  // The test still holds these pointers, so the memory is there and IsNull() has to report the
  // destroyed state rather than an empty pointer.
  EXPECT_TRUE(IsNull(go));
  EXPECT_TRUE(IsNull(child));
  EXPECT_TRUE(IsNull(a));
  EXPECT_TRUE(IsNull(c));
  EXPECT_TRUE(IsNull(go->transform_ptr()));
  // The frame finishes first, late updates included. Then the child goes before its parent, each
  // with disable before destroy.
  EXPECT_EQ(calls_, (Calls{"a:update", "c:update", "a:late", "c:late", "c:disable", "c:destroy",
                           "a:disable", "a:destroy"}));
  EXPECT_EQ(world_->FindObject("a"), nullptr);
  calls_.clear();
  Step();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(LifecycleTest, InactiveObjectCreatesComponentOnFirstActivation) {
  auto go = world_->CreateObject("a");
  go->SetActive(false);
  go->AddComponent<Recorder>(&calls_, "a");
  Step();
  // A component added to an inactive object gets no hook at all, not even create, until the object
  // is activated.
  EXPECT_TRUE(calls_.empty());
  go->SetActive(true);
  Step();
  EXPECT_EQ(calls_, (Calls{"a:create", "a:enable", "a:start", "a:update", "a:late"}));
}

TEST_F(LifecycleTest, SceneLoadKeepsMarkedObjects) {
  auto kept = world_->CreateObject("Kept");
  auto lost = world_->CreateObject("Lost");
  world_->KeepAcrossLoads(*kept);
  world_->LoadScene("Next");
  EXPECT_FALSE(IsNull(kept));
  EXPECT_TRUE(IsNull(lost));
  EXPECT_EQ(world_->FindObject("Kept"), kept);
  auto child = world_->CreateObject("Child", kept.get());
  EXPECT_EQ(world_->FindObject("Kept/Child"), child);
  child->SetActive(false);
  // An inactive object is not found by name.
  EXPECT_EQ(world_->FindObject("Child"), nullptr);
  world_->DestroyImmediate(lost);
  world_->KeepAcrossLoads(*lost);  // a destroyed object stays out of every scene
  // Kept is the only root: Child hangs below it, and neither call on the destroyed object added or
  // removed one.
  EXPECT_EQ(world_->kept_scene().roots().size(), 1u);
}

TEST_F(LifecycleTest, SceneLoadInStartForgetsComponentsStillWaitingToStart) {
  // Held only by its scene, so the load frees it while it waits for its start.
  world_->CreateObject("w")->AddComponent<Recorder>(&calls_, "w")->set_enabled(false);
  world_->CreateObject("loader")->AddComponent<LoadSceneOnStart>();
  // The second step would reach "w" if the world still remembered it as waiting to start.
  Step(2);
  EXPECT_EQ(calls_, (Calls{"w:create", "w:enable", "w:disable", "w:destroy"}));
}

TEST_F(LifecycleTest, WhatIsAddedToADyingObjectDiesWithIt) {
  auto go = world_->CreateObject("go");
  go->AddComponent<AddsWhileDestroyed>(&calls_);
  world_->Destroy(go);
  go.reset();
  Step(2);
  // Both additions come to life normally although their object is already going, then get their
  // own disable and destroy, the child object before the sibling component.
  EXPECT_EQ(calls_, (Calls{"child:create", "child:enable", "sibling:create", "sibling:enable",
                           "child:disable", "child:destroy", "sibling:disable", "sibling:destroy"}));
  EXPECT_EQ(world_->component_count(), 0u);
}

// The component always sits on the child. Each case pairs what is destroyed first with what its
// OnDestroy destroys at once: something already going down, or an ancestor not yet touched. For
// example, {kComponent, parent_object} starts at the component and takes the whole tree with it.
TEST_F(LifecycleTest, DestroyingAtOnceFromOnDestroyRunsEveryHookOnce) {
  enum class First { kParent, kChild, kComponent };
  using Target = DestroysAtOnceOnDestroy::Target;
  const Target itself = [](Component& c) { return SharedFrom(&c); };
  const Target own_object = [](Component& c) { return SharedFrom(c.object()); };
  const Target parent_object = [](Component& c) { return SharedFrom(c.object()->parent()); };
  const struct {
    First first;
    Target target;
  } cases[] = {{First::kParent, own_object}, {First::kComponent, itself}, {First::kComponent, own_object},
               {First::kComponent, parent_object}, {First::kChild, parent_object}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    calls_.clear();
    auto parent = world_->CreateObject("parent");
    auto child = world_->CreateObject("child", parent.get());
    auto component = child->AddComponent<DestroysAtOnceOnDestroy>(&calls_, c.target);
    std::shared_ptr<Object> first = c.first == First::kParent ? std::shared_ptr<Object>(parent)
                                    : c.first == First::kChild ? std::shared_ptr<Object>(child)
                                                               : std::shared_ptr<Object>(component);
    world_->Destroy(first);
    // The test gives up its own references so that nothing here prolongs a lifetime during the
    // nested destruction; the weak pointer only watches the parent.
    std::weak_ptr<SceneObject> weak_parent = parent;
    first.reset();
    parent.reset();
    child.reset();
    component.reset();
    Step();
    EXPECT_EQ(calls_, (Calls{"destroy"}));
    // The parent outlives cases such as {kComponent, own_object}, where only the child goes and
    // must also leave the parent's list.
    if (auto p = weak_parent.lock(); !IsNull(p)) {  // no dead child left in a live parent
      for (const auto& ch : p->children()) EXPECT_FALSE(IsNull(ch));
    }
    EXPECT_EQ(world_->component_count(), 0u);
    // Clears a surviving parent away so that the next case starts without it.
    if (auto p = weak_parent.lock()) world_->DestroyImmediate(p);
  }
}

TEST_F(LifecycleTest, ReparentingUnderADestroyedObjectIsRefused) {
  auto dead = world_->CreateObject("dead");
  auto live = world_->CreateObject("live");
  world_->DestroyImmediate(dead);
  // The refused call leaves the live object a root, so it can still be found by its plain name.
  live->transform().SetParent(&dead->transform(), false);
  EXPECT_EQ(live->parent(), nullptr);
  EXPECT_EQ(world_->FindObject("live"), live);
}

}  // namespace
}  // namespace torvo
