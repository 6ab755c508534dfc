// The small effect components, driven frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include "graphics/effects/change_material_color.h"
#include "graphics/effects/curve_modifiers.h"
#include "graphics/effects/effect_delay.h"
#include "graphics/effects/smooth_motion.h"
#include "graphics/effects/texture_sheet_animation.h"
#include "test_world.h"
#include "torvo/core/transform.h"
#include "torvo/render/render.h"

namespace {

using torvo::AnimationCurve;
using torvo::Color;
using torvo::CurveWrapMode;
using torvo::Material;
using torvo::Vec3;
using torvo::Vec4;

// Drives the effect components one at a time on a clock the tests advance by hand, so each
// expected value can be worked out from the number of frames. A test builds an object, sets the
// component's fields or curves, steps the world and reads the transform, the active flags or the
// materials. Several tests also cover objects without a renderer or materials, and check that
// shared materials keep their values while the renderer's instances change.
class EffectsTest : public torvo::testing::WorldTest {
 protected:
  EffectsTest() { Step(); }  // the world's first frame has no time; later ones 1/30 s unless told

  // The queue decides how TransformModifier treats the material: with 3000 its _Color is faded,
  // with the default of -1 it is not.
  static std::shared_ptr<Material> ColorMaterial(const std::string& name, Color c, int queue = -1) {
    auto m = std::make_shared<Material>(torvo::Shader::Find("Torvo/Unlit/Color"), name);
    m->SetColor("_Color", c);
    m->set_render_queue(queue);
    return m;
  }
  /// An object with a mesh renderer drawing `materials`.
  std::shared_ptr<torvo::SceneObject> Drawn(const std::string& name, std::vector<std::shared_ptr<Material>> materials) {
    auto o = world_->CreateObject(name);
    o->AddComponent<torvo::MeshFilter>()->mesh = torvo::Mesh::Quad();
    o->AddComponent<torvo::MeshRenderer>()->shared_materials = std::move(materials);
    return o;
  }
};

// --- EffectDelay ----------------------------------------------------------------------------------

TEST_F(EffectsTest, EffectDelayShowsEachObjectAfterItsDelayAndHidesAllOnEveryEnable) {
  auto root = world_->CreateObject("Skill");
  auto a = world_->CreateObject("A", root.get()), b = world_->CreateObject("B", root.get());
  auto c = world_->CreateObject("C", root.get());  // no delay of its own: shown at once
  // Built by hand and disabled before it is attached, so that both lists are filled when it is
  // first enabled; enabling is the moment the listed objects are hidden. AddComponent would leave
  // no room to fill them first.
  auto delay = std::make_shared<EffectDelay>();
  delay->Objects = {a, b, c};
  delay->DelayTime = {0.0f, 0.5f};
  delay->set_enabled(false);
  root->Attach(delay);
  delay->set_enabled(true);
  EXPECT_FALSE(a->active_self());
  EXPECT_FALSE(b->active_self());
  EXPECT_FALSE(c->active_self());
  Step();
  EXPECT_TRUE(a->active_self());
  EXPECT_FALSE(b->active_self());
  EXPECT_TRUE(c->active_self());
  Step(13);  // 14/30 s
  EXPECT_FALSE(b->active_self());
  // The checks sit at 14 and 16 frames, on either side of 0.5 s, because frame 15 would depend on
  // how the time sums round.
  Step(2);  // 16/30 s
  EXPECT_TRUE(b->active_self());

  delay->set_enabled(false);
  delay->set_enabled(true);
  EXPECT_FALSE(a->active_self());
  EXPECT_FALSE(b->active_self());
  EXPECT_FALSE(c->active_self());

  // A longer list from a script gets flags too; the new object is hidden on the next enable.
  auto d = world_->CreateObject("D", root.get());
  // D is added while the component is enabled and has no entry in DelayTime, so after the next
  // enable hides it, one frame is enough to show it.
  delay->Objects.push_back(d);
  Step();
  delay->set_enabled(false);
  delay->set_enabled(true);
  EXPECT_FALSE(d->active_self());
  Step();
  EXPECT_TRUE(d->active_self());
}

// --- TextureSheetAnimation ------------------------------------------------------------------------

TEST_F(EffectsTest, TextureSheetAnimationSetsTheTileOfTheScenesTime) {
  struct Case {
    int x, y;
    float fps;
    Vec4 want;
  };
  // The expected vector is the tile's scale, 1/x and 1/y, followed by its offset, column/x and
  // row/y. At 0.7 s and 8 frames per second, 5.6 gives frame 5; in a 4 by 2 sheet that is column
  // 1, row 1, so the offset is 0.25, 0.5. The last case counts 0 rows as 1: frame 5 wraps to 2 in
  // three tiles, giving 2/3.
  const std::vector<Case> cases = {
      {4, 2, 8.0f, {0.25f, 0.5f, 0.25f, 0.5f}},   // 0.7 s: frame 5, column 1, row 1
      {4, 2, 16.0f, {0.25f, 0.5f, 0.75f, 0.0f}},  // frame 11 wraps to 3
      {0, 0, 8.0f, {1.0f, 1.0f, 0.0f, 0.0f}},     // no tiles: the whole texture
      {3, 0, 8.0f, {1.0f / 3.0f, 1.0f, 2.0f / 3.0f, 0.0f}},
  };
  std::vector<std::shared_ptr<Material>> materials;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto o = Drawn("Sheet" + std::to_string(i), {ColorMaterial("a", Color::White()), ColorMaterial("b", Color::White())});
    auto sheet = o->AddComponent<TextureSheetAnimation>();
    sheet->tileX = cases[i].x;
    sheet->tileY = cases[i].y;
    sheet->framesPerSecond = cases[i].fps;
  }
  // Without a renderer there are no materials to collect; the component must still get through the
  // frames.
  auto bare = world_->CreateObject("NoRenderer")->AddComponent<TextureSheetAnimation>();
  Step(7, 0.1);  // 0.7 s since the scene was loaded
  ASSERT_NEAR(world_->time().time_since_level_load(), 0.7, 1e-9);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto sheet = world_->FindObject("Sheet" + std::to_string(i))->GetComponent<TextureSheetAnimation>();
    ASSERT_EQ(sheet->materials.size(), 2u);
    for (const auto& m : sheet->materials) {
      const Vec4 st = m->GetVector("_MainTex_ST");
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(st[k], cases[i].want[k], 1e-6f) << k;
    }
  }
  EXPECT_TRUE(bare->materials.empty());
}

