// The scene copy: attached once to the main camera while it has users, given up by users that
// are switched off, never driven below nothing; and the heat haze bending what lies behind it.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "graphics/posteffects/heat_distortion.h"
#include "graphics/posteffects/register_scene_copy_components.h"
#include "graphics/posteffects/scene2texture_handler.h"
#include "launch/shell_services.h"
#include "render_fixture.h"

namespace {

using namespace torvo;
using Vantrel::Scene2TextureHandler;

class SceneCopyTest : public torvo::testing::RenderTest {
 protected:
  SceneCopyTest() {
    ShellServices::Release();
    Vantrel::RegisterSceneCopyComponents();
    camera_ = MakeCamera("Main Camera");
    camera_->object()->set_tag("MainCamera");
  }
  ~SceneCopyTest() override { ShellServices::Release(); }

  /// A heat-haze quad; in view of the camera unless placed behind it.
  std::shared_ptr<HeatDistortion> Haze(const std::string& name, Vec3 position) {
    auto r = MakeQuad(name, position, std::make_shared<Material>(Shader::Find("Vantrel/Effect/Heat Distortion")));
    return r->object()->AddComponent<HeatDistortion>();
  }
  /// The copy blits of one frame.
  std::vector<const RecordedOp*> FrameCopies() {
    device_->ClearOps();
    Step();
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : device_->OpsOf(RecordedKind::kBlit))
      if (op->target_desc.width == 640 && op->target_desc.height == 360) out.push_back(op);
    return out;
  }
  std::size_t AttachedBuffers() const { return camera_->GetCommandBuffers(CameraEvent::kBeforeForwardAlpha).size(); }

  std::shared_ptr<Camera> camera_;
};

TEST_F(SceneCopyTest, TwoVisibleUsersAttachTheCopyOnceAndNoneMeansNoCopy) {
  EXPECT_TRUE(FrameCopies().empty()) << "no user: no copy";
  auto a = Haze("HazeA", {-1, 0, 0});
  auto b = Haze("HazeB", {1, 0, 0});
  Step();  // both become visible at the end of this frame
  EXPECT_EQ(Scene2TextureHandler::Instance().user_count(), 2u);
  ASSERT_EQ(AttachedBuffers(), 1u);
  EXPECT_EQ(camera_->GetCommandBuffers(CameraEvent::kBeforeForwardAlpha)[0]->name(), "Bilt screen for distortion");
  EXPECT_TRUE(camera_->force_into_render_texture);

  // One half-size copy of the camera's intermediate a frame, before the haze draws; _SceneTex
  // is the copy when the haze draws.
  auto copies = FrameCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0]->source, "") << "read from the intermediate, not the screen";
  EXPECT_EQ(copies[0]->target_desc.depth_bits, 0);
  const RecordedOp* haze_draw = nullptr;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->shader == "Vantrel/Effect/Heat Distortion") haze_draw = op;
  ASSERT_TRUE(haze_draw);
  const ShaderValue* scene_tex = haze_draw->Value("_SceneTex");
  ASSERT_TRUE(scene_tex && scene_tex->texture.render_texture);
  EXPECT_EQ(scene_tex->texture.render_texture->width(), 640);

  // One leaves the view: the copy stays for the other; both gone: detached, the camera direct.
  a->transform().set_position({0, 0, -20});
  EXPECT_EQ(FrameCopies().size(), 1u);
  Step();
  EXPECT_EQ(AttachedBuffers(), 1u);
  b->transform().set_position({0, 0, -20});
  Step(2);
  EXPECT_EQ(AttachedBuffers(), 0u);
  EXPECT_FALSE(camera_->force_into_render_texture);
  EXPECT_TRUE(FrameCopies().empty());
}

TEST_F(SceneCopyTest, AUserSwitchedOffWhileVisibleGivesTheCopyUp) {
  auto haze = Haze("Haze", {0, 0, 0});
  Step();
  ASSERT_EQ(AttachedBuffers(), 1u);
  haze->set_enabled(false);  // still in view, so no invisibility notice reaches it
  EXPECT_EQ(AttachedBuffers(), 0u);
  EXPECT_TRUE(FrameCopies().empty());
  // Destroyed users leave the set too.
  auto other = Haze("Other", {1, 0, 0});
  Step();
  ASSERT_EQ(AttachedBuffers(), 1u);
  world_->DestroyImmediate(SharedFrom(other->object()));
  EXPECT_EQ(AttachedBuffers(), 0u);
}

TEST_F(SceneCopyTest, UsersAreASetSoExtraCallsNeitherKeepNorBlockTheCopy) {
  auto& handler = Scene2TextureHandler::Instance();
  auto a = world_->CreateObject("A")->AddComponent<HeatDistortion>();
  auto b = world_->CreateObject("B")->AddComponent<HeatDistortion>();
  handler.Use(*a);
  handler.Use(*a);  // twice: still one user
  handler.Use(*b);
  EXPECT_EQ(handler.user_count(), 2u);
  handler.Unuse(*b);
  handler.Unuse(*b);  // once too often: a is still a user
  ASSERT_EQ(AttachedBuffers(), 1u);
  handler.Unuse(*a);
  EXPECT_EQ(AttachedBuffers(), 0u) << "one Unuse after two Uses of the same user releases it";
  handler.Unuse(*a);  // below nothing
  handler.Use(*b);
  EXPECT_EQ(AttachedBuffers(), 1u) << "the next user starts the copy again";
  EXPECT_EQ(FrameCopies().size(), 1u);
}

