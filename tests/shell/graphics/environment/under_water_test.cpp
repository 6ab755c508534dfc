// UnderWater: the keyword, the fog and the caustics below the surface; the scene fog given back
// on the way up only, so that what others set above water stays.
#include <gtest/gtest.h>

#include "graphics/environment/under_water.h"
#include "graphics/quality/graphics_manager.h"
#include "render_fixture.h"
#include "water_fixture.h"

namespace {

using namespace torvo;

// Checks how a camera crossing a water level changes process-wide state: the scene fog, the shader
// globals and the swimming flag. The fixture starts with the camera at y 5, the water level at y 2
// and one frame already run above the surface. Tests then move the camera or edit the component
// and read the globals back, so each one depends on starting from that dry first frame.
class UnderWaterTest : public torvo::testing::RenderTest {
 protected:
  UnderWaterTest() {
    camera_ = MakeCamera("Main Camera", {0, 5, 0});
    camera_->object()->set_tag("MainCamera");
    auto o = world_->CreateObject("Water Level");
    o->transform().set_position({0, 2, 0});
    under_ = o->AddComponent<UnderWater>();
    under_->fogColor = Color(0.1f, 0.3f, 0.4f, 1.0f);
    under_->fogStart = 1.0f;
    under_->fogEnd = 20.0f;
    // The scene's grey differs from the component's blue-green, so a colour check shows which of
    // the two fogs is in force.
    auto& rs = RenderSettings::Get();
    rs.fog = false;
    rs.fog_color = Color(0.9f, 0.9f, 0.9f, 1.0f);
    Step();
  }
  void Dive(float y) {
    camera_->transform().set_position({0, y, 0});
    // Moving the camera alone is not enough: the frame run here lets the component see the new
    // height.
    Step();
  }
  static bool KeywordOn() { return ShaderGlobals::IsKeywordEnabled("UNDERWATER"); }