// --- SmoothYMove, SmoothYRotate -------------------------------------------------------------------

TEST_F(EffectsTest, SmoothMotionFollowsItsCurveAtItsTimeScale) {
  auto o = world_->CreateObject("Bob");
  o->transform().set_local_position({1, 2, 3});
  o->transform().set_local_euler_angles({10, 20, 30});
  auto move = o->AddComponent<SmoothYMove>();
  move->Curve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 4.0f);
  move->ScaleTime = 2.0f;
  auto turn = o->AddComponent<SmoothYRotate>();
  turn->Curve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.25f);
  Step(3, 0.1);
  // Three frames of 0.1 s at a time scale of 2 give 0.6. The curve's value there, 2.4, is added to
  // the start height of 2, so y becomes 4.4 while x and z stay.
  EXPECT_NEAR(move->_time, 0.6f, 1e-5f);
  const Vec3 p = o->transform().local_position();
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f + 4.0f * 0.6f, 1e-4f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  EXPECT_NEAR(turn->baseRoatateY, 20.0f, 1e-3f);
  const Vec3 e = o->transform().local_euler_angles();
  EXPECT_NEAR(e.x, 10.0f, 1e-2f);
  // The curve counts in whole turns: at 0.3 s it gives 0.075, which is 27 degrees on top of the 20
  // the object started with.
  EXPECT_NEAR(e.y, 20.0f + 0.3f * 0.25f * 360.0f, 1e-2f);
  EXPECT_NEAR(e.z, 30.0f, 1e-2f);
}

// --- ChangeMaterialColor --------------------------------------------------------------------------