TEST_F(SceneCopyTest, AUseWithoutMainCameraStartsTheCopyWithTheNextUse) {
  camera_->object()->set_tag("Untagged");
  auto& handler = Scene2TextureHandler::Instance();
  auto a = world_->CreateObject("A")->AddComponent<HeatDistortion>();
  auto b = world_->CreateObject("B")->AddComponent<HeatDistortion>();
  handler.Use(*a);
  EXPECT_FALSE(handler.camera());
  camera_->object()->set_tag("MainCamera");
  handler.Use(*b);
  EXPECT_EQ(handler.camera(), camera_);
  EXPECT_EQ(AttachedBuffers(), 1u);
}

TEST_F(SceneCopyTest, UnuseAfterTheMainCameraChangedLogsAndStillDetaches) {
  auto& handler = Scene2TextureHandler::Instance();
  auto a = world_->CreateObject("A")->AddComponent<HeatDistortion>();
  camera_->force_into_render_texture = false;
  handler.Use(*a);
  ASSERT_EQ(handler.camera(), camera_);
  camera_->object()->set_tag("Untagged");
  auto other = MakeCamera("Other");
  other->object()->set_tag("MainCamera");
  handler.Unuse(*a);
  EXPECT_TRUE(log_.Contains("current camera is not main camera"));
  EXPECT_EQ(AttachedBuffers(), 0u);
  EXPECT_FALSE(handler.camera());
  EXPECT_TRUE(other->GetCommandBuffers(CameraEvent::kBeforeForwardAlpha).empty());
}

TEST_F(SceneCopyTest, ACameraForcedBeforeStaysForcedAfterTheCopy) {
  camera_->force_into_render_texture = true;
  auto& handler = Scene2TextureHandler::Instance();
  auto a = world_->CreateObject("A")->AddComponent<HeatDistortion>();
  handler.Use(*a);
  handler.Unuse(*a);
  EXPECT_TRUE(camera_->force_into_render_texture);
}

// On the GPU: a wall of vertical stripes seen through the heat haze has its stripes bent
// sideways inside the haze, and untouched outside it.
class HeatHazeGlesTest : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    if (IsSkipped()) return;
    ShellServices::Release();
    Vantrel::RegisterSceneCopyComponents();
  }
  void TearDown() override {
    ShellServices::Release();
    GlesTest::TearDown();
  }
  /// Columns of the middle row where the red stripes are.
  static std::vector<bool> RedColumns(const Texture2D& t, int y) {
    std::vector<bool> out;
    for (int x = 0; x < t.width(); ++x) out.push_back(Pixel(t, x, y).r > 0.5f);
    return out;
  }
};

TEST_F(HeatHazeGlesTest, HazeShiftsTheStripesOfAWall) {
  world_->application().set_screen_size(128, 96);
  auto cam = BlueCamera();
  cam->object()->set_tag("MainCamera");
  cam->allow_hdr = false;

  // The wall: a texture of 16 red and 16 black columns repeated, on a quad filling the view.
  auto stripes = std::make_shared<Texture2D>("stripes", 64, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) stripes->SetPixel(x, y, (x / 8) % 2 ? Color::Black() : Color::Red());
  stripes->filter_mode = FilterMode::kPoint;
  auto wall_mat = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Texture"));
  wall_mat->SetTexture("_MainTex", stripes);
  auto wall = world_->CreateObject("Wall");
  wall->transform().set_position({0, 0, 2});
  wall->transform().set_local_scale({12, 9, 1});
  wall->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
  wall->AddComponent<MeshRenderer>()->set_shared_material(wall_mat);
  Step();
  auto plain = Read();
  ASSERT_TRUE(plain);

  // The haze over the left half of the view, in front of the wall.
  auto haze_mat = std::make_shared<Material>(Shader::Find("Vantrel/Effect/Heat Distortion"));
  haze_mat->SetVector("_HeatParams", Vec4(0.04f, 30.0f, 0.0f, 0.0f));
  auto haze = world_->CreateObject("Haze");
  haze->transform().set_position({-2, 0, 0});
  haze->transform().set_local_scale({4, 6, 1});
  haze->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
  haze->AddComponent<MeshRenderer>()->set_shared_material(haze_mat);
  haze->AddComponent<HeatDistortion>();
  Step(3);  // visible, then the copy runs
  ASSERT_EQ(cam->GetCommandBuffers(CameraEvent::kBeforeForwardAlpha).size(), 1u);
  auto bent = Read();
  ASSERT_TRUE(bent);

  // The haze covers screen x 0.5 .. 1.5 world units left of the middle: about columns 21..53.
  int changed_inside = 0, changed_outside = 0, inside = 0, outside = 0;
  for (int y = 30; y < 66; ++y) {
    const auto before = RedColumns(*plain, y), after = RedColumns(*bent, y);
    for (int x = 0; x < plain->width(); ++x) {
      const bool differs = before[static_cast<std::size_t>(x)] != after[static_cast<std::size_t>(x)];
      if (x >= 30 && x < 46) {
        ++inside;
        changed_inside += differs;
      } else if (x >= 72) {
        ++outside;
        changed_outside += differs;
      }
    }
  }
  SCOPED_TRACE("changed " + std::to_string(changed_inside) + " of " + std::to_string(inside) + " inside, " +
               std::to_string(changed_outside) + " of " + std::to_string(outside) + " outside");
  EXPECT_GT(changed_inside, inside / 10) << "stripes bent inside the haze";
  EXPECT_EQ(changed_outside, 0) << "untouched beside it";
  // Bent, not blurred away: the haze still shows red and black stripes.
  int red = 0;
  for (int x = 30; x < 46; ++x) red += Pixel(*bent, x, 48).r > 0.5f;
  EXPECT_GT(red, 2);
  EXPECT_LT(red, 14);
}

}  // namespace
