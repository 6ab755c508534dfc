// Particle systems drawn: the quads the renderer builds for a camera (order, corners, tiles),
// where they sort among other renderers, and real pixels on llvmpipe.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "render_fixture.h"
#include "torvo/anim/particle_system.h"
#include "torvo/render/particle_system_renderer.h"

namespace torvo {
namespace {

/// A stopped particle system with its renderer on a new object, drawn with the additive shader.
struct Fx {
  std::shared_ptr<ParticleSystem> system;
  std::shared_ptr<ParticleSystemRenderer> renderer;
};
Fx MakeFx(World& world, const std::string& name, Vec3 position = {0, 0, 0}) {
  auto o = world.CreateObject(name);
  o->transform().set_position(position);
  Fx fx;
  fx.system = std::make_shared<ParticleSystem>();
  fx.system->play_on_awake = false;
  fx.system->auto_random_seed = false;
  fx.system->rate = 0.0f;
  fx.system->shape = ParticleShape::kBox;
  fx.system->shape_box = {0, 0, 0};
  fx.system->start_speed = {0, 0};
  fx.system->start_lifetime = {100, 100};
  o->Attach(fx.system);
  fx.renderer = o->AddComponent<ParticleSystemRenderer>();
  fx.renderer->set_shared_material(std::make_shared<Material>(Shader::Find("Torvo/Particles/Additive"), name));
  return fx;
}

class ParticleRenderTest : public testing::RenderTest {};

TEST_F(ParticleRenderTest, LiveParticlesDrawAsOneMeshOfQuadsSortedFarthestFirst) {
  MakeCamera("Cam", {0, 0, -10});
  Fx fx = MakeFx(*world_, "Smoke");
  Step();
  EXPECT_TRUE(device_->OpsOf(RecordedKind::kDraw).empty());  // nothing to draw yet

  fx.system->shape_box = {4, 4, 8};
  fx.system->Emit(25);
  device_->ClearOps();
  Step();
  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->shader, "Torvo/Particles/Additive");
  EXPECT_EQ(draws[0]->mesh, "Particles");
  auto mesh = fx.renderer->mesh();
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->positions.size(), 100u);
  ASSERT_EQ(mesh->triangles().size(), 150u);
  const torvo::Status valid = mesh->Validate();
  EXPECT_TRUE(valid) << valid.detail();
  for (std::size_t q = 1; q < 25; ++q)
    EXPECT_GE(mesh->positions[4 * (q - 1)].z, mesh->positions[4 * q].z) << "quad " << q;

  // Seen from the other side the order turns round.
  auto back = MakeCamera("Back", {0, 0, 10});
  back->transform().set_euler_angles({0, 180, 0});
  fx.renderer->OnWillRenderObject(*back);
  for (std::size_t q = 1; q < 25; ++q)
    EXPECT_LE(mesh->positions[4 * (q - 1)].z, mesh->positions[4 * q].z) << "quad " << q;
}

TEST_F(ParticleRenderTest, CornersCarrySizeRotationColourAndSheetTile) {
  MakeCamera("Cam");
  Fx fx = MakeFx(*world_, "Spark", {1, 2, 3});
  fx.system->start_size = {2, 2};
  fx.system->start_rotation = {90, 90};
  fx.system->start_color = fx.system->start_color2 = Color(1, 0.5f, 0, 1);
  fx.system->sheet_tiles_x = 4;
  fx.system->sheet_tiles_y = 2;
  fx.system->start_lifetime = {1, 1};
  fx.system->Emit(1);
  fx.system->Simulate(0.7f);  // 5.6 of 8 tiles: tile 5, column 1 of row 1
  Step();
  auto mesh = fx.renderer->mesh();
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->positions.size(), 4u);
  const Vec2 want_offset[4] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};  // the corners turned a quarter
  const Vec2 want_uv[4] = {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}, {0.25f, 1.0f}};
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(mesh->positions[v], Vec3(0, 0, 0));  // the centre, in the object's own space
    EXPECT_NEAR(mesh->uv1[v].x, want_offset[v].x, 1e-5f);
    EXPECT_NEAR(mesh->uv1[v].y, want_offset[v].y, 1e-5f);
    EXPECT_NEAR(mesh->uv0[v].x, want_uv[v].x, 1e-6f);
    EXPECT_NEAR(mesh->uv0[v].y, want_uv[v].y, 1e-6f);
    EXPECT_EQ(mesh->colors[v], Color(1, 0.5f, 0, 1));
  }
}

TEST_F(ParticleRenderTest, SortingOrderComesBeforeDistanceAmongTransparentRenderers) {
  MakeCamera("Cam", {0, 0, -10});
  Fx near_fx = MakeFx(*world_, "Near", {0, 0, -2});
  Fx far_fx = MakeFx(*world_, "Far", {0, 0, 5});
  near_fx.system->Emit(1);
  far_fx.system->Emit(1);
  auto order = [&] {
    device_->ClearOps();
    Step();
    std::vector<std::string> names;
    for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw)) names.push_back(op->material);
    return names;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"Far", "Near"}));  // back to front
  near_fx.renderer->sorting_order = -1;
  EXPECT_EQ(order(), (std::vector<std::string>{"Near", "Far"}));
}

class ParticleGlesTest : public GlesTest {};

// A red particle of size 2 at the origin before a camera 5 units away (vertical field of view
// 60 degrees): 48 pixels span 2 × 5 × tan(30°) = 5.77 units, so the quad covers 16.6 pixels
// around the middle.
TEST_F(ParticleGlesTest, AParticleCoversItsSquareOnScreen) {
  BlueCamera();
  Fx fx = MakeFx(*world_, "Red");
  fx.system->start_size = {2, 2};
  fx.system->start_color = fx.system->start_color2 = Color::Red();
  fx.system->Emit(1);
  Step();
  auto shot = Read();
  ASSERT_TRUE(shot);
  const Color magenta(1, 0, 1);  // red added to the blue background
  for (auto [x, y] : {std::pair{32, 24}, {25, 17}, {39, 31}, {25, 31}}) ExpectColor(Pixel(*shot, x, y), magenta, "inside");
  for (auto [x, y] : {std::pair{32, 35}, {32, 13}, {21, 24}, {43, 24}}) ExpectColor(Pixel(*shot, x, y), Color::Blue(), "outside");
}

}  // namespace
}  // namespace torvo
