// Bodies under gravity, forces, the kinematic switch, transforms both ways, joints and the
// checks that keep bad sizes away from the library.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "physics_fixture.h"

namespace torvo::testing {
namespace {

class BodiesTest : public PhysicsTest {};

TEST_F(BodiesTest, ASphereFallsOntoTheFloorAndRestsOnIt) {
  Floor();
  auto ball = Sphere("Ball", {0, 3, 0}, 0.5f, true);
  Simulate(10);
  const float falling = ball->transform().position().y;
  EXPECT_LT(falling, 3.0f);
  EXPECT_GT(falling, 2.0f);  // about 9.81 / 2 * 0.2^2 = 0.2 down after 0.2 s
  Simulate(200);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, 0.0f, 0.05f);
}

TEST_F(BodiesTest, KinematicStaysWhereItIsAndFallsOnceDynamic) {
  auto box = Box("Box", {0, 5, 0}, Vec3(1), true);
  auto body = box->GetComponent<Rigidbody>();
  body->set_is_kinematic(true);
  Simulate(20);
  EXPECT_EQ(box->transform().position(), Vec3(0, 5, 0));
  body->set_is_kinematic(false);
  Simulate(20);
  const float dropped = box->transform().position().y;
  EXPECT_LT(dropped, 4.5f);
  // Back to kinematic: it stops where it is, velocity gone.
  body->set_is_kinematic(true);
  Simulate(20);
  EXPECT_FLOAT_EQ(box->transform().position().y, dropped);
  EXPECT_EQ(body->velocity(), Vec3(0.0f));
}

TEST_F(BodiesTest, ForceModesChangeVelocityAsTheirUnitsSay) {
  Physics::set_gravity(Vec3(0.0f));
  const float dt = world_->time().fixed_delta_time();
  struct Case {
    ForceMode mode;
    float expected;  // speed after one step, for a push of 4 on a body of 2 kg
  } cases[] = {
      {ForceMode::kForce, 4.0f / 2.0f * dt},
      {ForceMode::kAcceleration, 4.0f * dt},
      {ForceMode::kImpulse, 4.0f / 2.0f},
      {ForceMode::kVelocityChange, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto o = Sphere("Pushed", {0, 0, 0}, 0.5f, true);
    auto body = o->GetComponent<Rigidbody>();
    body->set_mass(2.0f);
    body->set_angular_drag(0.0f);
    body->AddForce({4, 0, 0}, c.mode);  // in the creation frame, before any step
    Simulate(1);
    EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f);
    Simulate(1);  // forces last one step; velocity changes are kept
    EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f);
    world_->DestroyImmediate(o);
  }
}

TEST_F(BodiesTest, ExplosionPushesAwayFallingOffToTheRadius) {
  Physics::set_gravity(Vec3(0.0f));
  auto near = Sphere("Near", {2, 0, 0}, 0.2f, true);
  auto far = Sphere("Far", {0, 0, 6}, 0.2f, true);
  auto centre = Sphere("Centre", {0, 0, 0}, 0.2f, true);
  for (auto& o : {near, far, centre})
    o->GetComponent<Rigidbody>()->AddExplosionForce(10.0f, Vec3(0.0f), 4.0f, 0.0f, ForceMode::kVelocityChange);
  Simulate(1);
  const Vec3 v = near->GetComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(v.x, 10.0f * (1.0f - 2.0f / 4.0f), 1e-3f);  // half way to the radius: half the push
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_EQ(far->GetComponent<Rigidbody>()->velocity(), Vec3(0.0f));     // beyond the radius
  EXPECT_EQ(centre->GetComponent<Rigidbody>()->velocity(), Vec3(0.0f));  // no direction to push in
}

TEST_F(BodiesTest, AScriptMovingAnObjectMovesItForTheNextQueryAndStep) {
  auto wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
  EXPECT_NEAR(Physics::Raycast(Vec3(0), Vec3(0, 0, 1)).distance, 4.5f, 1e-3f);
  wall->transform().set_position({0, 0, 8});  // no step in between
  EXPECT_NEAR(Physics::Raycast(Vec3(0), Vec3(0, 0, 1)).distance, 7.5f, 1e-3f);
  // A body teleported by its transform carries on from there.
  auto ball = Sphere("Ball", {0, 10, 0}, 0.5f, true);
  Simulate(2);
  ball->transform().set_position({3, 20, 0});
  Simulate(1);
  EXPECT_NEAR(ball->transform().position().x, 3.0f, 1e-4f);
  EXPECT_GT(ball->transform().position().y, 19.9f);
}

