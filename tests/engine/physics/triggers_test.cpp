// Trigger overlaps: enter and exit once per pair, to both sides, only where a body takes part
// and the layers meet; a collider switched off or destroyed inside leaves.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "physics_fixture.h"

namespace torvo::testing {
namespace {

// Writes "enter Other" / "exit Other" as its object's triggers fire.
class TriggerLog final : public Component {
 public:
  explicit TriggerLog(std::vector<std::string>* lines) : lines_(lines) {}
  void OnTriggerEnter(Collider& other) override { lines_->push_back(object()->name() + " enter " + other.object()->name()); }
  void OnTriggerExit(Collider& other) override { lines_->push_back(object()->name() + " exit " + other.object()->name()); }

 private:
  std::vector<std::string>* lines_;
};

class TriggersTest : public PhysicsTest {
 protected:
  std::shared_ptr<SceneObject> Zone() {
    auto zone = Box("Zone", {0, 0, 0}, {4, 1, 4});
    zone->GetComponent<BoxCollider>()->set_is_trigger(true);
    zone->AddComponent<TriggerLog>(&lines_);
    return zone;
  }
  std::vector<std::string> lines_;
};

TEST_F(TriggersTest, ABodyFallingThroughGivesOneEnterAndOneExitToBothSides) {
  Zone();
  auto ball = Sphere("Ball", {0, 3, 0}, 0.25f, true);
  ball->AddComponent<TriggerLog>(&lines_);
  Simulate(100);  // through the zone and well below it
  EXPECT_THAT(lines_, ::testing::ElementsAre("Zone enter Ball", "Ball enter Zone", "Zone exit Ball", "Ball exit Zone"));
}

TEST_F(TriggersTest, NoBodyOrLayersThatDoNotMeetGiveNothing) {
  Zone();
  Sphere("Static", {0, 0, 0}, 0.25f, false);  // inside, but neither side has a body
  auto other_layer = Sphere("Masked", {1, 0, 0}, 0.25f, true);
  other_layer->GetComponent<Rigidbody>()->set_use_gravity(false);
  other_layer->set_layer(9);
  world_->layers().SetCollide(0, 9, false);
  Simulate(5);
  EXPECT_TRUE(lines_.empty()) << lines_.front();
  world_->layers().SetCollide(0, 9, true);
  Simulate(1);
  EXPECT_THAT(lines_, ::testing::ElementsAre("Zone enter Masked"));
}

TEST_F(TriggersTest, AColliderDestroyedOrSwitchedOffInsideLeaves) {
  Zone();
  auto a = Sphere("A", {1, 0, 0}, 0.25f, true);
  auto b = Sphere("B", {-1, 0, 0}, 0.25f, true);
  for (auto& o : {a, b}) o->GetComponent<Rigidbody>()->set_use_gravity(false);
  Simulate(1);
  EXPECT_THAT(lines_, ::testing::ElementsAre("Zone enter A", "Zone enter B"));
  lines_.clear();
  world_->Destroy(a);
  b->GetComponent<SphereCollider>()->set_enabled(false);
  Simulate(1);
  EXPECT_THAT(lines_, ::testing::UnorderedElementsAre("Zone exit A", "Zone exit B"));
  lines_.clear();
  b->GetComponent<SphereCollider>()->set_enabled(true);  // back in: a new enter
  Simulate(1);
  EXPECT_THAT(lines_, ::testing::ElementsAre("Zone enter B"));
}

TEST_F(TriggersTest, ATriggerRidingOnABodyFollowsIt) {
  auto mover = Sphere("Mover", {0, 0, -10}, 0.5f, true);
  mover->GetComponent<SphereCollider>()->set_is_trigger(true);
  mover->AddComponent<TriggerLog>(&lines_);
  auto body = mover->GetComponent<Rigidbody>();
  body->set_use_gravity(false);
  body->set_velocity({0, 0, 10});
  Box("Post", {0, 0, 0}, Vec3(1));
  Simulate(150);
  EXPECT_THAT(lines_, ::testing::ElementsAre("Mover enter Post", "Mover exit Post"));
}

}  // namespace
}  // namespace torvo::testing
