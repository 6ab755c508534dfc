#include <gtest/gtest.h>

#include <memory>

#include "test_world.h"
#include "torvo/core/handle.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

class Probe : public Component {};

class HandleTest : public testing::WorldTest {};

TEST_F(HandleTest, ReadsTheObjectUntilItsDestructionTakesEffect) {
  auto object = world_->CreateObject("probe");
  auto probe = object->AddComponent<Probe>();
  Handle<Component> handle = probe;  // a derived component converts
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.Get(), probe);

  world_->Destroy(object);  // deferred: still there during this frame
  EXPECT_TRUE(handle);
  Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(handle.Get(), nullptr);
  // The identity survives the destruction, so an owner can still tell which object went.
  EXPECT_TRUE(handle.Is(probe.get()));
}

TEST_F(HandleTest, NeverKeepsItsObjectAlive) {
  auto object = world_->CreateObject("probe");
  Handle<SceneObject> handle = object;
  std::weak_ptr<SceneObject> watch = object;
  world_->DestroyImmediate(object);
  object.reset();
  Step();
  EXPECT_FALSE(handle);
  EXPECT_TRUE(watch.expired()) << "the handle must not be an owner";

  Handle<SceneObject> empty;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.Is(nullptr));
  handle.Reset();
  EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace torvo
