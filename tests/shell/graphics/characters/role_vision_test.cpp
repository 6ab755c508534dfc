// RoleVision on a character: transparency on and off with the materials given back exactly, fades
// at their rate (and a fade of no time), the swapped effect material that blocks transparency, the
// highlight's strength over time, and the tint of a character placed as a root.
#include <gtest/gtest.h>

#include <cmath>

#include "character_fixture.h"
#include "gles_fixture.h"
#include "graphics/characters/role_vision.h"
#include "test_world.h"

namespace {

using namespace torvo;
using namespace characters_test;
using Vantrel::RoleTransparentRenderer;
using Vantrel::RoleVision;
using Flags = RoleVision::EffectFlags;

const Color kCloth(0.2f, 0.3f, 0.8f, 1.0f), kSkin(0.9f, 0.7f, 0.55f, 1.0f), kSteel(0.8f, 0.8f, 0.85f, 1.0f);

// A hero with two child renderers: a body whose two slots use role shaders, and a sword with an
// ordinary lit shader that the effects must leave alone. The parts exist before RoleVision is
// added, and the tests read results from the renderers' material slots as well as from
// RoleVision's own state.
class RoleVisionTest : public torvo::testing::WorldTest {
 protected:
  RoleVisionTest() {
    FreshCharacterState();
    hero_ = world_->CreateObject("Hero");
    body_ = MeshPart(*world_, "Body", hero_.get(),
                     {MaterialOf("Vantrel/Role/Opaque", kCloth), MaterialOf("Vantrel/Role/Skin", kSkin)});
    sword_ = MeshPart(*world_, "Sword", hero_.get(), {MaterialOf("Torvo/Lit/Diffuse", kSteel)});
    vision_ = hero_->AddComponent<RoleVision>();
    Step();  // the first frame measures no time
  }
  // This body runs before the members and the base fixture's world are destroyed, so the services
  // are released while the hero still exists.
  ~RoleVisionTest() override { ShellServices::Release(); }

  float Alpha(int slot) const { return body_->shared_materials[static_cast<std::size_t>(slot)]->GetColor("_Color").a; }
  std::string ShaderName(int slot) const { return body_->shared_materials[static_cast<std::size_t>(slot)]->shader()->name(); }