TEST_F(EffectsTest, ChangeMaterialColorStartsFromTheFirstMaterialAndPushesToAll) {
  auto shared = ColorMaterial("shared", Color(0.2f, 0.4f, 0.6f, 1.0f));
  auto o = Drawn("Glow", {shared, ColorMaterial("second", Color::Black())});
  auto change = o->AddComponent<Vantrel::ChangeMaterialColor>();
  // Read before any frame has run, so the colour is taken while the component is being added. The
  // second material is black, which shows that the first one is used.
  EXPECT_EQ(change->_color, Color(0.2f, 0.4f, 0.6f, 1.0f));
  ASSERT_EQ(change->_materials.size(), 2u);
  change->_color = Color::Red();  // as an animation of the field would
  Step();
  for (const auto& m : change->_materials) EXPECT_EQ(m->GetColor("_Color"), Color::Red());
  EXPECT_EQ(shared->GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 1.0f));  // instances, not the asset

  // Without materials there is no first colour to read: the field keeps its value.
  auto empty = Drawn("Empty", {})->AddComponent<Vantrel::ChangeMaterialColor>();
  EXPECT_EQ(empty->_color, Color::White());
  EXPECT_TRUE(empty->_materials.empty());
  Step();
  auto none = world_->CreateObject("NoRenderer")->AddComponent<Vantrel::ChangeMaterialColor>();
  Step();
  EXPECT_TRUE(none->_materials.empty());
}

// --- the curve modifiers --------------------------------------------------------------------------

TEST(IsCurveLoopTest, LoopsOnlyWhenThePostWrapRepeatsAndClampsTheRest) {
  struct Case {
    CurveWrapMode pre, post;
    bool loops;
    CurveWrapMode pre_after, post_after;
  };
  using M = CurveWrapMode;
  for (const Case& c : {Case{M::kLoop, M::kLoop, true, M::kLoop, M::kLoop},
                        Case{M::kClamp, M::kPingPong, true, M::kClamp, M::kPingPong},
                        Case{M::kPingPong, M::kClamp, false, M::kPingPong, M::kClamp},
                        Case{M::kClamp, M::kClamp, false, M::kClamp, M::kClamp}}) {
    // The post mode alone decides: clamp before with ping-pong after loops, the reverse does not.
    // In all four rows the modes after the call equal those before it.
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
    curve.pre_wrap_mode = c.pre;
    curve.post_wrap_mode = c.post;
    EXPECT_EQ(Vantrel::IsCurveLoop(curve), c.loops);
    EXPECT_EQ(curve.pre_wrap_mode, c.pre_after);
    EXPECT_EQ(curve.post_wrap_mode, c.post_after);
  }
}

TEST_F(EffectsTest, ScaleModifierStopsBeforeItsLifeEndsUnlessACurveLoops) {
  auto once = world_->CreateObject("Once");
  once->transform().set_local_scale({2, 2, 2});
  auto s = once->AddComponent<Vantrel::ScaleModifier>();
  s->scaleX = AnimationCurve::Linear(0, 1, 1, 3);
  auto looped = world_->CreateObject("Looped")->AddComponent<Vantrel::ScaleModifier>();
  looped->scaleY = AnimationCurve::Linear(0, 1, 1, 2);
  looped->scaleY.post_wrap_mode = CurveWrapMode::kLoop;
  // With a life this short the modifier does not even evaluate at time 0; otherwise the constant
  // curve would set the z scale to 5.
  auto inert = world_->CreateObject("Inert")->AddComponent<Vantrel::ScaleModifier>();
  inert->life = 0.005f;
  inert->scaleZ = AnimationCurve::Constant(0, 1, 5);

  Step(4, 0.3);  // evaluated at 0, 0.3, 0.6, 0.9 of its life
  EXPECT_FALSE(s->isLoop);
  // The curve at 0.9 gives 1 + 2 * 0.9 = 2.8, which multiplies the start scale of 2 instead of
  // replacing it.
  EXPECT_NEAR(once->transform().local_scale().x, 2.0f * 2.8f, 1e-4f);
  Step(3, 0.3);  // past its life: no snap to the curve's end (x 3)
  EXPECT_NEAR(once->transform().local_scale().x, 2.0f * 2.8f, 1e-4f);
  EXPECT_NEAR(once->transform().local_scale().y, 2.0f, 1e-6f);

  EXPECT_TRUE(looped->isLoop);
  // Life 1.8 when last evaluated (seven frames from 0): 0.8 into the second pass.
  EXPECT_NEAR(looped->transform().local_scale().y, 1.8f, 1e-3f);
  EXPECT_EQ(inert->transform().local_scale(), Vec3(1, 1, 1));
}

