// Area damage breaking crates and pushing loose bodies: the three shapes, the 16 nearest, one
// hit per object, and damage in the frame the crate appears.
#include <gmock/gmock.h>

#include <cmath>

#include "gameplay/destruction.h"
#include "gameplay/destructor.h"
#include "gameplay_fixture.h"

namespace torvo::testing {
namespace {

// Checks what Destruction::ApplyDamage does to crates and loose bodies by reading velocities,
// positions and collider states afterwards. Most tests build their objects with the fixture, run a
// step, apply the damage, run another step and then read. The number of arguments picks the shape:
// three for a sphere, five for a sector, six for a box. The last test calls no damage itself and
// lets a moved Destructor deal it.
class DestructionTest : public GameplayTest {};

TEST_F(DestructionTest, ACrateBrokenInItsFirstFrameFliesApartAndComesToRestOnTheFloor) {
  Floor();
  auto crate = Crate({0, 0.5f, 0}, 1);
  ASSERT_EQ(crate->triggers.size(), 1u);
  ASSERT_EQ(crate->destrbs.size(), 8u);
  for (const auto& piece : crate->destrbs) EXPECT_FALSE(piece->enabled());
  // Before any frame: the set-up already froze the pieces, and this damage must not be undone.
  Destruction::ApplyDamage({0, 0.5f, 0}, 2.0f, 300.0f);
  EXPECT_FALSE(crate->triggers[0]->enabled());
  Simulate(1);
  for (const auto& body : Pieces(*crate)) {
    EXPECT_FALSE(body->is_kinematic());
    // The damage centre is also the crate's centre, so this vector points outwards. Pieces start
    // about 0.43 m out (0.25 on each axis); at that distance a dot product above 1 means more than
    // about 2.3 m/s outwards.
    const Vec3 out = body->transform().position() - Vec3(0, 0.5f, 0);
    EXPECT_GT(glm::dot(body->velocity(), out), 1.0f) << body->object()->name();  // outwards, fast
  }
  Simulate(400);
  // Pieces start about 0.35 m from the vertical axis, so one beyond 1 m has flown, not just
  // dropped.
  float spread = 0.0f;
  for (const auto& body : Pieces(*crate)) {
    EXPECT_NEAR(body->transform().position().y, 0.245f, 0.05f) << body->object()->name();  // lying on the floor
    EXPECT_LT(glm::length(body->velocity()), 0.05f);
    spread = std::max(spread, glm::length(Vec2(body->transform().position().x, body->transform().position().z)));
  }
  EXPECT_GT(spread, 1.0f);
}

// The trigger boxes of 1.0, 0.9 and 0.8 m share one centre, so the damage sphere overlaps all
// three. A hit for each collider would give this crate faster pieces than the other.
TEST_F(DestructionTest, ThreeTriggerCollidersBreakACrateOnceLikeOne) {
  auto one = Crate({-5, 5, 0}, 1);
  auto three = Crate({5, 5, 0}, 3);
  Simulate(1);
  Destruction::ApplyDamage({-5, 5, 0}, 2.0f, 300.0f);
  Destruction::ApplyDamage({5, 5, 0}, 2.0f, 300.0f);
  Simulate(1);
  const auto a = Pieces(*one), b = Pieces(*three);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Vec3 va = a[i]->velocity(), vb = b[i]->velocity();
    EXPECT_NEAR(glm::length(va), glm::length(vb), 1e-4f) << i;
    EXPECT_GT(glm::length(va), 1.0f);
  }
}

TEST_F(DestructionTest, ASmallSphereStillBreaksWithTheExplosionRadiusOfTen) {
  auto crate = Crate({0, 5, 0}, 1);
  // The sphere ends at z = -0.4, 0.1 m inside the crate's front face at -0.5. The four rear pieces
  // have their centres about 1.2 m away, far outside 0.5 m.
  Destruction::ApplyDamage({0, 5, -0.9f}, 0.5f, 300.0f);  // touches the crate's trigger only
  Simulate(1);
  // Pieces 0.6 m or more from the centre still move: the radius of 10 reaches them.
  for (const auto& body : Pieces(*crate)) EXPECT_GT(glm::length(body->velocity()), 0.5f);
}

TEST_F(DestructionTest, ABoxReachesItsHeightAboveAndBelow) {
  struct Case {
    Vec3 at;
    bool pushed;
  } cases[] = {{{0, 3.9f, 0}, true}, {{0, -3.9f, 0}, true}, {{0, 4.2f, 0}, false},
               {{0, -4.2f, 0}, false}, {{0.9f, 0, 0}, true}, {{1.2f, 0, 0}, false}};
  std::vector<std::shared_ptr<Rigidbody>> balls;
  for (const Case& c : cases) balls.push_back(Ball("Ball", c.at));
  Simulate(1);
  // Width and length are halved but the height is not: 2, 4, 2 reaches 1, 4, 1 from the centre.
  // With a ball radius of 0.1, the ball at 4.2 starts at 4.1 and is missed.
  Destruction::ApplyDamage(Vec3(0), kIdentityQuat, 2.0f, 4.0f, 2.0f, 50.0f);  // half extents (1, 4, 1)
  Simulate(1);
  for (std::size_t i = 0; i < balls.size(); ++i)
    EXPECT_EQ(glm::length(balls[i]->velocity()) > 0.1f, cases[i].pushed) << cases[i].at.x << ", " << cases[i].at.y;
}

// The angle is the whole opening, half to each side of +z. So 90 misses a ball straight along x,
// 270 reaches 135 degrees each way and takes it in, and 400 acts as a full circle.
TEST_F(DestructionTest, ASectorCoversItsAngleAndWiderAnglesAreTheUnion) {
  struct Case {
    float angle;
    Vec3 at;
    bool pushed;
  } cases[] = {
      {90, {0, 0, 3}, true},   {90, {3, 0, 0}, false},  {90, {0, 0, -3}, false},
      {270, {3, 0, 0}, true},  {270, {-3, 0, 0}, true}, {270, {0, 0, -3}, false},
      {360, {0, 0, -3}, true}, {400, {0, 0, -3}, true}, {180, {3, 0, 0.5f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.z));
    auto ball = Ball("Ball", c.at);
    Simulate(1);
    Destruction::ApplyDamage(Vec3(0), kIdentityQuat, 5.0f, c.angle, 50.0f);  // facing +z
    Simulate(1);
    EXPECT_EQ(glm::length(ball->velocity()) > 0.1f, c.pushed);
    // The ball goes at once, so the next case has only its own ball in reach.
    world_->DestroyImmediate(SharedFrom(ball->object()));
  }
}

TEST_F(DestructionTest, OfTwentyLooseBodiesTheNearestSixteenArePushedAndOneAtTheCentreIsNot) {
  std::vector<std::shared_ptr<Rigidbody>> balls;
  // Creation order is shuffled and the centre ball comes last, so picking the first 16 made would
  // fail.
  const int order[20] = {12, 3, 19, 0, 7, 15, 1, 18, 9, 4, 16, 11, 2, 14, 6, 17, 10, 5, 13, 8};
  balls.resize(20);
  for (int i : order) balls[static_cast<std::size_t>(i)] = Ball("Ball" + std::to_string(i), {1.0f + 0.5f * i, 0, 0});
  auto centre = Ball("Centre", Vec3(0));
  Simulate(1);
  Destruction::ApplyDamage(Vec3(0), 20.0f, 50.0f);
  Simulate(1);
  EXPECT_EQ(centre->velocity(), Vec3(0.0f));  // the centre is one of the 16, but has no direction
  for (int i = 0; i < 20; ++i) {
    const float speed = balls[static_cast<std::size_t>(i)]->velocity().x;
    // Ball 14, at 8 m, is the last one pushed; ball 15, at 8.5 m, is left out although the radius
    // is 20.
    if (i < 15)
      EXPECT_GT(speed, 0.1f) << i;
    else
      EXPECT_EQ(speed, 0.0f) << i;
  }
}

TEST_F(DestructionTest, ADestructorBreaksACrateItIsMovedInto) {
  auto crate = Crate({0, 5, 0}, 1);
  auto breaker = world_->CreateObject("Breaker");
  breaker->transform().set_position({0, 5, -3});
  breaker->AddComponent<SphereCollider>()->set_is_trigger(true);
  auto body = breaker->AddComponent<Rigidbody>();
  breaker->AddComponent<Destructor>()->explosionRadius = 3.0f;
  // Bodies are not kinematic by default, as the fixture's balls show, so adding the Destructor did
  // this.
  EXPECT_TRUE(body->is_kinematic());
  Simulate(3);
  for (const auto& piece : crate->destrbs) EXPECT_FALSE(piece->enabled());
  breaker->transform().set_position({0, 5, -0.8f});
  Simulate(2);
  for (const auto& piece : crate->destrbs) EXPECT_TRUE(piece->enabled());
  // Piece 7 has all three index bits set, so it sits at +0.25 on each axis, on the side away from
  // the breaker.
  EXPECT_GT(Pieces(*crate)[7]->velocity().z, 0.5f);  // a far piece, pushed away from the breaker
}

}  // namespace
}  // namespace torvo::testing