  std::shared_ptr<SceneObject> hero_;
  std::shared_ptr<MeshRenderer> body_, sword_;
  std::shared_ptr<RoleVision> vision_;
};

TEST_F(RoleVisionTest, AlphaHalfMakesTheCharacterMaterialsTransparentAndOneGivesThemBackExactly) {
  auto own = body_->materials();  // the instances transparency works on
  // Noted while the body is still opaque, because the same slots show other shaders once the alpha
  // drops; these saved pointers are what the restore is compared with.
  const auto shaders = std::vector{own[0]->shader(), own[1]->shader()};
  const auto sword_material = sword_->shared_materials[0];

  vision_->SetTransparentAlpha(0.5f);
  EXPECT_TRUE(vision_->HasFlag(Flags::Transparent));
  EXPECT_EQ(ShaderName(0), "Hidden/Vantrel/Role/Transparent Opaque");
  EXPECT_EQ(ShaderName(1), "Hidden/Vantrel/Role/Transparent Skin");
  EXPECT_EQ(Alpha(0), 0.5f);
  EXPECT_EQ(Alpha(1), 0.5f);
  EXPECT_NEAR(own[0]->GetColor("_Color").b, kCloth.b, 1e-6f) << "the colour stays, only the alpha changes";
  ASSERT_EQ(vision_->transparentRenderers().size(), 1u) << "the sword is no character renderer";
  EXPECT_EQ(sword_->shared_materials[0], sword_material);
  EXPECT_FALSE(sword_->object()->GetComponent<RoleTransparentRenderer>());

  vision_->SetTransparentAlpha(1.0f);
  EXPECT_FALSE(vision_->HasFlag(Flags::Transparent));
  EXPECT_EQ(body_->shared_materials[0]->shader(), shaders[0]);
  EXPECT_EQ(body_->shared_materials[1]->shader(), shaders[1]);
  EXPECT_EQ(body_->shared_materials[0]->GetColor("_Color"), kCloth);
  EXPECT_EQ(body_->shared_materials[1]->GetColor("_Color"), kSkin);
  auto companion = body_->object()->GetComponent<RoleTransparentRenderer>();
  ASSERT_TRUE(companion) << "companions stay; only their enabled state changes";
  EXPECT_FALSE(companion->enabled());

  // Again: the same companion is enabled, and a colour goes to every character material.
  vision_->SetTransparentColor(Color(1.0f, 0.0f, 0.0f, 0.25f));
  // The companion was fetched before this second round, so seeing it enabled proves reuse rather
  // than a new component. SetTransparentColor also replaces red, green and blue, which
  // SetTransparentAlpha kept.
  EXPECT_TRUE(companion->enabled());
  EXPECT_EQ(body_->shared_materials[1]->GetColor("_Color"), Color(1.0f, 0.0f, 0.0f, 0.25f));
  EXPECT_EQ(vision_->transparentColor().a, 0.25f);
  // Above 1 the mode stays as it is.
  vision_->SetTransparentAlpha(1.5f);
  EXPECT_TRUE(vision_->HasFlag(Flags::Transparent));
}

TEST_F(RoleVisionTest, FadesRunAtTheirRateAndOneOfNoTimeEndsAtOnce) {
  // From the current alpha 1 to 0.3 in two seconds: -0.35 per second.
  vision_->StartTransparentFade(-1.0f, 0.3f, 2.0f);
  EXPECT_TRUE(vision_->IsFading());
  Step(30, 1.0 / 30.0);
  EXPECT_NEAR(vision_->transparentColor().a, 0.65f, 1e-4f);
  EXPECT_TRUE(vision_->HasFlag(Flags::Transparent)) << "a fade below 1 switches transparency on";
  EXPECT_NEAR(Alpha(0), 0.65f, 1e-4f);
  ASSERT_TRUE(StepUntil([&] { return !vision_->IsFading(); }, 40, 1.0 / 30.0));
  // It stops in the first frame past two seconds; that last step may go a little below 0.3.
  EXPECT_GT(world_->time().time(), 2.0);
  // Sixty steps of 1/30 s may add up to slightly less or more than 2, so the end falls in frame 60
  // or 61; two frames of room cover both.
  EXPECT_LT(world_->time().time(), 2.0 + 2.0 / 30.0);
  const float end = vision_->transparentColor().a;
  // One frame changes the alpha by 0.35 / 30, about 0.0117, and the last step may pass the target
  // by no more than that.
  EXPECT_NEAR(end, 0.3f, 0.35f / 30.0f + 1e-4f);
  Step(5, 1.0 / 30.0);
  EXPECT_EQ(vision_->transparentColor().a, end);

  // Back up from a given start: reaching 1 switches transparency off again.
  vision_->StartTransparentFade(0.5f, 1.0f, 0.5f);
  EXPECT_EQ(Alpha(0), 0.5f);
  ASSERT_TRUE(StepUntil([&] { return !vision_->IsFading(); }, 40, 1.0 / 30.0));
  // The rate here is 1 per second, so an unchecked last step could end near 1.03. The exact 1
  // matters: as shown above, a value over 1 leaves the transparent mode as it is.
  EXPECT_EQ(vision_->transparentColor().a, 1.0f);
  EXPECT_FALSE(vision_->HasFlag(Flags::Transparent));
  EXPECT_EQ(body_->shared_materials[0]->GetColor("_Color"), kCloth);

  // No time to fade in (0, negative, not a number): the end alpha at once, never NaN.
  for (float time : {0.0f, -1.0f, std::nanf("")}) {
    SCOPED_TRACE(time);
    // A rate worked out here would be -0.6 divided by the time: infinite for 0, and infinity times
    // a frame of no length is NaN. So the call itself must set the end alpha, and the step after
    // it shows that no leftover rate moves it.
    vision_->StartTransparentFade(1.0f, 0.4f, time);
    EXPECT_FALSE(vision_->IsFading());
    EXPECT_EQ(vision_->transparentColor().a, 0.4f);
    Step();
    EXPECT_EQ(Alpha(0), 0.4f);
    vision_->SetTransparentAlpha(1.0f);
  }
}

TEST_F(RoleVisionTest, ASwappedMaterialBlocksTransparencyUntilItIsReverted) {
  auto effect = MaterialOf("Torvo/Unlit/Color", Color::White());
  auto own = body_->materials();
  // Just one slot gets a cut-off, which tells a transfer per slot from one value given to both
  // copies.
  own[1]->SetFloat("_Cutoff", 0.3f);
  vision_->SetMaterial(effect);
  EXPECT_TRUE(vision_->HasFlag(Flags::MaterialChanged));
  ASSERT_EQ(body_->shared_materials.size(), 2u);
  for (int slot : {0, 1}) {
    const auto& shown = body_->shared_materials[static_cast<std::size_t>(slot)];
    EXPECT_NE(shown, effect) << "a copy of it, one per slot";
    EXPECT_EQ(shown->shader(), effect->shader());
  }
  EXPECT_FLOAT_EQ(body_->shared_materials[1]->GetFloat("_Cutoff"), 0.3f);
  EXPECT_FLOAT_EQ(body_->shared_materials[0]->GetFloat("_Cutoff"), 0.0f) << "no cut-off on the old material: 0";
  EXPECT_EQ(sword_->shared_materials[0]->shader()->name(), "Torvo/Lit/Diffuse");

  vision_->SetTransparentAlpha(0.5f);
  EXPECT_TRUE(log_.Contains("[RoleVision.EnableBlocked] can not enable transparent, flag: MaterialChanged"));
  EXPECT_FALSE(vision_->HasFlag(Flags::Transparent));

  vision_->RevertMaterial();
  // This compares pointers: the very instances from before the swap return, so changes made on
  // them, such as the cut-off of 0.3, come back too.
  EXPECT_EQ(body_->shared_materials, own);
  vision_->SetTransparentAlpha(0.5f);
  EXPECT_TRUE(vision_->HasFlag(Flags::Transparent));

  // Transparency is on at this point. The null material is logged and sets no flag, so Transparent
  // is the flag that DisableAllEffects has to clear below, along with the swapped shaders.
  vision_->SetMaterial(nullptr);
  EXPECT_TRUE(log_.Contains("[RoleVision.SetMaterial] material is null! no any effect!"));
  EXPECT_FALSE(vision_->HasFlag(Flags::MaterialChanged));
  vision_->DisableAllEffects();
  EXPECT_EQ(vision_->effectFlags(), Flags::None);
  EXPECT_EQ(body_->shared_materials[0]->shader()->name(), "Vantrel/Role/Opaque");
}

TEST_F(RoleVisionTest, AHighlightHoldsThenFallsToNothingAndASecondCallOnlyRestartsIt) {
  vision_->ApplyHighLight(1.0f);
  auto own = body_->materials();
  EXPECT_TRUE(own[0]->IsKeywordEnabled("USE_HIGHLIGHT"));
  EXPECT_TRUE(own[1]->IsKeywordEnabled("USE_HIGHLIGHT"));
  EXPECT_FALSE(sword_->shared_materials[0]->IsKeywordEnabled("USE_HIGHLIGHT"));
  ASSERT_EQ(vision_->highLightMaterialCount(), 2u);
  struct Sample {
    int frames;  // of 0.1 s since the start
    float strength;
  };
  int done = 0;
  // The strength holds at 1.2 for 0.4 s, then falls by 2 per second to reach 0 at 1 s: at 0.5 s it
  // is 1.2 - 2 * 0.1 = 1.0, at 0.8 s it is 0.4. The frame counts are totals, so each round steps
  // just the difference.
  for (Sample s : {Sample{1, 1.2f}, Sample{4, 1.2f}, Sample{5, 1.0f}, Sample{8, 0.4f}, Sample{9, 0.2f}}) {
    Step(s.frames - done, 0.1);
    done = s.frames;
    EXPECT_NEAR(own[0]->GetFloat("_HighLightStrength"), s.strength, 1e-4f) << s.frames;
  }
  Step(1, 0.1);
  EXPECT_FALSE(own[0]->IsKeywordEnabled("USE_HIGHLIGHT")) << "gone at one second";
  EXPECT_EQ(vision_->highLightMaterialCount(), 0u);

  vision_->ApplyHighLight(1.0f);
  Step(8, 0.1);
  // Eight frames in, the strength is down to 0.4. Without a restart the next frame would show 0.2;
  // with it, that frame is 0.1 s into the highlight again and shows 1.2. The count stays 2 because
  // the materials are not listed a second time.
  vision_->ApplyHighLight(1.0f);  // only the timer
  EXPECT_EQ(vision_->highLightMaterialCount(), 2u);
  Step(1, 0.1);
  EXPECT_NEAR(own[0]->GetFloat("_HighLightStrength"), 1.2f, 1e-4f);
  vision_->set_enabled(false);
  EXPECT_FALSE(own[0]->IsKeywordEnabled("USE_HIGHLIGHT")) << "disabling ends it";
}

TEST_F(RoleVisionTest, AnEmptySlotMakesARendererNoCharacterRendererAndIsLogged) {
  // One missing material disqualifies the whole renderer, although its first two slots still hold
  // role materials, so transparency finds nothing to work on.
  body_->shared_materials.push_back(nullptr);
  EXPECT_FALSE(RoleVision::IsRoleRenderer(*body_));
  EXPECT_TRUE(log_.Contains("Body: material is null! (index:2)"));
  vision_->SetTransparentAlpha(0.5f);
  EXPECT_TRUE(vision_->transparentRenderers().empty());
  EXPECT_FALSE(RoleVision::IsRoleMaterial(nullptr));
}

// The tint goes to the body renderers among the character's siblings, or below the character when
// it is a root (which has no parent to start from).
TEST_F(RoleVisionTest, TheTintReachesTheBodyPartsOfARootCharacterAndOfOneInAGroup) {
  const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  // The parts share one kind of skin material, so the name is what tells a body part from the
  // cape. They are created after RoleVision is added and no frame runs before SetTintColor, so
  // they have to be found during that call.
  auto body_part = [&](const std::string& name, SceneObject* parent) {
    auto o = world_->CreateObject(name, parent);
    auto r = o->AddComponent<SkinnedMeshRenderer>();
    r->shared_mesh = Mesh::Cube();
    r->shared_materials = {MaterialOf("Vantrel/Role/Skin", kSkin)};
    return r;
  };
  auto root = world_->CreateObject("Rider");
  auto root_vision = root->AddComponent<RoleVision>();
  auto root_body = body_part("M-Body-Rider", root.get());
  auto other = body_part("Cape", root.get());
  root_vision->SetTintColor(red, green, blue);
  auto tinted = root_body->materials()[0];
  EXPECT_TRUE(tinted->IsKeywordEnabled("USE_TINTCOLOR"));
  EXPECT_EQ(tinted->GetColor("_TintColor0"), red);
  EXPECT_EQ(tinted->GetColor("_TintColor2"), blue);
  EXPECT_FALSE(other->materials()[0]->IsKeywordEnabled("USE_TINTCOLOR")) << "not a body part";

  auto group = world_->CreateObject("Party");
  auto member = world_->CreateObject("Member", group.get());
  auto member_vision = member->AddComponent<RoleVision>();
  auto sibling_body = body_part("F-Body", group.get());
  member_vision->SetTintColor(red, red, red);
  EXPECT_TRUE(sibling_body->materials()[0]->IsKeywordEnabled("USE_TINTCOLOR"));
  // White in all three places counts as no tint: the keyword goes off instead of staying on with a
  // white tint.
  member_vision->SetTintColor(Color::White(), Color::White(), Color::White());
  EXPECT_FALSE(sibling_body->materials()[0]->IsKeywordEnabled("USE_TINTCOLOR"));
}

// On the GPU: a half-transparent character shows the background through it, and alpha 1 gives the
// very same picture as before.
class RoleVisionGlesTest : public OnGles<Bare> {};

TEST_F(RoleVisionGlesTest, HalfAlphaShowsTheBackgroundAndAlphaOneRestoresThePicture) {
  auto cam = BlueCamera();
  cam->object()->set_tag("MainCamera");
  auto hero = world_->CreateObject("Hero");
  hero->transform().set_local_scale({2, 2, 2});
  MeshPart(*world_, "Body", hero.get(), {MaterialOf("Vantrel/Role/Opaque", Color(1.0f, 0.2f, 0.1f, 1.0f))});
  auto vision = hero->AddComponent<RoleVision>();
  Step();
  auto before = Read();
  ASSERT_TRUE(before);
  const Color opaque = Pixel(*before, 32, 24);
  EXPECT_LT(opaque.b, 0.05f) << "the character covers the middle";

  vision->SetTransparentAlpha(0.5f);
  Step();
  auto half = Read();
  ASSERT_TRUE(half);
  const Color through = Pixel(*half, 32, 24);
  // Blending takes half of each side: 0.5 * 1 from the background plus at most 0.5 * 0.05 from the
  // character, which stays within the tolerance of 0.03.
  EXPECT_NEAR(through.b, 0.5f, 0.03f) << "half the blue background";
  EXPECT_NEAR(through.r, opaque.r * 0.5f, 0.03f);

  vision->SetTransparentAlpha(1.0f);
  Step();
  auto after = Read();
  ASSERT_TRUE(after);
  // Nothing moves between the two pictures, so they are compared pixel for pixel without
  // tolerance; any transparent state left on the material could show here.
  EXPECT_EQ(after->pixels(), before->pixels());
}

}  // namespace