TEST_F(EffectsTest, TransformModifierReachesItsEndPoseOnceThenStops) {
  auto o = world_->CreateObject("Slash");
  o->transform().set_local_position({1, 0, 0});
  auto t = o->AddComponent<Vantrel::TransformModifier>();
  t->positionY = AnimationCurve::Linear(0, 0, 1, 10);
  t->rotationY = AnimationCurve::Linear(0, 0, 1, 0.25f);
  Step();  // starts and evaluates at 0
  // A frame evaluates at the current life and then advances it, so this value is used as it
  // stands: 0.98 gives y 9.8. The 0.04 s added afterwards makes 1.02, past the life of 1, and the
  // next frame sets the end pose, unlike ScaleModifier, which stops short of it.
  t->currentLife = 0.98f;  // the next frame is the one at 0.98 s
  Step(1, 0.04);
  EXPECT_NEAR(o->transform().local_position().y, 9.8f, 1e-4f);
  Step(1, 0.04);  // 1.02 s: exactly the end
  EXPECT_NEAR(o->transform().local_position().y, 10.0f, 1e-5f);
  EXPECT_NEAR(o->transform().local_euler_angles().y, 90.0f, 1e-3f);
  o->transform().set_local_position({0, 0, 0});  // nothing moves it any more
  Step(5);
  EXPECT_EQ(o->transform().local_position(), Vec3(0, 0, 0));

  // Re-enabling starts its life again.
  t->set_enabled(false);
  // The start position was remembered from the first start: the curve's 0 is added to (1, 0, 0),
  // not to the origin the object was moved to by hand.
  t->set_enabled(true);
  Step();
  EXPECT_EQ(o->transform().local_position(), Vec3(1, 0, 0));  // the start position again
}

TEST_F(EffectsTest, TransformModifierFadesTheColourEachMaterialOffers) {
  // Three slots, three outcomes: a transparent material fades through _Color, an opaque one is
  // skipped and marked -1, and one with a _RimColor fades through that although it is not
  // transparent. The ids keep the order of the materials, so the -1 has to hold its place.
  auto transparent = ColorMaterial("transparent", Color(1, 0, 0, 1), 3000);
  auto opaque = ColorMaterial("opaque", Color(0, 1, 0, 1));  // has _Color, but is not transparent
  auto rim = ColorMaterial("rim", Color(0, 0, 1, 1));
  rim->SetColor("_RimColor", Color(1, 1, 0, 1));
  auto o = Drawn("Fade", {transparent, opaque, rim});
  auto t = o->AddComponent<Vantrel::TransformModifier>();
  t->alpha = AnimationCurve::Linear(0, 1, 1, 0);
  Step();
  EXPECT_TRUE(t->bUpdateAlpha);
  const int color = torvo::PropertyToID("_Color"), rim_id = torvo::PropertyToID("_RimColor");
  EXPECT_EQ(t->colorPropertyIDs, (std::vector<int>{color, -1, rim_id}));
  // The alpha curve falls from 1 to 0, so at 0.25 it gives 0.75; red, green and blue must stay as
  // they were.
  t->currentLife = 0.25f;
  Step();
  auto r = o->GetComponent<torvo::MeshRenderer>();
  const auto mats = r->materials();
  EXPECT_EQ(mats[0]->GetColor("_Color"), Color(1, 0, 0, 0.75f));
  EXPECT_EQ(mats[1]->GetColor("_Color"), Color(0, 1, 0, 1));
  EXPECT_EQ(mats[2]->GetColor("_RimColor"), Color(1, 1, 0, 0.75f));
  EXPECT_EQ(transparent->GetColor("_Color").a, 1.0f);  // the shared asset is untouched

  // An alpha curve that stays at 1 touches no material.
  auto still = Drawn("Still", {ColorMaterial("t", Color::White(), 3000)})->AddComponent<Vantrel::TransformModifier>();
  Step();
  // This material is transparent and could be faded, so the missing ids come from the flat default
  // curve and not from the material.
  EXPECT_FALSE(still->bUpdateAlpha);
  EXPECT_TRUE(still->colorPropertyIDs.empty());
}

}  // namespace