TEST_F(BodiesTest, ACollidersBelowItsBodyMovesWithIt) {
  Floor();
  auto root = world_->CreateObject("Cart");
  root->transform().set_position({0, 4, 0});
  root->AddComponent<Rigidbody>();
  auto wheel = Sphere("Wheel", {0, 4, 0}, 0.5f, false, root.get());
  wheel->transform().set_local_position({0, -1, 0});
  Simulate(200);
  // The child sphere carried the body down: its bottom rests on the floor.
  EXPECT_NEAR(root->transform().position().y, 1.5f, 0.05f);
  EXPECT_EQ(wheel->GetComponent<SphereCollider>()->attached_rigidbody(), root->GetComponent<Rigidbody>());
}

TEST_F(BodiesTest, AHingeHoldsAPendulumAtItsLength) {
  auto bob = Sphere("Bob", {2, 5, 0}, 0.25f, true);
  auto hinge = bob->AddComponent<HingeJoint>();
  hinge->anchor = {-2, 0, 0};  // local: the world point (0, 5, 0)
  hinge->axis = {0, 0, 1};
  hinge->MarkChanged();
  float lowest = 5.0f;
  for (int i = 0; i < 60; ++i) {
    Simulate(1);
    const Vec3 p = bob->transform().position();
    EXPECT_NEAR(glm::length(p - Vec3(0, 5, 0)), 2.0f, 0.05f) << i;
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    lowest = std::min(lowest, p.y);
  }
  EXPECT_LT(lowest, 3.2f);  // it swung down through the bottom
}

TEST_F(BodiesTest, AConeTwistJointKeepsTwoBodiesTogether) {
  auto upper = Box("Upper", {0, 5, 0}, {0.3f, 1, 0.3f}, true);
  upper->GetComponent<Rigidbody>()->set_is_kinematic(true);
  auto lower = Box("Lower", {0, 4, 0}, {0.3f, 1, 0.3f}, true);
  auto joint = lower->AddComponent<ConeTwistJoint>();
  joint->connected_body = upper->GetComponent<Rigidbody>();
  joint->anchor = {0, 0.5f, 0};
  joint->axis = {0, 1, 0};
  joint->MarkChanged();
  lower->GetComponent<Rigidbody>()->AddForce({3, 0, 0}, ForceMode::kVelocityChange);
  Simulate(100);
  const Vec3 top_of_lower = lower->transform().TransformPoint({0, 0.5f, 0});
  EXPECT_NEAR(glm::length(top_of_lower - Vec3(0, 4.5f, 0)), 0.0f, 0.1f);
  EXPECT_GT(std::abs(lower->transform().position().x), 0.05f);  // it swung
}

TEST_F(BodiesTest, SizesThatAreNotFinitePositiveNumbersAreRefused) {
  auto o = world_->CreateObject("Shapes");
  auto sphere = o->AddComponent<SphereCollider>();
  auto box = o->AddComponent<BoxCollider>();
  auto capsule = o->AddComponent<CapsuleCollider>();
  auto body = o->AddComponent<Rigidbody>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {0.0f, -1.0f, nan, inf}) {
    SCOPED_TRACE(bad);
    log_.Clear();
    sphere->set_radius(bad);
    box->set_size({1, bad, 1});
    capsule->set_height(bad);
    body->set_mass(bad);
    EXPECT_EQ(sphere->radius(), 0.5f);
    EXPECT_EQ(box->size(), Vec3(1));
    EXPECT_EQ(capsule->height(), 2.0f);
    EXPECT_EQ(body->mass(), 1.0f);
    EXPECT_EQ(log_.Texts(LogLevel::kError).size(), 4u);
  }
  body->set_drag(-1.0f);
  EXPECT_EQ(body->drag(), 0.0f);
  // A scale of zero is no size either: the collider stays out, said once.
  log_.Clear();
  o->transform().set_local_scale(Vec3(0.0f));
  Simulate(3);
  EXPECT_EQ(log_.Count("left out of the physics"), 3u);  // one line for each of the three shapes
  EXPECT_FALSE(Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0)));
}

}  // namespace
}  // namespace torvo::testing
