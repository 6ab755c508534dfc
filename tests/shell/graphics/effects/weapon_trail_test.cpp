// Weapon trails on a small animated figure: an arm that turns about Y, a blade on it, and the
// trails' ribbons built from the re-sampled animation.
#include <gtest/gtest.h>

#include "graphics/effects/procedural_simple.h"
#include "graphics/effects/procedural_simple_new.h"
#include "graphics/effects/weapon_trail_controller.h"
#include "test_world.h"
#include "torvo/assets/component_registry.h"
#include "torvo/render/render.h"

namespace {

using torvo::AnimationCurve;
using torvo::Vec3;
using Vantrel::WeaponTrail::ProceduralSimple;
using Vantrel::WeaponTrail::ProceduralSimpleNew;

// Counts the poses written: a clip curve drives its field, so every sample of the animation
// sets it once.
class PoseCounter final : public torvo::Component {
 public:
  const char* type_name() const override { return "PoseCounter"; }
  float value() const { return value_; }
  void set_value(float v) {
    value_ = v;
    ++writes;
  }
  int writes = 0;

 private:
  float value_ = 0.0f;
};

class TrailTest : public torvo::testing::WorldTest {
 protected:
  TrailTest() {
    torvo::ComponentRegistry::Register<PoseCounter>("PoseCounter").Property("value", &PoseCounter::value, &PoseCounter::set_value);
    figure = world_->CreateObject("Figure");
    arm = world_->CreateObject("Arm", figure.get());
    inner = world_->CreateObject("Inner", arm.get());
    inner->transform().set_local_position({0, 0, 0.5f});
    outer = world_->CreateObject("Outer", arm.get());
    outer->transform().set_local_position({0, 0, 1.5f});
    counter = figure->AddComponent<PoseCounter>();
    clip = std::make_shared<torvo::AnimationClip>("Swing");
    clip->SetCurve("Arm", "Transform", "localEulerAngles.y", AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 180.0f));
    clip->SetCurve("", "PoseCounter", "value", AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f));
    clip->wrap_mode = torvo::AnimationWrapMode::kLoop;
    animation = figure->AddComponent<torvo::Animation>();
    animation->play_automatically = false;
    animation->AddClip(clip, "Swing");
    Step();  // the world's first frame, which has no time
  }

  /// A trail object below the figure with a renderer whose material has "_Color" and
  /// "_Brightness".
  std::shared_ptr<ProceduralSimpleNew> NewTrail(float time = 1.0f) {
    auto o = world_->CreateObject("Trail", figure.get());
    o->AddComponent<torvo::MeshFilter>();
    auto r = o->AddComponent<torvo::MeshRenderer>();
    auto m = std::make_shared<torvo::Material>(torvo::Shader::Find("Torvo/Unlit/Color"), "trail");
    m->SetColor("_Color", torvo::Color(1, 0.5f, 0.2f, 0.8f));
    m->SetFloat("_Brightness", 4.0f);
    r->set_shared_material(m);
    auto t = std::make_shared<ProceduralSimpleNew>();
    t->_time = time;
    t->_innerPoint = inner->transform_ptr();
    t->_outerPoint = outer->transform_ptr();
    o->Attach(t);
    return t;
  }
  /// The outer point's world position with the clip posed at `time`.
  Vec3 OuterAt(float time) {
    clip->SampleAnimation(*figure, time);
    return outer->transform().position();
  }

  std::shared_ptr<torvo::SceneObject> figure, arm, inner, outer;
  std::shared_ptr<PoseCounter> counter;
  std::shared_ptr<torvo::AnimationClip> clip;
  std::shared_ptr<torvo::Animation> animation;
};

