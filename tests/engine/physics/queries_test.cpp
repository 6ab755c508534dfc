// Ray casts, line casts, sphere casts and overlaps: what they find, in which order, and what
// masks, triggers and unusable arguments do.
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <limits>

#include "physics_fixture.h"
#include "torvo/render/mesh.h"

namespace torvo::testing {
namespace {

class QueriesTest : public PhysicsTest {};

// Unit boxes centred at z = 3 and 6 have their near faces at 2.5 and 5.5, and the ball's near side
// is at 9 - 0.5 = 8.5.
TEST_F(QueriesTest, RaysFindTheNearestOrEveryColliderOnceInOrder) {
  auto a = Box("A", {0, 0, 3}, Vec3(1));
  auto b = Box("B", {0, 0, 6}, Vec3(1));
  auto c = Sphere("C", {0, 0, 9}, 0.5f, false);
  // Distances are in world units: were they counted in lengths of this direction, A would be at
  // 1.25 instead of 2.5.
  RaycastHit hit = Physics::Raycast(Vec3(0), Vec3(0, 0, 2));  // length of the direction does not matter
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->object(), a.get());
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

  auto all = Physics::RaycastAll(Vec3(0), Vec3(0, 0, 1));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->object(), a.get());
  EXPECT_EQ(all[1].collider->object(), b.get());
  EXPECT_EQ(all[2].collider->object(), c.get());
  EXPECT_NEAR(all[2].distance, 8.5f, 1e-3f);

  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 2.0f));        // stops short of A
  EXPECT_FALSE(Physics::Linecast(Vec3(0), Vec3(0, 0, 2.4f)));
  // Cast backwards from z = 20, the line meets C first, so the order follows the line and not the
  // z axis.
  EXPECT_EQ(Physics::Linecast(Vec3(0, 0, 20), Vec3(0, 0, 0)).collider->object(), c.get());
}

TEST_F(QueriesTest, MasksAreThirtyTwoBitsAndTriggersCanBeLeftOut) {
  auto high = Box("High", {0, 0, 3}, Vec3(1));
  high->set_layer(31);
  auto trigger = Box("Trigger", {0, 0, 2}, Vec3(1));
  trigger->GetComponent<BoxCollider>()->set_is_trigger(true);
  const Vec3 o(0), f(0, 0, 1);
  // Triggers are asked for here, yet the nearer trigger is not hit: it kept its default layer, and
  // the mask holds bit 31 alone.
  EXPECT_EQ(Physics::Raycast(o, f, kInfinity, 1u << 31, QueryTriggers::kCollide).collider->object(), high.get());
  // With bits 31 and 0 both cleared, neither the box nor the trigger is left to find.
  EXPECT_FALSE(Physics::Raycast(o, f, kInfinity, ~(1u << 31) & ~1u));
  // Without a trigger argument triggers count as hits, so the nearer one wins; the next line skips
  // it and reaches the box behind.
  EXPECT_EQ(Physics::Raycast(o, f, kInfinity, kAllLayers).collider->object(), trigger.get());
  EXPECT_EQ(Physics::Raycast(o, f, kInfinity, kAllLayers, QueryTriggers::kIgnore).collider->object(), high.get());
  std::array<std::shared_ptr<Collider>, 4> found;
  // The sphere spans z = 2.8 to 3.2, inside the box and clear of the trigger, which ends at 2.5.
  // Only the layer bit decides between 1 and 0.
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, 3), 0.2f, found, 1u << 31), 1);
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, 3), 0.2f, found, 1u << 30), 0);
}

TEST_F(QueriesTest, UnusableArgumentsFindNothingAndAnEndlessRayStaysFinite) {
  // A box of size 2 at z = 500 has its near face at 499. It lies straight ahead of the casts below
  // that start at the origin, so a miss there comes from the bad argument and not from an empty
  // path.
  Box("Far", {0, 0, 500}, Vec3(2));
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RaycastHit hit = Physics::Raycast(Vec3(0), Vec3(0, 0, 1), inf);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.distance, 499.0f, 1e-2f);  // exact, not lost to a ray of infinite length
  EXPECT_TRUE(std::isfinite(hit.point.z));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0.0f), inf));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(nan, 0, 1), inf));
  EXPECT_FALSE(Physics::Raycast(Vec3(inf, 0, 0), Vec3(0, 0, 1), inf));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), nan));
  EXPECT_FALSE(Physics::SphereCast(Vec3(0), nan, Vec3(0, 0, 1)));
  EXPECT_FALSE(Physics::SphereCast(Vec3(0), 0.0f, Vec3(0, 0, 1)));
  std::array<std::shared_ptr<Collider>, 2> found;
  // Both overlaps are centred on the box itself, so a usable size would have found it. An infinite
  // radius is refused, not taken to mean everywhere.
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, 500), inf, found), 0);
  EXPECT_EQ(Physics::OverlapBox(Vec3(0, 0, 500), {1, nan, 1}, kIdentityQuat, found), 0);
}