  // Constructed before the fixture's constructor body, so the shell state is reset and the
  // environment components are registered before UnderWater is added.
  water_test::FreshShell shell_;
  std::shared_ptr<Camera> camera_;
  std::shared_ptr<UnderWater> under_;
};

TEST_F(UnderWaterTest, BelowTheSurfaceFogAndKeywordSwitchAndComeBack) {
  EXPECT_EQ(under_->height, 2.0f) << "the component's own height";
  EXPECT_FALSE(UnderWater::IsUnderWater());
  Dive(1.0f);
  EXPECT_TRUE(UnderWater::IsUnderWater());
  EXPECT_TRUE(KeywordOn());
  // Held by reference, so the checks after later dives read the current values and not a copy.
  const auto& rs = RenderSettings::Get();
  EXPECT_TRUE(rs.fog);
  EXPECT_EQ(rs.fog_mode, FogMode::kLinear);
  EXPECT_EQ(rs.fog_color, Color(0.1f, 0.3f, 0.4f, 1.0f));
  EXPECT_EQ(rs.fog_end_distance, 20.0f);
  // The near plane's upper corners still above the surface: not under yet.
  Dive(2.0f - camera_->near_clip_plane * 0.1f);
  EXPECT_FALSE(UnderWater::IsUnderWater());
  // The shallow position already counted as above water, so the camera goes fully under again to
  // make the rise to 5 a real exit.
  Dive(1.0f);
  Dive(5.0f);
  EXPECT_FALSE(KeywordOn());
  EXPECT_FALSE(rs.fog);
  EXPECT_EQ(rs.fog_color, Color(0.9f, 0.9f, 0.9f, 1.0f));
}

TEST_F(UnderWaterTest, FogSetAboveWaterByOthersStaysAndComesBackAfterADive) {
  auto& rs = RenderSettings::Get();
  rs.fog = true;
  rs.fog_color = Color(1.0f, 0.5f, 0.0f, 1.0f);  // a script's sunset fog after the start
  // Several frames above water would expose a component that keeps writing back the grey it saw at
  // the start.
  Step(3);
  EXPECT_EQ(rs.fog_color, Color(1.0f, 0.5f, 0.0f, 1.0f)) << "not overwritten every frame";
  Dive(0.0f);
  EXPECT_EQ(rs.fog_color, under_->fogColor);
  Dive(5.0f);
  EXPECT_TRUE(rs.fog);
  EXPECT_EQ(rs.fog_color, Color(1.0f, 0.5f, 0.0f, 1.0f)) << "the fog of the moment of the dive";
}

TEST_F(UnderWaterTest, WithoutSwimmingOrWhenDisabledNotUnderWater) {
  // The other tests dive without setting this flag, so a fresh shell has it on; here the camera is
  // 2 units below the surface and still not under.
  GraphicsManager::SetIsSwimming(false);
  Dive(0.0f);
  EXPECT_FALSE(UnderWater::IsUnderWater());
  GraphicsManager::SetIsSwimming(true);
  Dive(0.0f);
  ASSERT_TRUE(KeywordOn());
  // No frame follows: disabling must itself clear the keyword and give the fog back.
  under_->set_enabled(false);
  EXPECT_FALSE(KeywordOn());
  EXPECT_FALSE(UnderWater::IsUnderWater());
  EXPECT_FALSE(RenderSettings::Get().fog);
}

TEST_F(UnderWaterTest, ForcedUnderWaterLeavesTheFogAndAnimatesTheCaustics) {
  // The camera stays at y 5, so only this flag can turn the keyword on.
  under_->forceUnderWater = true;
  for (int i = 0; i < 3; ++i) under_->causticTextures.push_back(std::make_shared<Texture2D>("caustic" + std::to_string(i), 4, 4));
  under_->framePerSecond = 8.0f;
  // 1.3 s x 8 frames per second = 10.4, cut to 10, and 10 modulo 3 is 1.
  EXPECT_EQ(under_->CausticIndex(1.3), 1);  // 10 frames, modulo 3
  EXPECT_EQ(under_->CausticIndex(0.0), 0);
  Step();
  EXPECT_TRUE(KeywordOn());
  EXPECT_FALSE(RenderSettings::Get().fog) << "the scene fog is left alone";
  const int now = under_->CausticIndex(world_->time().time());
  EXPECT_EQ(ShaderGlobals::GetTexture(PropertyToID("_CausticTex")).texture,
            under_->causticTextures[static_cast<std::size_t>(now)]);
}

TEST_F(UnderWaterTest, ShaderValuesArePublishedAndFollowEdits) {
  // With no sun assigned a built-in direction is published with w = -1; assigning one below
  // changes w to 0.
  EXPECT_EQ(ShaderGlobals::GetVector(PropertyToID("_SunDir")), Vec4(-0.31f, -0.57f, -0.76f, -1.0f));
  under_->SetCausticScale(16.0f);
  under_->SetCausticColor(Color(0.5f, 0.6f, 0.7f, 1.0f));
  // w carries the inverse scale, 1 / 16 = 0.0625, in place of the colour's alpha, and the setters
  // publish without a frame.
  EXPECT_EQ(ShaderGlobals::GetVector(PropertyToID("_CausticParam")), Vec4(0.5f, 0.6f, 0.7f, 1.0f / 16.0f));
  auto sun = world_->CreateObject("Sun");
  // A quarter turn about x points the sun's forward straight down, hence y near -1.
  sun->transform().set_euler_angles({90, 0, 0});
  under_->SetSun(sun->transform_ptr());
  const Vec4 dir = ShaderGlobals::GetVector(PropertyToID("_SunDir"));
  EXPECT_NEAR(dir.y, -1.0f, 1e-4f);
  EXPECT_EQ(dir.w, 0.0f);
}

}  // namespace

namespace {

TEST_F(UnderWaterTest, APlayingCameraAnimationMarksTheCharacterSwimming) {
  torvo::RegisterAnimationComponents();
  auto o = world_->CreateObject("Dive Camera");
  auto animation = o->AddComponent<Animation>();
  auto clip = std::make_shared<AnimationClip>("Dive");
  ASSERT_TRUE(clip->SetCurve("", "Transform", "localPosition.y", AnimationCurve::Linear(0, 5, 2, -1)));
  // Keeps the clip stopped through the first frame, which the check before Play relies on.
  animation->play_automatically = false;
  animation->AddClip(clip, "Dive");
  o->AddComponent<UnderWaterCameraAnimation>();
  // The flag has to be cleared first, or the check after Play would pass without the component
  // doing anything.
  GraphicsManager::SetIsSwimming(false);
  Step();
  EXPECT_FALSE(GraphicsManager::IsSwimming()) << "not while the animation is stopped";
  ASSERT_TRUE(animation->Play("Dive"));
  Step();
  EXPECT_TRUE(GraphicsManager::IsSwimming());
  animation->Stop();
  Step();
  EXPECT_TRUE(GraphicsManager::IsSwimming()) << "never set back here";
}

}  // namespace
