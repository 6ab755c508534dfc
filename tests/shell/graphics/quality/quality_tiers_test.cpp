/*
 * Checks how one graphics level written by scripts spreads to post effects, shaders, water,
 * vegetation and shadow size, and how a newly assigned camera adapts to fog. Writes go in through
 * GraphicsSetup; results are read from the individual quality classes, the global shader keywords
 * and the recorders that the fixture hangs on the outgoing links. The recorders count since the
 * fixture was built, so a test that wants the effect of one step alone clears them first. Tests
 * that follow changes push the stored level before writing, because a write of the level already
 * stored passes nothing on.
 */
#include <gtest/gtest.h>

#include <limits>

#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_setup.h"
#include "quality_fixture.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/camera.h"

namespace {

using Vantrel::GraphicsDetails;
using Vantrel::GraphicsSetup;
using Vantrel::PostEffectsQuality;
using Vantrel::ShaderQuality;
using Vantrel::VegetationQuality;
using Vantrel::WaterQuality;
using D = GraphicsDetails::Quality;
using quality_test::QualityTest;

TEST_F(QualityTest, ScriptWritesAreClampedAndFannedOutInOrder) {
  GraphicsSetup::PushStoredLevel();
  struct Case {
    // Scripts count from 1 to 4 while the stored level runs from 0 to 3: a write of 4 is stored as
    // 3, 9 is held at 3, and both 0 and -5 end at 0.
    int write;
    int stored;
    D detail;
    const char* keyword;
    int shadow;  // the last size pushed
  };
  // Run in order: each write starts from the level the previous one left.
  const Case cases[] = {
      {1, 0, D::Lowest, "SHADER_QUALITY_LOW", 1024},   {2, 1, D::Low, "SHADER_QUALITY_MEDIUM", 1024},
      {3, 2, D::Medium, "SHADER_QUALITY_HIGH", 2048},  {4, 3, D::High, "SHADER_QUALITY_HIGH", 2048},
      {0, 0, D::Lowest, "SHADER_QUALITY_LOW", 1024},   {-5, 0, D::Lowest, "SHADER_QUALITY_LOW", 1024},
      {9, 3, D::High, "SHADER_QUALITY_HIGH", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    GraphicsSetup::SetQualityLevel(c.write);
    EXPECT_EQ(GraphicsSetup::QualityLevel(), c.stored);
    EXPECT_EQ(GraphicsDetails::QualityLevel(), c.detail);
    EXPECT_EQ(QualityKeywords(), std::vector<std::string>{c.keyword});
    // Reading the last element of an empty vector is undefined, so this stops the test first.
    ASSERT_FALSE(shadow_sizes.empty());
    EXPECT_EQ(shadow_sizes.back(), c.shadow);
  }
}

TEST_F(QualityTest, ExtremeWritesClampWithoutOverflow) {
  // Taking one off the smallest int overflows, which is undefined in C++, so the limit has to be
  // applied before the shift from script level to stored level.
  GraphicsSetup::SetQualityLevel(std::numeric_limits<int>::min());
  EXPECT_EQ(GraphicsSetup::QualityLevel(), 0);
  GraphicsSetup::SetQualityLevel(std::numeric_limits<int>::max());
  EXPECT_EQ(GraphicsSetup::QualityLevel(), 3);
}

// Each step down touches only the columns whose value differs between the two rows.
TEST_F(QualityTest, StepsDownChangeOnlyWhatTheTableSays) {
  GraphicsSetup::PushStoredLevel();
  // The push itself runs these links once each, so the counters restart here and show only the
  // steps below.
  proxy_calls = water_changes = vegetation_changes = 0;
  shadow_sizes.clear();

  GraphicsSetup::SetQualityLevel(3);  // High -> Medium
  EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::High);
  EXPECT_EQ(proxy_calls, 1);
  EXPECT_EQ(ShaderQuality::QualityLevel(), ShaderQuality::Quality::High);
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_HIGH"});
  EXPECT_EQ(VegetationQuality::QualityLevel(), VegetationQuality::Quality::High);
  EXPECT_EQ(WaterQuality::QualityLevel(), WaterQuality::Quality::High);
  // The counters only go up, so a sum of zero proves that neither link ran.
  EXPECT_EQ(water_changes + vegetation_changes, 0);
  // High and Medium both use 2048, yet the step pushes the size once more.
  EXPECT_EQ(shadow_sizes, std::vector<int>{2048});

  GraphicsSetup::SetQualityLevel(2);  // Medium -> Low
  EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::Low);
  EXPECT_EQ(proxy_calls, 2);
  EXPECT_EQ(ShaderQuality::QualityLevel(), ShaderQuality::Quality::Medium);
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_MEDIUM"});
  EXPECT_EQ(water_changes + vegetation_changes, 0);
  // The list was not cleared between the steps, so it still starts with the push from the first
  // one.
  EXPECT_EQ(shadow_sizes, (std::vector<int>{2048, 1024}));