TEST_F(TrailTest, CreationSizesTheRibbonFromItsTime) {
  struct Case {
    float time;
    int columns;  // 0: refused
  };
  for (const Case& c : {Case{1.0f, 333}, Case{0.01f, 3}, Case{0.004f, 2}, Case{0.0f, 0}, Case{-1.0f, 0}}) {
    SCOPED_TRACE(c.time);
    log_.Clear();
    auto t = NewTrail(c.time);
    if (c.columns == 0) {
      EXPECT_FALSE(t->enabled());
      EXPECT_TRUE(log_.Contains("[ProceduralSimple.Awake] time MUST be bigger than 0!"));
      EXPECT_FALSE(t->mesh());
      continue;
    }
    const auto& mesh = t->mesh();
    ASSERT_TRUE(mesh);
    const auto n = static_cast<std::size_t>(c.columns);
    ASSERT_EQ(mesh->positions.size(), 2 * n);
    EXPECT_EQ(mesh->triangles().size(), 6 * (n - 1));
    EXPECT_EQ(mesh->uv0[2 * (n - 1) + 1], torvo::Vec2(1, 1));
    EXPECT_EQ(mesh->uv0[1], torvo::Vec2(0, 1));
    // Column 0's first quad: its two rows, then the next column's.
    EXPECT_EQ(std::vector<std::uint32_t>(mesh->triangles().begin(), mesh->triangles().begin() + 6),
              (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(t->object()->GetComponent<torvo::MeshFilter>()->mesh, mesh);
  }
  log_.Clear();
  auto o = world_->CreateObject("Pointless", figure.get());
  o->AddComponent<torvo::MeshRenderer>();
  auto t = o->AddComponent<ProceduralSimpleNew>();
  EXPECT_FALSE(t->enabled());
  EXPECT_TRUE(log_.Contains("must specify all shape points!"));
}

TEST_F(TrailTest, AFrameIsResampledInStepsAndTwoSectionsStretchOverEveryColumn) {
  auto t = NewTrail();
  t->SetHostInfo(figure->transform_ptr(), animation);
  animation->Play("Swing");
  t->StartTrail();
  Step();  // the state is new: the reference, no samples
  EXPECT_TRUE(t->sections().empty());
  const float t0 = animation->GetState("Swing")->time();
  Step(1, 0.005);  // two steps: t0 + 0.003 and t0 + 0.006
  ASSERT_EQ(t->sections().size(), 2u);
  const Vec3 newest = t->sections()[0].points[0], older = t->sections()[1].points[0];
  EXPECT_NEAR(glm::distance(newest, OuterAt(t0 + 0.006f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(older, OuterAt(t0 + 0.003f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(t->sections()[0].points[1], inner->transform().position()), 0.0f, 1.0f);
  const Vec3 dir = t->sections()[0].moveDir;
  EXPECT_NEAR(glm::length(dir), 1.0f, 1e-5f);
  // The state's time is the animation's own again after sampling.
  EXPECT_NEAR(animation->GetState("Swing")->time(), t0 + 0.005f, 1e-6f);

  // Column i lies i / 333 of the way from the newest section to the older one (the trail
  // object sits at the figure's origin, so its space is the world's).
  const auto& v = t->mesh()->positions;
  for (int i : {0, 1, 166, 332}) {
    SCOPED_TRACE(i);
    const Vec3 want = newest + (older - newest) * (static_cast<float>(i) / 333.0f);
    EXPECT_NEAR(glm::distance(v[static_cast<std::size_t>(2 * i)], want), 0.0f, 1e-5f);
  }

  // A frame of 1/30 s: 12 steps, the last up to 0.003 s beyond the frame's time.
  Step();
  EXPECT_EQ(t->sections().size(), 14u);
}

TEST_F(TrailTest, ALoopRestartAddsNoSamplesAndALongJumpSamplesOnlyTheTrailsLength) {
  auto t = NewTrail();
  t->SetHostInfo(figure->transform_ptr(), animation);
  animation->Play("Swing");
  t->StartTrail();
  Step(3);
  const std::size_t before = t->sections().size();
  ASSERT_GT(before, 0u);
  auto state = animation->GetState("Swing");
  state->set_time(0.01f);  // the loop starts again
  Step();
  EXPECT_EQ(t->sections().size(), before);
  Step();
  EXPECT_EQ(t->sections().size(), before + 12);  // from the new reference on

  // Five seconds of animation in one frame: the last second is sampled, not all five.
  const int writes = counter->writes;
  state->set_time(state->time() + 5.0f - 1.0f / 30.0f);
  Step();
  EXPECT_LE(counter->writes - writes, 1 + 334 + 1);  // the frame's pose, the steps, the last
  EXPECT_GE(counter->writes - writes, 333);
  EXPECT_EQ(t->sections().size(), 333u);
}

TEST_F(TrailTest, EndTrailFadesForAQuarterSecondThenAStartDrawsAgain) {
  auto t = NewTrail();
  t->SetHostInfo(figure->transform_ptr(), animation);
  animation->Play("Swing");
  t->StartTrail();
  Step(5);
  auto renderer = t->object()->GetComponent<torvo::MeshRenderer>();
  auto material = renderer->material();
  const Vec3 point = t->sections()[3].points[0], dir = t->sections()[3].moveDir;
  t->EndTrail();
  const double ended = world_->time().time();
  EXPECT_NEAR(t->fadeout_time(), ended + 0.25, 1e-5);
  const std::size_t count = t->sections().size();
  Step(1, 0.1);  // no more samples; the ribbon spreads and dims
  EXPECT_EQ(t->sections().size(), count);
  EXPECT_NEAR(glm::distance(t->sections()[3].points[0], point + dir * 0.2f), 0.0f, 1e-4f);
  EXPECT_NEAR(material->GetColor("_Color").a, 0.8f - 0.8f / 0.25f * 0.1f, 1e-4f);
  EXPECT_NEAR(material->GetFloat("_Brightness"), 4.0f - 4.0f / 0.25f * 0.1f, 1e-4f);
  Step(1, 0.1);
  Step(1, 0.05);  // exactly t + 0.25: still fading
  EXPECT_TRUE(t->IsUpdating());
  EXPECT_TRUE(renderer->enabled());
  EXPECT_NEAR(material->GetColor("_Color").a, 0.0f, 1e-4f);
  Step(1, 0.01);  // the first frame after it
  EXPECT_FALSE(t->IsUpdating());
  EXPECT_FALSE(renderer->enabled());
  EXPECT_TRUE(t->sections().empty());
  const auto& mesh = t->mesh();
  for (const Vec3& p : mesh->positions) ASSERT_EQ(p, Vec3(0.0f));
  EXPECT_EQ(mesh->positions.size(), 666u);  // the buffers stay
  EXPECT_EQ(mesh->triangles().size(), 6u * 332u);

  t->StartTrail();  // as the test rig does on every loop
  EXPECT_TRUE(renderer->enabled());
  EXPECT_EQ(material->GetColor("_Color"), torvo::Color(1, 0.5f, 0.2f, 0.8f));
  EXPECT_EQ(material->GetFloat("_Brightness"), 4.0f);
  Step(3);
  EXPECT_GT(t->sections().size(), 2u);
  EXPECT_GT(glm::length(mesh->positions[0]), 0.4f);

  t->set_enabled(false);  // disabling ends the trail
  EXPECT_NE(t->fadeout_time(), 0.0f);
}

TEST_F(TrailTest, TheOlderKindColoursColumnsKeepsSectionsAndEndsAtOnce) {
  using Vantrel::WeaponTrail::TrailColumnColor;
  const torvo::Color red = torvo::Color::Red(), blue = torvo::Color::Blue();
  EXPECT_EQ(TrailColumnColor({red, blue}, 0, 5), torvo::Color::White());  // column 0 always
  EXPECT_EQ(TrailColumnColor({}, 3, 5), torvo::Color::White());
  EXPECT_EQ(TrailColumnColor({red, blue}, 4, 5), blue);
  const torvo::Color mid = TrailColumnColor({red, blue}, 2, 5);
  EXPECT_NEAR(mid.r, 0.5f, 1e-6f);
  EXPECT_NEAR(mid.b, 0.5f, 1e-6f);

  auto o = world_->CreateObject("Old", figure.get());
  o->AddComponent<torvo::MeshRenderer>()->set_shared_material(
      std::make_shared<torvo::Material>(torvo::Shader::Find("Torvo/Unlit/Color")));
  auto middle = world_->CreateObject("Middle", arm.get());
  middle->transform().set_local_position({0, 0, 1});
  auto old = std::make_shared<ProceduralSimple>();
  old->_shapePoints = {inner->transform_ptr(), middle->transform_ptr(), outer->transform_ptr()};
  old->_colors = {red, blue};
  old->_time = 0.5f;
  old->_autoStart = true;
  o->Attach(old);
  EXPECT_TRUE(old->IsUpdating());  // started when enabled
  ASSERT_TRUE(old->mesh());
  EXPECT_EQ(old->mesh()->positions.size(), 3u * 166u);
  EXPECT_EQ(old->mesh()->colors[0], torvo::Color::White());
  EXPECT_EQ(old->mesh()->colors[3 * 165 + 2], blue);
  old->SetHostInfo(figure->transform_ptr(), animation);
  animation->Play("Swing");
  Step(3);
  ASSERT_EQ(old->sections().size(), 24u);
  EXPECT_EQ(old->sections()[0].points.size(), 3u);
  old->StartTrail();  // a restart keeps what it has
  EXPECT_EQ(old->sections().size(), 24u);
  old->EndTrail();
  EXPECT_FALSE(old->IsUpdating());
  EXPECT_TRUE(old->sections().empty());
  EXPECT_FALSE(o->GetComponent<torvo::MeshRenderer>()->enabled());

  log_.Clear();
  auto lone = std::make_shared<ProceduralSimple>();
  lone->_shapePoints = {outer->transform_ptr()};
  world_->CreateObject("Lone")->Attach(lone);
  EXPECT_TRUE(log_.Contains("two shap points at least!"));
  EXPECT_FALSE(lone->mesh());
}

TEST_F(TrailTest, TheAutoControllerBindsEveryTrailKind) {
  auto fresh = NewTrail();
  auto o = world_->CreateObject("Old", figure.get());
  o->AddComponent<torvo::MeshRenderer>();
  auto old = std::make_shared<ProceduralSimple>();
  old->_shapePoints = {inner->transform_ptr(), outer->transform_ptr()};
  o->Attach(old);
  figure->AddComponent<Vantrel::WeaponTrail::AutoWeaponTrailController>();
  animation->Play("Swing");
  fresh->StartTrail();
  old->StartTrail();
  Step(3);  // bound before the first frame; both record from the second
  EXPECT_EQ(fresh->sections().size(), 24u);
  EXPECT_EQ(old->sections().size(), 24u);
}

TEST_F(TrailTest, TheRigStartsAndEndsTrailsAtClipFramesEveryLoop) {
  clip->set_frame_rate(40.0f);  // frames of 1/40 s; frames of the world of 1/8 s below
  auto trail = NewTrail();
  auto rig = std::make_shared<Vantrel::WeaponTrail::WeaponTrailController>();
  rig->_animationClip = clip;
  rig->set_trailObjects({trail});
  rig->triggerSets = {0, 0, 0, 3};
  rig->triggerStarts = {8, 50, 20, 1};
  rig->triggerEnds = {20, 60, 20, 2};
  figure->Attach(rig);
  EXPECT_TRUE(log_.Contains("Trail[1]: 开始时间超时"));
  EXPECT_TRUE(log_.Contains("Trail[1]: 结束时间超时"));
  EXPECT_TRUE(log_.Contains("Trail[2]: 结束时间不能小于或等于开始时间"));
  EXPECT_TRUE(log_.Contains("WeaponTrailController: trigger frame 3 names set 3 of 1"));
  EXPECT_FALSE(log_.Contains("Trail[0]"));
  EXPECT_EQ(rig->TrailReader.find("Trail: 开始时间:0.2, 结束时间:0.5; Trail: 开始时间:1.25, 结束时间:1.5; "), 0u)
      << rig->TrailReader;
  rig->_trailSets[0].triggerFrames.resize(1);  // the faulty ones would start and end at once

  const double dt = 0.125;
  Step(1, dt);  // the clip starts at 0
  EXPECT_FALSE(trail->IsUpdating());
  Step(2, dt);  // 0.25 >= 0.2: started
  EXPECT_TRUE(trail->IsUpdating());
  EXPECT_EQ(trail->fadeout_time(), 0.0f);
  Step(2, dt);  // 0.5: ended, fading
  EXPECT_NE(trail->fadeout_time(), 0.0f);
  EXPECT_TRUE(trail->IsUpdating());
  Step(3, dt);  // faded out; the clip reached its end and stopped
  EXPECT_FALSE(trail->IsUpdating());
  EXPECT_FALSE(animation->IsPlaying("Swing"));
  Step(1, dt);  // played again
  EXPECT_TRUE(animation->IsPlaying("Swing"));
  Step(2, dt);
  EXPECT_TRUE(trail->IsUpdating());  // started again in the second loop
}

}  // namespace
