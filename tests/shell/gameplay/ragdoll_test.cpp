// A ragdoll of three capsules: frozen until pushed, lifted by a push in its creation frame, down
// on the floor afterwards, frozen again by Stop.
#include <gmock/gmock.h>

#include "gameplay/ragdoll.h"
#include "gameplay_fixture.h"
#include "torvo/physics/joint.h"

namespace torvo::testing {
namespace {

class RagdollTest : public GameplayTest {
 protected:
  // Hips, chest and head stacked up from y = 1, joined chest-to-hips by a cone and head-to-chest
  // by a hinge; the Ragdoll goes on last, as a document's root component would see the tree.
  std::shared_ptr<Ragdoll> Build() {
    auto root = world_->CreateObject("Body");
    std::shared_ptr<Rigidbody> below;
    const char* names[] = {"Hips", "Chest", "Head"};
    for (int i = 0; i < 3; ++i) {
      auto part = world_->CreateObject(names[i], root.get());
      part->transform().set_position({0.08f * i, 1.0f + 0.8f * i, 0});  // leaning: it topples
      auto capsule = part->AddComponent<CapsuleCollider>();
      capsule->set_radius(0.2f);
      capsule->set_height(0.8f);
      auto body = part->AddComponent<Rigidbody>();
      if (below) {
        std::shared_ptr<Joint> joint;
        if (i == 1)
          joint = part->AddComponent<ConeTwistJoint>();
        else
          joint = part->AddComponent<HingeJoint>();
        joint->connected_body = below;
        joint->anchor = {0, -0.4f, 0};
        joint->axis = {0, 1, 0};
        joint->MarkChanged();
      }
      below = body;
    }
    return root->AddComponent<Ragdoll>();
  }
  float Highest(const Ragdoll& r) {
    float y = -100.0f;
    for (const auto& b : r.rigidbodies) y = std::max(y, b->transform().position().y);
    return y;
  }
};

TEST_F(RagdollTest, APushInTheCreationFrameLiftsItThenItFallsAndStopFreezesIt) {
  Floor();
  auto ragdoll = Build();
  ASSERT_EQ(ragdoll->rigidbodies.size(), 3u);
  ASSERT_EQ(ragdoll->colliders.size(), 3u);
  for (const auto& b : ragdoll->rigidbodies) EXPECT_TRUE(b->is_kinematic());
  for (const auto& c : ragdoll->colliders) EXPECT_FALSE(c->enabled());

  ragdoll->ApplyForce(Vec3(0.0f));  // a zero direction still lifts by up x force
  Simulate(5);
  for (const auto& b : ragdoll->rigidbodies) {
    EXPECT_FALSE(b->is_kinematic());
    EXPECT_GT(b->velocity().y, 1.0f) << b->object()->name();
  }
  EXPECT_GT(ragdoll->rigidbodies[0]->transform().position().y, 1.2f);

  Simulate(300);
  // Down on the floor: nothing higher than a capsule lying on another.
  for (const auto& b : ragdoll->rigidbodies) EXPECT_LT(b->transform().position().y, 1.0f) << b->object()->name();

  ragdoll->ApplyForce({1, 0, 0});
  Simulate(10);
  ragdoll->Stop();
  const float held = Highest(*ragdoll);
  EXPECT_GT(held, 0.5f);
  Simulate(50);
  EXPECT_FLOAT_EQ(Highest(*ragdoll), held);  // frozen in the air where Stop found it
  for (const auto& c : ragdoll->colliders) EXPECT_FALSE(c->enabled());
}

}  // namespace
}  // namespace torvo::testing