  GraphicsSetup::SetQualityLevel(1);  // Low -> Lowest: water and vegetation drop too
  EXPECT_EQ(WaterQuality::QualityLevel(), WaterQuality::Quality::Low);
  EXPECT_EQ(VegetationQuality::QualityLevel(), VegetationQuality::Quality::Low);
  EXPECT_EQ(water_changes, 1);
  EXPECT_EQ(vegetation_changes, 1);
  EXPECT_EQ(proxy_calls, 2);  // the post-effect level stays Low
}

TEST_F(QualityTest, TheStartPushesTheStoredLevel) {
  // Before the start nothing is on, and a first write of the current level changes nothing.
  GraphicsSetup::SetQualityLevel(4);
  EXPECT_TRUE(QualityKeywords().empty());
  EXPECT_TRUE(shadow_sizes.empty());

  // Unlike a write, the push passes the level on even though it has not changed, which is what
  // brings the keywords and links to life at the start.
  GraphicsSetup::PushStoredLevel();
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_HIGH"});
  EXPECT_EQ(shadow_sizes, std::vector<int>{2048});
  EXPECT_EQ(proxy_calls, 1);
  EXPECT_EQ(water_changes, 1);
  EXPECT_EQ(vegetation_changes, 1);
}

TEST_F(QualityTest, ShaderValuesOutsideTheEnumerationSwitchNoKeyword) {
  // Puts a known keyword in place, so the next check shows that the bad value leaves it on and
  // does not merely fail to add one.
  ShaderQuality::SetQualityLevel(ShaderQuality::Quality::Low);
  ShaderQuality::SetQualityLevel(static_cast<ShaderQuality::Quality>(7));
  EXPECT_EQ(QualityKeywords(), std::vector<std::string>{"SHADER_QUALITY_LOW"});
  // A detail value outside 0..3 sets nothing downstream.
  shadow_sizes.clear();
  // The cast gives a value beyond the last detail level, 3. No shadow size is pushed, and the post
  // effects keep the level they had from the start.
  GraphicsDetails::SetQualityLevel(static_cast<D>(5));
  EXPECT_TRUE(shadow_sizes.empty());
  EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::Highest);
}

// The second call repeats the value already set and still counts, in contrast to a repeated
// quality level, which is ignored.
TEST_F(QualityTest, View3DAlwaysRerunsTheProxies) {
  GraphicsSetup::SetView3D(false);
  GraphicsSetup::SetView3D(false);
  EXPECT_FALSE(GraphicsSetup::View3D());
  EXPECT_EQ(proxy_calls, 2);
}

TEST_F(QualityTest, CameraAdaptsToFog) {
  auto& fog = torvo::RenderSettings::Get();
  fog.fog = true;
  fog.fog_color = torvo::Color(0.3f, 0.4f, 0.5f, 1.0f);
  fog.fog_end_distance = 120.0f;
  struct Case {
    const char* name;
    torvo::FogMode mode;
    float far_clip;  // expected
  };
  // Exponential fog has no end: its end distance must not cut the view.
  const Case cases[] = {{"linear", torvo::FogMode::kLinear, 120.0f},
                        {"exp", torvo::FogMode::kExponential, 1000.0f},
                        {"exp2", torvo::FogMode::kExponentialSquared, 1000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fog.fog_mode = c.mode;
    // Each case needs a new camera, since assigning the current one again does not adapt it.
    auto camera = world_->CreateObject(c.name)->AddComponent<torvo::Camera>();
    // Lies beyond the fog's end at 120, so linear fog has something to cut while the exponential
    // modes must leave 1000 as it is.
    camera->far_clip_plane = 1000.0f;
    GraphicsDetails::SetCurrentCamera(camera);
    EXPECT_EQ(GraphicsDetails::CurrentCamera(), camera);
    EXPECT_EQ(camera->clear_flags, torvo::CameraClearFlags::kSolidColor);  // no skybox material
    EXPECT_FLOAT_EQ(camera->far_clip_plane, c.far_clip);
    // With the fog's colour behind the scene, geometry that has faded out completely does not
    // stand out against the background.
    EXPECT_EQ(camera->background_color, fog.fog_color);
  }
}

TEST_F(QualityTest, CameraAssignedAgainOrWithoutFogIsOnlyStored) {
  auto camera = world_->CreateObject("Cam")->AddComponent<torvo::Camera>();
  GraphicsDetails::SetCurrentCamera(camera);  // fog off
  // Without fog the camera keeps its skybox, although it has become the current one.
  EXPECT_EQ(camera->clear_flags, torvo::CameraClearFlags::kSkybox);
  torvo::RenderSettings::Get().fog = true;
  torvo::RenderSettings::Get().fog_mode = torvo::FogMode::kLinear;
  // Fog is now on and linear, so a camera seen for the first time would change here; this one was
  // stored by the call above and is left alone.
  GraphicsDetails::SetCurrentCamera(camera);  // the same camera: nothing, fog or not
  EXPECT_EQ(camera->clear_flags, torvo::CameraClearFlags::kSkybox);
  // The test never sets the far plane, so 1000 is the value the camera was created with.
  EXPECT_FLOAT_EQ(camera->far_clip_plane, 1000.0f);
}

}  // namespace