TEST_F(QueriesTest, ASphereSweepStopsWhereTheSphereTouches) {
  // The wall spans x = -2 to 2, and its near face is at z = 5 - 0.5 = 4.5. A sphere of radius 0.5
  // at x = 2.6 reaches in only to 2.1 and so passes it.
  auto wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
  RaycastHit hit = Physics::SphereCast(Vec3(0), 0.5f, Vec3(0, 0, 1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->object(), wall.get());
  EXPECT_NEAR(hit.distance, 4.0f, 0.02f);  // centre stops a radius short of the face at 4.5
  EXPECT_NEAR(hit.point.z, 4.5f, 0.02f);
  // A sphere off to the side passes the wall; one overlapping at its start hits at once.
  EXPECT_FALSE(Physics::SphereCast(Vec3(2.6f, 0, 0), 0.5f, Vec3(0, 0, 1)));
  // At z = 4.2 the sphere already reaches 4.7, past the face at 4.5. The next line checks the hit
  // itself, since a distance of 0 alone would not prove that something was found.
  EXPECT_EQ(Physics::SphereCast(Vec3(0, 0, 4.2f), 0.5f, Vec3(0, 0, 1)).distance, 0.0f);
  EXPECT_TRUE(Physics::SphereCast(Vec3(0, 0, 4.2f), 0.5f, Vec3(0, 0, 1)));
}

TEST_F(QueriesTest, ASweepForAllFindsEveryColliderOnceNearestFirstAndKeepsTheNearestWhenFull) {
  // This box spans z = 0.1 to 0.5, so a sphere of radius 0.25 at the origin overlaps it from the
  // start and reports it at distance 0.
  auto touching = Box("Touching", {0, 0, 0.3f}, Vec3(0.4f));
  auto near_wall = Box("Near", {0, 0, 3}, {4, 4, 1});
  auto far_wall = Box("Far", {0, 0, 6}, {4, 4, 1});
  Box("Aside", {3, 0, 4}, Vec3(1));
  std::array<RaycastHit, 8> hits;
  // Each distance is the face less the radius: 2.5 - 0.25 = 2.25 and 5.5 - 0.25 = 5.25. The box
  // aside begins at x = 2.5, far outside the sweep.
  ASSERT_EQ(Physics::SphereCastAll(Vec3(0), 0.25f, Vec3(0, 0, 1), hits, 10.0f), 3);
  EXPECT_EQ(hits[0].collider->object(), touching.get());
  EXPECT_EQ(hits[0].distance, 0.0f);
  EXPECT_EQ(hits[1].collider->object(), near_wall.get());
  EXPECT_NEAR(hits[1].distance, 2.25f, 0.02f);
  EXPECT_EQ(hits[2].collider->object(), far_wall.get());
  EXPECT_NEAR(hits[2].distance, 5.25f, 0.02f);
  // Too short to reach the far wall; a buffer of two keeps the two nearest.
  EXPECT_EQ(Physics::SphereCastAll(Vec3(0), 0.25f, Vec3(0, 0, 1), hits, 4.0f), 2);
  std::array<RaycastHit, 2> two;
  ASSERT_EQ(Physics::SphereCastAll(Vec3(0), 0.25f, Vec3(0, 0, 1), two, 10.0f), 2);
  EXPECT_EQ(two[1].collider->object(), near_wall.get());
  // A radius of 0 or a direction without length yields a count of 0, even though the buffer has
  // room and walls lie ahead.
  EXPECT_EQ(Physics::SphereCastAll(Vec3(0), 0.0f, Vec3(0, 0, 1), hits), 0);
  EXPECT_EQ(Physics::SphereCastAll(Vec3(0), 0.25f, Vec3(0), hits), 0);
}

TEST_F(QueriesTest, AFullOverlapBufferKeepsTheNearest) {
  // Twenty small balls along x, shuffled in creation order.
  const int order[20] = {7, 19, 3, 12, 0, 15, 9, 1, 18, 5, 11, 14, 2, 17, 6, 10, 13, 4, 16, 8};
  // Ball i sits at x = 1 + i, so its number is also its rank by distance, whatever the creation
  // order. All twenty lie within the radius of 30.
  for (int i : order) Sphere("Ball" + std::to_string(i), {1.0f + i, 0, 0}, 0.1f, true);
  std::array<std::shared_ptr<Collider>, 16> found;
  ASSERT_EQ(Physics::OverlapSphere(Vec3(0), 30.0f, found), 16);
  // Checking names by index demands both the right sixteen, Ball0 to Ball15, and their order from
  // nearest to farthest.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(found[static_cast<std::size_t>(i)]->object()->name(), "Ball" + std::to_string(i));
  // The overload without a buffer has no limit to apply and returns all twenty.
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0), 30.0f).size(), 20u);
}

