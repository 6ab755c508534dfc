/*
 * Runs quality-related components in a simulated world and checks what they leave behind in static
 * accessors, shader globals, the log and renderer fields. Each test builds scene objects through
 * the fixture's world, then either steps frames or calls a component directly. Shader values and
 * the benchmark's callback are reached through static calls, so a test sets up its own starting
 * values before checking them.
 */
#include <gtest/gtest.h>

#include "graphics/quality/benchmark.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/main_light.h"
#include "quality_fixture.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/renderer.h"
#include "torvo/render/shader_globals.h"

namespace {

using Vantrel::Benchmark;
using quality_test::QualityTest;

TEST_F(QualityTest, GraphicsManagerAttachesToTheHostObjectOnly) {
  GraphicsManager::Init();
  EXPECT_EQ(GraphicsManager::Instance(), nullptr);  // no "TotalManager" yet
  auto host = world_->CreateObject("TotalManager");
  GraphicsManager::Init();
  auto manager = GraphicsManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->object(), host.get());
  // A repeated Init must find the existing component, because a second one on the host would
  // double the per-frame blur calls counted below.
  GraphicsManager::Init();
  EXPECT_EQ(host->GetComponents<GraphicsManager>().size(), 1u);

  Step(3);
  EXPECT_EQ(radial_blur_calls, 3);
  world_->Destroy(host);
  Step();
  EXPECT_EQ(GraphicsManager::Instance(), nullptr);
}

TEST_F(QualityTest, RolePositionIsPublishedAsWavePos) {
  EXPECT_TRUE(GraphicsManager::IsSwimming());
  GraphicsManager::SetRolePosition(torvo::Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(GraphicsManager::RolePosition(), torvo::Vec3(1.0f, 2.0f, 3.0f));
  // The position fills x, y and z, and w is 0.
  EXPECT_EQ(torvo::ShaderGlobals::GetVector(torvo::PropertyToID("_WavePos")), torvo::Vec4(1.0f, 2.0f, 3.0f, 0.0f));
  GraphicsManager::SetIsSwimming(false);
  EXPECT_FALSE(GraphicsManager::IsSwimming());
}

TEST_F(QualityTest, BenchmarkProposesTheBestSustainedLevel) {
  struct Case {
    double fps;
    int level;
  };
  // Against the table below, 40 fps misses the 50 row but clears 35, giving level 3; 55 clears 50,
  // giving 4; 10 clears no row, giving 0.
  for (const Case c : {Case{40.0, 3}, Case{10.0, 0}, Case{55.0, 4}}) {
    SCOPED_TRACE(c.fps);
    log_.Clear();
    // Differs from the 60 that attaching sets, so the last check of the rate proves that the
    // earlier value was restored.
    world_->time().set_target_frame_rate(30);
    std::vector<int> reported;
    Benchmark::OnEndTest() = [&reported](int level) { reported.push_back(level); };
    auto bench = std::make_shared<Benchmark>();
    // The table is filled before Attach, which already starts the component's work: the target
    // rate changes without a frame being stepped.
    bench->_results = {{50.0f, 4}, {35.0f, 3}, {20.0f, 2}};
    world_->CreateObject("Bench")->Attach(bench);
    EXPECT_EQ(world_->time().target_frame_rate(), 60);

    const double dt = 1.0 / c.fps;
    // At 40 fps this is 156 frames of 0.025 s, or 3.9 s; a negative start time means measuring has
    // not begun.
    Step(static_cast<int>(3.9 * c.fps), dt);  // still waiting
    EXPECT_LT(bench->start_time(), 0.0);
    Step(static_cast<int>(3.0 * c.fps), dt);  // half-way through the measurement
    EXPECT_GT(Benchmark::Percent(), 0.3f);
    EXPECT_LT(Benchmark::Percent(), 0.7f);
    ASSERT_TRUE(StepUntil([&] { return !reported.empty(); }, static_cast<int>(10 * c.fps), dt));
    EXPECT_EQ(reported, std::vector<int>{c.level});
    EXPECT_FLOAT_EQ(Benchmark::Percent(), 1.0f);
    EXPECT_FALSE(bench->enabled());
    EXPECT_EQ(world_->time().target_frame_rate(), 30);
    EXPECT_EQ(log_.Count("[Benchmark.OutputResult] fpsAvg: "), 1u);
    EXPECT_EQ(log_.Count(", BestQualityLevel : " + std::to_string(c.level)), 1u);
    Step(static_cast<int>(7 * c.fps), dt);  // measures once per creation
    EXPECT_EQ(reported.size(), 1u);
  }
}

TEST_F(QualityTest, BenchmarkWithAnEmptyTableYieldsZero) {
  int reported = -1;
  Benchmark::OnEndTest() = [&reported](int level) { reported = level; };
  auto bench = world_->CreateObject("Bench")->AddComponent<Benchmark>();
  // Called directly, so no frames are needed; the initial -1 shows that the 0 really came through
  // the callback.
  bench->OutputResult(120.0f);
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(log_.Contains("[Benchmark.OutputResult] fpsAvg: 120, BestQualityLevel : 0"));
}

TEST_F(QualityTest, MainLightPublishesTheDirectionTowardTheLight) {
  const int id = torvo::PropertyToID("_MainLightDir");
  auto holder = world_->CreateObject("Lighting")->AddComponent<MainLight>();
  Step();
  EXPECT_EQ(torvo::ShaderGlobals::GetVector(id), torvo::Vec4(0.577f, 0.577f, 0.577f, 0.0f));
  auto sun = world_->CreateObject("Sun")->AddComponent<torvo::Light>();  // forward is +z
  holder->SetMainLight(sun);
  // Read without a step in between, so SetMainLight itself must publish; forward (0, 0, 1) is
  // negated to z = -1.
  const torvo::Vec4 dir = torvo::ShaderGlobals::GetVector(id);
  EXPECT_FLOAT_EQ(dir.z, -1.0f);
  EXPECT_FLOAT_EQ(dir.x, 0.0f);
  EXPECT_FLOAT_EQ(dir.w, 0.0f);
}

TEST_F(QualityTest, TemplateLightmapDataSkipsDestroyedRenderers) {
  auto kept = world_->CreateObject("Kept")->AddComponent<torvo::MeshRenderer>();
  auto gone = world_->CreateObject("Gone")->AddComponent<torvo::MeshRenderer>();
  // The local handle keeps the component readable after destruction, so its table entry is a
  // destroyed renderer rather than an empty pointer.
  world_->DestroyImmediate(torvo::SharedFrom(gone->object()));
  auto data = std::make_shared<TemplateLightmapData>();
  data->m_RendererInfo = {{kept, 2, torvo::Vec4(0.5f, 0.5f, 0.25f, 0.0f)}, {gone, 3, torvo::Vec4(1, 1, 0, 0)}};
  // The entries must be in place first, since they are applied during Attach, with no frame
  // stepped.
  world_->CreateObject("Template")->Attach(data);
  EXPECT_EQ(kept->lightmap_index, 2);
  EXPECT_EQ(kept->lightmap_scale_offset, torvo::Vec4(0.5f, 0.5f, 0.25f, 0.0f));
  EXPECT_EQ(gone->lightmap_index, -1);
}

}  // namespace
