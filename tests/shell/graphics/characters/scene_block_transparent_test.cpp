// SceneBlockTransparent: a wall between the camera and the character fades to its target alpha in
// its fade time and back once it no longer blocks; nothing is swept while nothing moves; a
// destroyed blocker is dropped; a fade time of 0 jumps without NaN. On the GPU, the character
// shows through the faded wall and the wall is opaque again afterwards.
#include <gtest/gtest.h>

#include <cmath>

#include "character_fixture.h"
#include "gles_fixture.h"
#include "graphics/characters/scene_block_transparent.h"
#include "graphics/quality/graphics_manager.h"
#include "test_world.h"
#include "torvo/physics/collider.h"
#include "torvo/render/camera.h"

namespace {

using namespace torvo;
using namespace characters_test;
using Vantrel::SceneBlockTransparent;

/// The character at the origin (its sweep starts 1 m up), the camera 6 m in front of it looking
/// back, and helpers for walls.
template <class Base>
class BlockWorld : public Base {
 protected:
  void Build() {
    FreshCharacterState();
    GraphicsManager::SetRolePosition(Vec3(0.0f));
    auto cam = this->world_->CreateObject("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 1, -6});
    camera_ = cam->template AddComponent<Camera>();
    camera_->clear_flags = CameraClearFlags::kSolidColor;
    camera_->background_color = Color::Black();
    block_ = this->world_->CreateObject("Blocks")->template AddComponent<SceneBlockTransparent>();
  }
  /// A wall across the line of sight at z, with a collider and a child panel that fades with it.
  std::shared_ptr<MeshRenderer> Wall(const std::string& name, float z, Color color = Color(0.6f, 0.6f, 0.6f, 1.0f)) {
    auto wall = MeshPart(*this->world_, name, nullptr, {MaterialOf("Vantrel/Diffuse", color)});
    wall->object()->transform().set_position({0, 1, z});
    wall->object()->transform().set_local_scale({3, 3, 0.2f});
    wall->object()->template AddComponent<BoxCollider>();
    return wall;
  }
  float Alpha(const MeshRenderer& r) const { return r.shared_materials[0]->GetColor("_Color").a; }

  std::shared_ptr<Camera> camera_;
  std::shared_ptr<SceneBlockTransparent> block_;
};

class SceneBlockTest : public OnRecording<BlockWorld> {};

TEST_F(SceneBlockTest, AWallInTheWayFadesToTheTargetInTheFadeTimeAndBackOnceItNoLongerBlocks) {
  auto wall = Wall("Wall", -3.0f);
  auto panel = MeshPart(*world_, "Panel", wall->object(), {MaterialOf("Vantrel/Diffuse", Color::White())});
  auto aside = Wall("Aside", -3.0f);
  aside->object()->transform().set_position({8, 1, -3});
  const auto shared = wall->shared_materials;
  Step();  // starts the component; the first frame measures no time

  Step(15, 1.0 / 30.0);
  EXPECT_NEAR(Alpha(*wall), 0.6f, 1e-4f) << "half way after half the time";
  EXPECT_EQ(wall->shared_materials[0]->shader()->name(), "Hidden/Vantrel/Transparent/Diffuse");
  EXPECT_NEAR(Alpha(*panel), 0.6f, 1e-4f) << "what is below the hit object fades with it";
  EXPECT_FALSE(block_->Find(aside.get()));
  Step(15, 1.0 / 30.0);
  EXPECT_NEAR(Alpha(*wall), 0.2f, 1e-4f);
  Step(5, 1.0 / 30.0);
  EXPECT_FLOAT_EQ(Alpha(*wall), 0.2f) << "held at the target";

  // The camera moves so the wall no longer blocks: back to opaque in the same time.
  camera_->transform().set_position({6, 1, -6});
  Step(15, 1.0 / 30.0);
  EXPECT_NEAR(Alpha(*wall), 0.6f, 1e-4f);
  EXPECT_TRUE(block_->Find(wall.get()));
  Step(15, 1.0 / 30.0);
  EXPECT_GT(Alpha(*wall), 0.999f);
  Step();  // the sum of thirty steps may fall a hair short of 1
  EXPECT_EQ(wall->shared_materials, shared) << "its own shared materials again";
  EXPECT_FALSE(block_->Find(wall.get()));
  EXPECT_EQ(block_->trackedCount(), 0u);
  EXPECT_EQ(wall->shared_materials[0]->GetColor("_Color").a, 1.0f);
}

TEST_F(SceneBlockTest, NothingIsSweptWhileNeitherCameraNorCharacterMovesAndFadedSceneryStays) {
  auto wall = Wall("Wall", -3.0f);
  Step(40, 1.0 / 30.0);
  const int casts = block_->castCount();
  ASSERT_EQ(casts, 1);
  // The wall goes out of the way without anything moving that the sweep watches.
  wall->object()->transform().set_position({8, 1, -3});
  Step(40, 1.0 / 30.0);
  EXPECT_EQ(block_->castCount(), casts);
  EXPECT_FLOAT_EQ(Alpha(*wall), 0.2f);
  // The character steps: a new sweep finds nothing, the wall fades back.
  GraphicsManager::SetRolePosition(Vec3(0.0f, 0.0f, 0.1f));
  Step(40, 1.0 / 30.0);
  EXPECT_EQ(block_->castCount(), casts + 1);
  EXPECT_EQ(block_->trackedCount(), 0u);
}

TEST_F(SceneBlockTest, ADestroyedBlockerIsDroppedAndAFadeTimeOfZeroJumps) {
  auto wall = Wall("Wall", -3.0f);
  Step(10, 1.0 / 30.0);
  ASSERT_EQ(block_->trackedCount(), 1u);
  world_->DestroyImmediate(SharedFrom(wall->object()));
  wall.reset();
  Step();
  EXPECT_EQ(block_->trackedCount(), 0u) << "not kept alive, not tracked";

  block_->fadeTime = 0.0f;
  auto again = Wall("Again", -2.0f);
  camera_->transform().set_position({0, 1, -6.5f});
  Step();
  EXPECT_FLOAT_EQ(Alpha(*again), 0.2f);
  camera_->transform().set_position({6, 1, -6});
  Step();
  EXPECT_EQ(block_->trackedCount(), 0u);
  EXPECT_EQ(Alpha(*again), 1.0f);
  EXPECT_FALSE(std::isnan(again->shared_materials[0]->GetColor("_Color").r));
}

TEST_F(SceneBlockTest, DisablingGivesFadedSceneryItsMaterialsBack) {
  auto wall = Wall("Wall", -3.0f);
  const auto shared = wall->shared_materials;
  Step(10, 1.0 / 30.0);
  ASSERT_LT(Alpha(*wall), 1.0f);
  block_->set_enabled(false);
  EXPECT_EQ(wall->shared_materials, shared);
  block_->set_enabled(true);
  Step(2, 1.0 / 30.0);
  EXPECT_TRUE(block_->Find(wall.get())) << "swept again once back on";
}

// On the GPU: a red figure behind a grey wall shows through it once the wall has faded, and the
// wall is grey again a second after the camera has left the line of sight.
class SceneBlockGlesTest : public OnGles<BlockWorld> {};

TEST_F(SceneBlockGlesTest, TheFigureShowsThroughTheFadedWallWhichIsOpaqueAgainLater) {
  RenderSettings::Get().ambient_light = Color::White();
  auto figure = MeshPart(*world_, "Figure", nullptr, {MaterialOf("Vantrel/Diffuse", Color(1.0f, 0.0f, 0.0f, 1.0f))});
  figure->object()->transform().set_position({0, 1, 0});
  auto wall = Wall("Wall", -3.0f, Color(0.0f, 0.5f, 0.0f, 1.0f));
  camera_->field_of_view = 20.0f;
  Step();
  const Color first = Pixel(*Read(), 32, 24);
  EXPECT_GT(first.g, 2.0f * first.r) << "the wall hides the figure";

  Step(30, 1.0 / 30.0);
  const Color faded = Pixel(*Read(), 32, 24);
  EXPECT_GT(faded.r, 0.6f) << "the figure through the wall at alpha 0.2";
  EXPECT_GT(faded.r, 3.0f * faded.g);

  // Camera and character step aside together, so the view still crosses the wall but the sweep
  // from the character to the camera no longer does.
  camera_->transform().set_position({2.5f, 1, -6});
  GraphicsManager::SetRolePosition(Vec3(2.5f, 0.0f, 0.0f));
  camera_->transform().LookAt(Vec3(0, 1, -3));
  Step(31, 1.0 / 30.0);
  const Color back = Pixel(*Read(), 32, 24);
  EXPECT_GT(back.g, 0.4f) << "the wall, opaque";
  EXPECT_LT(back.r, 0.05f);
}

}  // namespace
