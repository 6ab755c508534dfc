/*
 * Checks the transform hierarchy: how local poses combine into world poses, what reparenting
 * keeps, how paths and sibling order work, and how activity passes down. Objects are created in
 * the fixture's world, some directly under a parent, and are then changed through their
 * transforms. World values are read back after each change, so a result left over from before the
 * change would fail the comparison.
 */
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

// Rotations go through floating-point arithmetic, so each axis is compared within a tolerance
// instead of exactly.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

using TransformTest = testing::WorldTest;

TEST_F(TransformTest, LocalWorldRoundTripThroughHierarchy) {
  auto parent = world_->CreateObject("p");
  auto child = world_->CreateObject("c", parent.get());
  parent->transform().set_local_position({1, 2, 3});
  parent->transform().set_local_euler_angles({0, 90, 0});
  parent->transform().set_local_scale({2, 2, 2});
  // The world position follows in three steps: scaling gives (2, 0, 0), the yaw turns that into
  // (0, 0, -2), and adding the parent's (1, 2, 3) gives (1, 2, 1).
  child->transform().set_local_position({1, 0, 0});
  // +x under a 90° yaw becomes -z, doubled by the scale.
  ExpectNear(child->transform().position(), {1, 2, 1});
  ExpectNear(child->transform().lossy_scale(), {2, 2, 2});

  Vec3 world_point{5, -1, 7};
  // Going to local space and back must return the same point, which holds only if the two
  // directions undo scale, rotation and translation in opposite order.
  ExpectNear(child->transform().TransformPoint(child->transform().InverseTransformPoint(world_point)), world_point);
  child->transform().set_position({0, 0, 0});
  ExpectNear(child->transform().position(), {0, 0, 0});
  // Moving the parent moves the child's world position (the cache is invalidated).
  parent->transform().set_local_position({10, 2, 3});
  // The parent went from x = 1 to x = 10, so the child, which was at the world origin, shifts by
  // 9.
  ExpectNear(child->transform().position(), {9, 0, 0});
}

TEST_F(TransformTest, ReparentKeepingOrNotKeepingWorldPose) {
  auto a = world_->CreateObject("a");
  auto b = world_->CreateObject("b");
  a->transform().set_local_position({5, 0, 0});
  b->transform().set_local_position({0, 1, 0});
  // With true the world position stays and the local one is recomputed: (0, 1, 0) minus the
  // parent's (5, 0, 0) is (-5, 1, 0).
  b->transform().SetParent(&a->transform(), true);
  ExpectNear(b->transform().position(), {0, 1, 0});
  ExpectNear(b->transform().local_position(), {-5, 1, 0});
  // With false the local values are kept as they are, so (-5, 1, 0) now counts as the world
  // position. A null parent makes the object a scene root again.
  b->transform().SetParent(nullptr, false);
  ExpectNear(b->transform().position(), {-5, 1, 0});
  EXPECT_EQ(world_->active_scene().roots().size(), 2u);
  EXPECT_FALSE(a->transform().IsChildOf(b->transform()));
  // A cycle is refused.
  b->transform().SetParent(&a->transform());
  a->transform().SetParent(&b->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
}

TEST_F(TransformTest, FindByPathAndSiblingOrder) {
  auto root = world_->CreateObject("root");
  auto a = world_->CreateObject("a", root.get());
  auto b = world_->CreateObject("b", a.get());
  auto c = world_->CreateObject("c", b.get());
  auto a2 = world_->CreateObject("a2", root.get());
  EXPECT_EQ(root->transform().Find("a/b/c"), &c->transform());
  EXPECT_EQ(root->transform().Find("a/x"), nullptr);
  // An empty path names the transform itself, not a failed search.
  EXPECT_EQ(root->transform().Find(""), &root->transform());
  // Moving a2 to the front pushes a from index 0 to 1; the indices stay contiguous.
  a2->transform().SetSiblingIndex(0);
  EXPECT_EQ(root->transform().GetChild(0), &a2->transform());
  EXPECT_EQ(a->transform().sibling_index(), 1);
}

TEST_F(TransformTest, InactiveParentHidesChildren) {
  auto p = world_->CreateObject("p");
  auto c = world_->CreateObject("c", p.get());
  p->SetActive(false);
  // An object's own flag is untouched by its parent; only the combined state changes. That is why
  // the child comes back without being switched on itself.
  EXPECT_TRUE(c->active_self());
  EXPECT_FALSE(c->active_in_hierarchy());
  p->SetActive(true);
  EXPECT_TRUE(c->active_in_hierarchy());
}

}  // namespace
}  // namespace torvo
