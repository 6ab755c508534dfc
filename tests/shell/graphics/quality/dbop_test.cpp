#include <gtest/gtest.h>

#include "graphics/quality/dbop.h"
#include "graphics/quality/graphics_setup.h"
#include "quality_fixture.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace {

using Vantrel::DBOPMgr;
using Vantrel::DisableBasedOnGraphicsQuality;
using Vantrel::GraphicsDetails;
using D = GraphicsDetails::Quality;
using quality_test::QualityTest;

std::shared_ptr<DisableBasedOnGraphicsQuality> AddDbop(torvo::SceneObject& o, D level) {
  // Set before the object is active, as a document would: OnCreate reads it.
  auto c = std::make_shared<DisableBasedOnGraphicsQuality>();
  c->_graphicsDetailsLevel = level;
  o.Attach(c);
  return c;
}

TEST_F(QualityTest, ObjectFollowsTheDetailLevel) {
  auto object = world_->CreateObject("Tree");
  AddDbop(*object, D::Medium);
  const struct {
    D level;
    bool active;
  } steps[] = {{D::Low, false}, {D::Lowest, false}, {D::Medium, true}, {D::Low, false}, {D::High, true}};
  for (const auto& s : steps) {
    GraphicsDetails::SetQualityLevel(s.level);
    EXPECT_EQ(object->active_self(), s.active) << static_cast<int>(s.level);
  }
  EXPECT_EQ(DBOPMgr::Instance().Registered().size(), 1u);  // a deactivated object stays listed
}

TEST_F(QualityTest, RegisteringTwiceKeepsOneEntryAndDisabledNeverRegisters) {
  auto object = world_->CreateObject("Rock");
  auto dbop = AddDbop(*object, D::Medium);
  DBOPMgr::Instance().RegisterDBOP(dbop);
  EXPECT_EQ(DBOPMgr::Instance().Registered().size(), 1u);

  auto off = world_->CreateObject("Off");
  off->SetActive(false);
  auto disabled = AddDbop(*off, D::High);
  disabled->set_enabled(false);
  off->SetActive(true);
  EXPECT_EQ(DBOPMgr::Instance().Registered().size(), 1u);

  world_->Destroy(object);
  Step();
  EXPECT_TRUE(DBOPMgr::Instance().Registered().empty());
}

// The parent's re-activation creates the child's component inside the re-evaluation pass; it
// registers (growing the list being walked) and has its own rule applied at once.
TEST_F(QualityTest, NestedObjectRegistersWhileTheListIsWalked) {
  GraphicsDetails::SetQualityLevel(D::Low);
  auto parent = world_->CreateObject("Ruins");
  AddDbop(*parent, D::Medium);
  ASSERT_FALSE(parent->active_self());
  auto child = world_->CreateObject("Banner", parent.get());
  auto banner = AddDbop(*child, D::High);
  auto sibling = world_->CreateObject("Torch", parent.get());
  AddDbop(*sibling, D::Medium);
  // Listed after the parent: the pass still has to reach it once the list has grown.
  auto lamp = world_->CreateObject("Lamp");
  AddDbop(*lamp, D::Medium);
  EXPECT_EQ(DBOPMgr::Instance().Registered().size(), 2u);  // the children are not created yet

  GraphicsDetails::SetQualityLevel(D::Medium);
  EXPECT_TRUE(parent->active_self());
  EXPECT_FALSE(child->active_self());
  EXPECT_TRUE(sibling->active_in_hierarchy());
  EXPECT_TRUE(lamp->active_self());
  EXPECT_EQ(DBOPMgr::Instance().Registered().size(), 4u);

  GraphicsDetails::SetQualityLevel(D::High);
  EXPECT_TRUE(child->active_in_hierarchy());
  GraphicsDetails::SetQualityLevel(D::Lowest);
  EXPECT_FALSE(parent->active_self());
  EXPECT_FALSE(child->active_self());
  EXPECT_FALSE(sibling->active_self());
  EXPECT_FALSE(lamp->active_self());
}

}  // namespace
