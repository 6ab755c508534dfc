// Layers, static objects, world-wide searches and the scene's own time.
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/layers.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

TEST(LayersTest, NamesLookUpBothWaysAndMissingOnesReadAsMinusOne) {
  Layers layers;
  ASSERT_TRUE(layers.SetName(8, "Role"));
  ASSERT_TRUE(layers.SetName(31, "Sky"));
  struct Case {
    const char* name;
    int layer;
  };
  // The lookup is case-sensitive, so "role" misses the layer named "Role". An empty name gives -1
  // although unnamed layers, such as 3 below, read back as an empty string: the search must not
  // match an unnamed slot.
  for (const Case& c : {Case{"Default", 0}, Case{"Role", 8}, Case{"Sky", 31}, Case{"role", -1}, Case{"", -1},
                        Case{"Water", -1}}) {
    EXPECT_EQ(layers.NameToLayer(c.name), c.layer) << c.name;
    if (c.layer >= 0) {
      EXPECT_EQ(layers.LayerToName(c.layer), c.name);
    }
  }
  // Valid layers are 0 to 31. Numbers on either side of that range get an empty name, a refusal or
  // "does not collide".
  for (int outside : {-1, 32, 1000}) {
    EXPECT_EQ(layers.LayerToName(outside), "");
    EXPECT_FALSE(layers.SetName(outside, "X"));
    EXPECT_FALSE(layers.Collide(outside, 0));
  }
  EXPECT_EQ(layers.LayerToName(3), "");
}

TEST(LayersTest, TheCollisionMatrixIsSymmetricAndRoundTripsThroughTheSettings) {
  Layers layers;
  layers.SetName(8, "Role");
  EXPECT_TRUE(layers.Collide(8, 9));
  layers.SetCollide(8, 9, false);
  layers.SetCollide(8, 8, false);
  EXPECT_FALSE(layers.Collide(9, 8));
  // Only (8, 9) was set, yet the mask of 9 has lost bit 8 as well, leaving 0xFFFFFEFF.
  EXPECT_EQ(layers.CollisionMask(9), ~(1u << 8));

  PackageSettings settings;
  layers.Store(settings);
  Layers read;
  ASSERT_TRUE(read.Load(settings));
  EXPECT_EQ(read.NameToLayer("Role"), 8);
  EXPECT_FALSE(read.Collide(8, 9));
  EXPECT_FALSE(read.Collide(8, 8));
  EXPECT_TRUE(read.Collide(9, 9));

  // One-sided entries in a hand-written file: the pair does not collide either way.
  std::vector<PackageSettings::Scalar> masks(32, 4294967295.0);
  // Row 2 loses bit 5 while row 5 keeps bit 2. Asking for (5, 2) below starts from the row that
  // still allows the pair, so loading must let either side's cleared bit win.
  masks[2] = static_cast<double>(0xFFFFFFFFu & ~(1u << 5));
  settings.Set("layers", "Collision", masks);
  ASSERT_TRUE(read.Load(settings));
  EXPECT_FALSE(read.Collide(5, 2));

  struct Bad {
    const char* key;
    PackageSettings::Value value;
    const char* error;
  };
  const Bad bad[] = {
      {"Names", std::string("Role"), "\"Names\" must be 32 strings"},
      {"Names", std::vector<PackageSettings::Scalar>(31, std::string()), "\"Names\" must be 32 strings"},
      {"Collision", std::vector<PackageSettings::Scalar>(32, 1.5), "\"Collision\" entry 0 must be an integer"},
      {"Collision", std::vector<PackageSettings::Scalar>(32, -1.0), "\"Collision\" entry 0 must be an integer"},
  };
  // Each case starts from valid stored settings and spoils one key, so the error can only come
  // from that key. The target has a name of its own to show that a failed load leaves it as it
  // was.
  for (const Bad& b : bad) {
    PackageSettings broken;
    layers.Store(broken);
    broken.Set("layers", b.key, b.value);
    Layers target;
    target.SetName(4, "Kept");
    const Status loaded = target.Load(broken);
    EXPECT_EQ(loaded.code(), StatusCode::kDamaged) << b.error;
    EXPECT_NE(loaded.detail().find(b.error), std::string::npos) << loaded;
    EXPECT_EQ(target.NameToLayer("Kept"), 4);  // nothing changed
  }
}

class Marker : public Component {};

class WorldSearchTest : public testing::WorldTest {};

TEST_F(WorldSearchTest, FindsComponentsAndTagsAcrossScenesAndCountsTheSceneTime) {
  auto kept = world_->CreateObject("Kept");
  world_->KeepAcrossLoads(*kept);
  kept->AddComponent<Marker>();
  Step(3);
  // Before any scene load, both clocks have counted the same three steps.
  EXPECT_NEAR(world_->time().time_since_level_load(), world_->time().time(), 1e-9);

  world_->LoadScene("Level");
  auto root = world_->CreateObject("Root");
  auto child = world_->CreateObject("Child", root.get());
  auto hidden = world_->CreateObject("Hidden", root.get());
  root->AddComponent<Marker>();
  child->AddComponent<Marker>()->set_enabled(false);
  hidden->AddComponent<Marker>();
  hidden->SetActive(false);
  child->set_tag("Enemy");
  hidden->set_tag("Enemy");
  child->set_static(true);

  // Four markers exist: on Kept, Root, Child (disabled) and Hidden (inactive object). The plain
  // search drops only Hidden's, and passing true brings it back.
  EXPECT_EQ(world_->FindObjectsOfType<Marker>().size(), 3u);  // the disabled one too, not the hidden one
  EXPECT_EQ(world_->FindObjectsOfType<Marker>(true).size(), 4u);
  // Both Child and Hidden carry the tag, but the tag search skips inactive objects.
  auto enemies = world_->FindObjectsWithTag("Enemy");
  ASSERT_EQ(enemies.size(), 1u);
  EXPECT_EQ(enemies[0], child);
  EXPECT_TRUE(child->is_static());
  EXPECT_FALSE(root->is_static());

  EXPECT_EQ(world_->time().time_since_level_load(), 0.0);
  // Two steps of 0.5 make 1.0 since the load, while the total time also holds the three steps
  // before it.
  Step(2, 0.5);
  EXPECT_NEAR(world_->time().time_since_level_load(), 1.0, 1e-9);
  EXPECT_GT(world_->time().time(), 1.0);
}

}  // namespace
}  // namespace torvo
