// Particle simulation through the component's public face: emission by bursts and rate, lives
// ending, playback states, the seed, the shapes, gravity, simulation space and what a particle
// looks like over its life.
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/anim/particle_system.h"
#include "torvo/core/transform.h"

namespace torvo {
namespace {

class ParticleTest : public testing::WorldTest {
 protected:
  // The world's first frame has no time; every frame after it 1/30 s.
  ParticleTest() { Step(); }

  /// A stopped system on a new object: no rate, a fixed seed, particles that live 1 s.
  std::shared_ptr<ParticleSystem> MakeSystem(const std::string& name = "Fx") {
    auto o = world_->CreateObject(name);
    auto p = std::make_shared<ParticleSystem>();
    p->play_on_awake = false;
    p->rate = 0.0f;
    p->auto_random_seed = false;
    p->random_seed = 7;
    p->start_lifetime = {1.0f, 1.0f};
    o->Attach(p);
    return p;
  }
};

TEST_F(ParticleTest, ABurstEmitsItsCountAndTheParticlesDieAfterTheirLifetime) {
  auto p = MakeSystem();
  p->burst_times = {0.0f};
  p->burst_counts = {30};
  p->looping = false;
  p->Play();
  Step();
  EXPECT_EQ(p->particle_count(), 30);
  EXPECT_TRUE(p->is_playing());
  Step(27);  // 28/30 s: still alive
  EXPECT_EQ(p->particle_count(), 30);
  Step(4);  // past 1 s
  EXPECT_EQ(p->particle_count(), 0);
  // Without looping the system stops once its cycle is over and its last particle gone.
  Step(5 * 30);
  EXPECT_FALSE(p->is_playing());
  EXPECT_TRUE(p->is_stopped());
}

TEST_F(ParticleTest, BurstsRepeatEveryCycleWhenLoopingAndMaxParticlesCaps) {
  auto p = MakeSystem();
  p->duration = 1.0f;
  p->burst_times = {0.0f, 0.5f};
  p->burst_counts = {10, 5};
  p->start_lifetime = {10.0f, 10.0f};
  p->max_particles = 28;
  p->Play();
  Step();
  EXPECT_EQ(p->particle_count(), 10);
  Step(15);  // 16/30 s: the second burst
  EXPECT_EQ(p->particle_count(), 15);
  Step(15);  // 31/30 s: the first burst of cycle two
  EXPECT_EQ(p->particle_count(), 25);
  Step(15);  // the second burst of cycle two stops at the cap
  EXPECT_EQ(p->particle_count(), 28);
}

TEST_F(ParticleTest, RateEmitsParticlesPerSecondOfSystemTime) {
  auto p = MakeSystem();
  p->rate = 12.0f;
  p->start_lifetime = {10.0f, 10.0f};
  p->Play();
  Step(4, 0.25);  // quarter seconds add up exactly
  EXPECT_EQ(p->particle_count(), 12);
  Step(2, 0.25);
  EXPECT_EQ(p->particle_count(), 18);
}

TEST_F(ParticleTest, TheSameSeedGivesTheSamePositionsAndAnotherSeedOthers) {
  auto run = [this](int seed, const std::string& name) {
    auto p = MakeSystem(name);
    p->random_seed = seed;
    p->shape = ParticleShape::kSphere;
    p->start_speed = {1.0f, 4.0f};
    p->rate = 40.0f;
    p->Play();
    return p;
  };
  auto a = run(11, "A"), b = run(11, "B"), c = run(12, "C");
  Step(20);
  ASSERT_GT(a->particle_count(), 10);
  ASSERT_EQ(a->particle_count(), b->particle_count());
  EXPECT_EQ(a->particles().position, b->particles().position);
  EXPECT_EQ(a->particles().velocity, b->particles().velocity);
  EXPECT_NE(a->particles().position, c->particles().position);
  // Stopping, clearing and playing again repeats the first run exactly.
  const auto first = a->particles().position;
  a->Stop();
  a->Clear();
  a->Play();
  Step(20);
  EXPECT_EQ(a->particles().position, first);
}

TEST_F(ParticleTest, PauseKeepsParticlesAndClockUntilPlayResumes) {
  auto p = MakeSystem();
  p->rate = 20.0f;
  p->start_speed = {2.0f, 2.0f};
  p->Play();
  Step(10);
  p->Pause();
  EXPECT_FALSE(p->is_playing());
  EXPECT_TRUE(p->is_paused());
  const auto positions = p->particles().position;
  const auto ages = p->particles().age;
  const float time = p->time();
  Step(60);  // two seconds: every particle would have died
  EXPECT_EQ(p->particles().position, positions);
  EXPECT_EQ(p->particles().age, ages);
  EXPECT_EQ(p->time(), time);
  p->Play();  // resumes where it was, not from the start
  Step();
  EXPECT_TRUE(p->is_playing());
  EXPECT_NEAR(p->time(), time + 1.0f / 30.0f, 1e-5f);
  EXPECT_GE(p->particle_count(), static_cast<int>(positions.size()));
}

TEST_F(ParticleTest, StopEndsEmissionButLetsParticlesLiveClearRemovesThem) {
  auto p = MakeSystem();
  p->rate = 30.0f;
  p->Play();
  Step(15);
  const int count = p->particle_count();
  ASSERT_GT(count, 0);
  p->Stop();
  EXPECT_TRUE(p->is_stopped());
  Step();
  EXPECT_EQ(p->particle_count(), count);  // none emitted, none dead yet
  Step(30);
  EXPECT_EQ(p->particle_count(), 0);
  p->Play();
  Step(15);
  ASSERT_GT(p->particle_count(), 0);
  p->Clear();
  EXPECT_EQ(p->particle_count(), 0);
  EXPECT_TRUE(p->is_playing());
}

TEST_F(ParticleTest, PlayOnAwakeStartsWhenEnabled) {
  auto o = world_->CreateObject("Auto");
  auto p = o->AddComponent<ParticleSystem>();
  EXPECT_TRUE(p->is_playing());
}

TEST_F(ParticleTest, ShapesPlaceAndAimNewParticles) {
  struct Case {
    ParticleShape shape;
    const char* name;
  };
  for (const Case& c : {Case{ParticleShape::kSphere, "sphere"}, Case{ParticleShape::kCone, "cone"},
                        Case{ParticleShape::kBox, "box"}}) {
    SCOPED_TRACE(c.name);
    auto p = MakeSystem(c.name);
    p->shape = c.shape;
    p->shape_radius = 2.0f;
    p->shape_angle = 30.0f;
    p->shape_box = {2.0f, 4.0f, 6.0f};
    p->start_speed = {1.0f, 1.0f};
    p->Emit(200);
    ASSERT_EQ(p->particle_count(), 200);
    const auto& pos = p->particles().position;
    const auto& vel = p->particles().velocity;
    Vec3 hi(0.0f);
    for (std::size_t i = 0; i < pos.size(); ++i) {
      ASSERT_NEAR(glm::length(vel[i]), 1.0f, 1e-4f);
      hi = glm::max(hi, glm::abs(pos[i]));
      switch (c.shape) {
        case ParticleShape::kSphere:
          ASSERT_LE(glm::length(pos[i]), 2.0f + 1e-4f);
          ASSERT_GT(glm::dot(glm::normalize(pos[i]), vel[i]), 0.999f);  // outwards
          break;
        case ParticleShape::kCone:
          ASSERT_NEAR(pos[i].z, 0.0f, 1e-6f);
          ASSERT_LE(glm::length(pos[i]), 2.0f + 1e-4f);
          ASSERT_GE(vel[i].z, std::cos(30.0f * kDeg2Rad) - 1e-4f);  // within 30 degrees of +z
          break;
        case ParticleShape::kBox:
          ASSERT_LE(std::abs(pos[i].x), 1.0f);
          ASSERT_LE(std::abs(pos[i].y), 2.0f);
          ASSERT_LE(std::abs(pos[i].z), 3.0f);
          ASSERT_EQ(vel[i], Vec3(0, 0, 1));
          break;
      }
    }
    // They spread over the shape, not one point of it.
    if (c.shape == ParticleShape::kBox) EXPECT_GT(hi.z, 2.5f);
    else EXPECT_GT(hi.x, 1.5f);
  }
}

TEST_F(ParticleTest, GravityPullsDownAndSimulationSpaceDecidesWhoFollowsTheObject) {
  auto local = MakeSystem("Local");
  auto world = MakeSystem("World");
  world->simulation_space = SimulationSpace::kWorld;
  for (auto& p : {local, world}) {
    p->start_speed = {0.0f, 0.0f};
    p->shape = ParticleShape::kBox;
    p->shape_box = {0.0f, 0.0f, 0.0f};
    p->start_lifetime = {10.0f, 10.0f};
    p->gravity_modifier = 1.0f;
    p->transform().set_position({5, 0, 0});
    p->Emit(1);
  }
  for (auto& p : {local, world}) p->Simulate(0.5f);
  EXPECT_NEAR(world->particles().velocity[0].y, -9.81f * 0.5f, 1e-4f);
  EXPECT_NEAR(world->particles().position[0].y, -9.81f * 0.25f, 1e-4f);
  EXPECT_EQ(world->particles().position[0].x, 5.0f);  // emitted where the object stood

  for (auto& p : {local, world}) p->transform().set_position({5, 10, 0});
  const Bounds lb = local->WorldBounds(), wb = world->WorldBounds();
  EXPECT_NEAR(lb.center.y, 10.0f - 9.81f * 0.25f, 1e-3f);  // carried along
  EXPECT_NEAR(wb.center.y, -9.81f * 0.25f, 1e-3f);          // left behind
}

TEST_F(ParticleTest, ColourSizeAndSheetTileFollowTheParticlesLife) {
  auto p = MakeSystem();
  p->start_color = Color(1.0f, 0.5f, 0.5f, 1.0f);
  p->start_color2 = p->start_color;
  p->start_size = {2.0f, 2.0f};
  p->color_over_lifetime = Gradient({{Color::White(), 0.0f}, {Color(0.0f, 0.0f, 1.0f), 1.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
  p->size_over_lifetime = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 3.0f);
  p->sheet_tiles_x = 4;
  p->sheet_tiles_y = 2;
  p->Emit(1);
  p->Simulate(0.5f);
  const Color c = p->CurrentColor(0);
  EXPECT_NEAR(c.r, 0.5f, 1e-4f);
  EXPECT_NEAR(c.g, 0.25f, 1e-4f);
  EXPECT_NEAR(c.b, 0.5f, 1e-4f);
  EXPECT_NEAR(c.a, 0.5f, 1e-4f);
  EXPECT_NEAR(p->CurrentSize(0), 4.0f, 1e-4f);
  // Half its life through 8 tiles: tile 4, the first of the upper row.
  EXPECT_EQ(p->CurrentSheetTile(0), Vec4(0.25f, 0.5f, 0.0f, 0.5f));
}

// Values no artist means, from a damaged document or a script: the system stays bounded and
// every number it hands out is finite.
TEST_F(ParticleTest, SettingsOutOfAnyRangeStayBounded) {
  auto p = MakeSystem();
  p->max_particles = 1 << 30;
  p->rate = std::numeric_limits<float>::infinity();
  p->duration = std::numeric_limits<float>::quiet_NaN();
  p->sheet_cycles = std::numeric_limits<float>::infinity();
  p->sheet_tiles_x = 1 << 30;
  p->sheet_tiles_y = 1 << 30;
  p->burst_times = {0.0f};
  p->burst_counts = {1 << 30};
  p->Play();
  Step();
  EXPECT_EQ(p->particle_count(), kParticleLimit);
  const Vec4 tile = p->CurrentSheetTile(0);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(tile[k])) << k;
  Step();
  EXPECT_EQ(p->particle_count(), kParticleLimit);
}

TEST(SheetTileTest, TilesRunAlongRowsFromTheBottomLeftAndZeroTilesIsTheWholeTexture) {
  struct Case {
    int x, y, frame;
    Vec4 want;
  };
  for (const Case& c : {Case{4, 2, 5, {0.25f, 0.5f, 0.25f, 0.5f}}, Case{4, 2, 8, {0.25f, 0.5f, 0.0f, 0.0f}},
                        Case{4, 2, -1, {0.25f, 0.5f, 0.75f, 0.5f}}, Case{0, 0, 3, {1.0f, 1.0f, 0.0f, 0.0f}},
                        Case{3, 0, 4, {1.0f / 3.0f, 1.0f, 1.0f / 3.0f, 0.0f}}}) {
    SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y) + " frame " + std::to_string(c.frame));
    const Vec4 t = SheetTile(c.x, c.y, c.frame);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], c.want[k], 1e-6f) << k;
  }
}

}  // namespace
}  // namespace torvo