TEST_F(QueriesTest, ABoxOverlapReachesItsHalfExtentsTurnedWithIt) {
  struct Case {
    Vec3 at;
    bool found;
  } cases[] = {
      {{0, 3.9f, 0}, true}, {{0, -3.9f, 0}, true}, {{0, 4.2f, 0}, false}, {{0, -4.2f, 0}, false},
      {{0.9f, 0, 0}, true}, {{1.2f, 0, 0}, false},
  };
  const Vec3 half(1, 4, 1);
  for (const Case& c : cases) {
    // One of x and y is 0 in each case, so the sum identifies the case in a failure message, for
    // instance -3.9.
    SCOPED_TRACE(c.at.x + c.at.y);
    auto probe = Sphere("Probe", c.at, 0.05f, false);
    std::array<std::shared_ptr<Collider>, 2> found;
    EXPECT_EQ(Physics::OverlapBox(Vec3(0), half, kIdentityQuat, found), c.found ? 1 : 0);
    // Turned 90 degrees about z, the tall axis lies along x.
    const Vec3 turned(-c.at.y, c.at.x, 0);
    // A quarter turn about z takes (x, y) to (-y, x), so (0, 3.9) becomes (-3.9, 0) and the
    // expected answer stays the same. No step runs between the move and the query, so the query
    // must see the new position by itself.
    probe->transform().set_position(turned);
    EXPECT_EQ(Physics::OverlapBox(Vec3(0), half, AngleAxis(90, {0, 0, 1}), found), c.found ? 1 : 0);
    // Removed at once, because a probe left behind would be counted by the next case.
    world_->DestroyImmediate(probe);
  }
}

TEST_F(QueriesTest, AMeshColliderIsHitOnItsTriangles) {
  auto mesh = std::make_shared<Mesh>("Ground");
  // The 10 x 10 square is doubled by the object's scale, so it covers x from -10 to 10: a ray at x
  // = 8 hits and one at x = 11 misses.
  mesh->positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
  mesh->SetTriangles({0, 2, 1, 0, 3, 2});
  auto ground = world_->CreateObject("Ground");
  ground->transform().set_position({0, 1, 0});
  ground->transform().set_local_scale({2, 1, 2});
  ground->AddComponent<MeshCollider>()->set_shared_mesh(mesh);
  RaycastHit hit = Physics::Raycast(Vec3(8, 5, 0), Vec3(0, -1, 0));  // inside only because of the scale
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast(Vec3(11, 5, 0), Vec3(0, -1, 0)));
  // A mesh whose triangles point past its positions is left out, with a line.
  auto bad = std::make_shared<Mesh>("Bad");
  bad->positions = {{0, 0, 0}};
  bad->SetTriangles({0, 1, 2});
  // Cleared so that the line looked for below can only come from the broken mesh.
  log_.Clear();
  world_->CreateObject("Broken")->AddComponent<MeshCollider>()->set_shared_mesh(bad);
  // The complaint is expected after this sync alone, without a physics step.
  Physics::SyncTransforms();
  EXPECT_TRUE(log_.Contains("MeshCollider on 'Broken' is left out of the physics: a triangle index outside"));
}

}  // namespace
}  // namespace torvo::testing
