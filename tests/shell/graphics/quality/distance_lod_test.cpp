// Distance culling: the cut-off's edge, evaluation only after a full unit of camera movement (the
// first frame always), effects paused and played on, start positions kept, destroyed components
// dropped, and a real frame in which the culler runs before the camera culls.
#include <gtest/gtest.h>

#include "graphics/quality/distance_lod.h"
#include "bindings/bind_quality.h"
#include "render_fixture.h"
#include "torvo/anim/particle_system.h"

namespace {

using namespace torvo;

class DistanceLodTest : public torvo::testing::RenderTest {
 protected:
  template <class T>
  std::shared_ptr<T> Lod(const std::string& name, Vec3 at, float distance) {
    auto renderer = MakeQuad(name, at, ColorMaterial(Color(1, 0, 0, 1), name));
    auto lod = renderer->object()->AddComponent<T>();
    lod->distance = distance;
    return lod;
  }
  std::shared_ptr<DistanceCuller> culler_ = world_->CreateObject("Culler")->AddComponent<DistanceCuller>();
};

TEST_F(DistanceLodTest, TheEdgeCountsAsWithinAndACameraAtTheOriginCullsOnItsFirstFrame) {
  auto at = Lod<DistanceLOD>("At", {100.0f, 0, 0}, 100.0f);
  auto beyond = Lod<DistanceLOD>("Beyond", {100.1f, 0, 0}, 100.0f);
  Step();  // the components start
  culler_->AddLOD({at, beyond});
  culler_->Evaluate({0, 0, 0});
  EXPECT_TRUE(at->isVisible);
  EXPECT_TRUE(at->renderer.Get()->enabled());
  EXPECT_FALSE(beyond->isVisible);
  EXPECT_FALSE(beyond->renderer.Get()->enabled());
  // Moved after its start, it is still measured from where it started.
  beyond->transform().set_position({0, 0, 0});
  culler_->Evaluate({0, 0, 5});
  EXPECT_FALSE(beyond->isVisible);
}

TEST_F(DistanceLodTest, OnlyAFullUnitOfMovementEvaluatesAgain) {
  culler_->AddLOD(Lod<DistanceLOD>("Far", {50, 0, 0}, 10.0f));
  Step();
  std::vector<long> evaluated;
  for (int frame = 0; frame < 6; ++frame) {
    culler_->Evaluate({0.9f * static_cast<float>(frame), 0, 0});
    evaluated.push_back(culler_->evaluations());
  }
  EXPECT_EQ(evaluated, (std::vector<long>{1, 1, 2, 2, 3, 3}));
}

TEST_F(DistanceLodTest, AGroupSwitchesEveryRendererAndAnEffectResumesWhereItPaused) {
  auto group = world_->CreateObject("Group");
  group->transform().set_position({30, 0, 0});
  for (const char* name : {"A", "B"}) {
    auto quad = MakeQuad(name, {30, 0, 0}, ColorMaterial(Color(1, 1, 1, 1)));
    quad->object()->transform().SetParent(&group->transform(), true);
  }
  auto lods = group->AddComponent<DistanceLODGroup>();
  lods->distance = 10.0f;
  auto fire = Lod<EffectLOD>("Fire", {30, 0, 5}, 10.0f);
  auto ps = fire->object()->AddComponent<ParticleSystem>();
  ps->Play();
  Step(10);
  culler_->AddLODGroups(lods);
  culler_->AddLOD(fire);

  culler_->Evaluate({100, 0, 0});  // both out of range
  EXPECT_EQ(lods->renderers.size(), 2u);
  for (const auto& r : lods->renderers) EXPECT_FALSE(r.Get()->enabled());
  EXPECT_TRUE(ps->is_paused());
  const float paused_at = ps->time();
  Step(10);
  EXPECT_EQ(ps->time(), paused_at);

  culler_->Evaluate({30, 0, 2});  // both in range again
  for (const auto& r : lods->renderers) EXPECT_TRUE(r.Get()->enabled());
  EXPECT_TRUE(ps->is_playing());
  Step(1);
  EXPECT_GT(ps->time(), paused_at);
  EXPECT_LT(ps->time(), paused_at + 0.1f);
}

TEST_F(DistanceLodTest, ADestroyedComponentIsDroppedAndNotKeptAlive) {
  auto lod = Lod<DistanceLOD>("Gone", {5, 0, 0}, 10.0f);
  Step();
  culler_->AddLOD(lod);
  std::weak_ptr<DistanceLOD> weak = lod;
  world_->Destroy(lod->object()->shared_from_this());
  lod.reset();
  Step();
  culler_->Evaluate({100, 0, 0});
  EXPECT_TRUE(culler_->LODs.empty());
  EXPECT_TRUE(weak.expired());
}

// The culler on the camera runs in the camera's culling step: the far quad is not drawn.
TEST_F(DistanceLodTest, TheCullerOnTheCameraRunsBeforeItCulls) {
  auto camera = MakeCamera("Camera", {0, 0, -5});
  auto culler = camera->object()->AddComponent<DistanceCuller>();
  culler->AddLOD(Lod<DistanceLOD>("Near", {0, 0, 0}, 20.0f));
  culler->AddLOD(Lod<DistanceLOD>("Far", {0, 0, 40}, 20.0f));
  Step();
  device_->ClearOps();
  renderer_->RenderFrame();
  std::vector<std::string> drawn;
  for (const auto& op : device_->ops())
    if (op.kind == RecordedKind::kDraw) drawn.push_back(op.material);
  EXPECT_EQ(drawn, std::vector<std::string>{"Near"});
}

// Scripts hand the culler one component or an array of them.
TEST_F(DistanceLodTest, ScriptsAddOneOrMany) {
  lua::State lua;
  lua::BindCore(lua);
  Vantrel::BindQuality(lua);
  Lod<DistanceLOD>("One", {50, 0, 0}, 10.0f);
  Lod<DistanceLOD>("Two", {60, 0, 0}, 10.0f);
  lua.Run(R"(
    local T = Native.Torvo
    local culler = T.SceneObject.Find("Culler"):GetComponent("DistanceCuller")
    culler:AddLOD(T.SceneObject.Find("One"):GetComponent("DistanceLOD"))
    culler:AddLOD({ T.SceneObject.Find("Two"):GetComponent("DistanceLOD") })
    culler:AddLODGroups({}))",
          "lods");
  EXPECT_EQ(culler_->LODs.size(), 2u);
}

}  // namespace
