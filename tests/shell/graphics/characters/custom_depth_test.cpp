// The custom depth: its texture size from the screen, what a request draws and when it draws
// nothing, and a redraw for a still camera whose marked meshes or screen changed.
#include <gtest/gtest.h>

#include "gles_fixture.h"
#include "graphics/characters/custom_depth.h"
#include "graphics/characters/register_character_components.h"
#include "launch/shell_services.h"
#include "render_fixture.h"
#include "torvo/assets/component_registry.h"

namespace {

using namespace torvo;
using Vantrel::CustomDepthObject;
using Vantrel::CustomDepthRenderer;

constexpr const char* kDepthShader = "Hidden/Vantrel/Render Depth";

class CustomDepthTest : public torvo::testing::RenderTest {
 protected:
  CustomDepthTest() {
    ShellServices::Release();
    Vantrel::RegisterCharacterComponents();
  }
  ~CustomDepthTest() override { ShellServices::Release(); }

  /// The camera at (0, 0, -5) looking along +z with a depth renderer.
  std::shared_ptr<CustomDepthRenderer> DepthCamera() {
    camera_ = MakeCamera("Main Camera");
    return camera_->object()->AddComponent<CustomDepthRenderer>();
  }
  /// A marked quad in front of the camera.
  std::shared_ptr<CustomDepthObject> Marked(const std::string& name, Vec3 position) {
    auto r = MakeQuad(name, position, ColorMaterial(Color::White()));
    return r->object()->AddComponent<CustomDepthObject>();
  }
  /// Draws with the depth shader in the last frame, by mesh object name.
  std::vector<const RecordedOp*> DepthDraws() const {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
      if (op->shader == kDepthShader) out.push_back(op);
    return out;
  }
  /// One frame with a request made before the camera renders (as the water does).
  void RequestedFrame(CustomDepthRenderer& depth) {
    device_->ClearOps();
    depth.SetIsNeedRender(true);
    Step();
  }

  std::shared_ptr<Camera> camera_;
};

TEST_F(CustomDepthTest, TextureIsAThirdOfTheScreenButNeverBelow256) {
  struct Case {
    int screen_w, screen_h, want_w, want_h;
  };
  for (const Case& c : {Case{1920, 1080, 640, 360}, Case{600, 400, 256, 256}, Case{600, 900, 256, 300}}) {
    SCOPED_TRACE(std::to_string(c.screen_w) + " x " + std::to_string(c.screen_h));
    world_->application().set_screen_size(c.screen_w, c.screen_h);
    auto depth = DepthCamera();
    const auto& tex = depth->depthTexture();
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), c.want_w);
    EXPECT_EQ(tex->height(), c.want_h);
    EXPECT_EQ(tex->format(), RenderTextureFormat::kDepth);
    EXPECT_EQ(tex->depth_bits(), 16);
    EXPECT_EQ(tex->name(), "CustomDepth");
    EXPECT_EQ(ShaderGlobals::GetTexture(PropertyToID("_CustomDepthTex")).render_texture, tex);
    world_->DestroyImmediate(SharedFrom(camera_->object()));
    Step();
  }
}

TEST_F(CustomDepthTest, ARequestDrawsTheMarkedMeshesOnlyWhenTheCameraMovedOrTurned) {
  auto depth = DepthCamera();
  Marked("Terrain", {0, 0, 2});
  MakeQuad("Unmarked", {1, 0, 3}, ColorMaterial(Color::Red()));
  Step();  // the components start

  RequestedFrame(*depth);
  auto draws = DepthDraws();
  ASSERT_EQ(draws.size(), 1u) << "only the marked mesh";
  EXPECT_EQ(draws[0]->target, "CustomDepth");
  EXPECT_EQ(draws[0]->model, Mat4(glm::translate(Mat4(1.0f), Vec3(0, 0, 2))));
  EXPECT_EQ(draws[0]->projection, camera_->projection_matrix());
  EXPECT_EQ(depth->render_count(), 1);

  // Unmoved and unturned: nothing, and the request is used up.
  RequestedFrame(*depth);
  EXPECT_TRUE(DepthDraws().empty());
  EXPECT_FALSE(depth->IsNeedRender());

  // Moved without a request: nothing either.
  camera_->transform().set_position({0.5f, 0, -5});
  device_->ClearOps();
  Step();
  EXPECT_TRUE(DepthDraws().empty());
  // The request after the move draws; so does one after a turn.
  RequestedFrame(*depth);
  EXPECT_EQ(DepthDraws().size(), 1u);
  camera_->transform().set_rotation(glm::angleAxis(0.1f, Vec3(0, 1, 0)));
  RequestedFrame(*depth);
  EXPECT_EQ(DepthDraws().size(), 1u);
  EXPECT_EQ(depth->render_count(), 3);
}

TEST_F(CustomDepthTest, ForceRenderRedrawsEveryFrameOfAMovingCameraWithoutRequests) {
  auto depth = DepthCamera();
  depth->forceRender = true;
  Marked("Terrain", {0, 0, 2});
  Step();
  const int before = depth->render_count();
  for (int i = 1; i <= 4; ++i) {
    camera_->transform().set_position({0.1f * static_cast<float>(i), 0, -5});
    Step();
  }
  EXPECT_EQ(depth->render_count(), before + 4);
  Step(3);  // still again
  EXPECT_EQ(depth->render_count(), before + 4);
}

TEST_F(CustomDepthTest, AStillCameraRedrawsWhenTheMarkedMeshesOrTheScreenChange) {
  auto depth = DepthCamera();
  Marked("Terrain", {0, 0, 2});
  Step();
  RequestedFrame(*depth);
  ASSERT_EQ(depth->render_count(), 1);

  // A marked object appears in view: the old picture lacks it.
  Marked("Rock", {-1, 0, 3});
  Step();
  RequestedFrame(*depth);
  EXPECT_EQ(DepthDraws().size(), 2u);
  // One leaves the view.
  world_->FindObject("Rock")->SetActive(false);
  RequestedFrame(*depth);
  EXPECT_EQ(DepthDraws().size(), 1u);
  EXPECT_EQ(depth->render_count(), 3);

  // The screen grows: a texture of the new size, published and drawn.
  world_->application().set_screen_size(1920, 1080);
  RequestedFrame(*depth);
  ASSERT_EQ(DepthDraws().size(), 1u);
  EXPECT_EQ(DepthDraws()[0]->target_desc.width, 640);
  EXPECT_EQ(depth->depthTexture()->height(), 360);
  EXPECT_EQ(ShaderGlobals::GetTexture(PropertyToID("_CustomDepthTex")).render_texture, depth->depthTexture());
  RequestedFrame(*depth);
  EXPECT_TRUE(DepthDraws().empty()) << "nothing changed since";
}

TEST_F(CustomDepthTest, IsDescribedForDocumentsAndScripts) {
  const ComponentType* type = ComponentRegistry::Find("CustomDepthRenderer");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->script_path(), "Vantrel.CustomDepthRenderer");
  for (const char* field : {"forceRender", "resolutionScale", "IsNeedRender"}) EXPECT_TRUE(type->FindField(field)) << field;
  ASSERT_TRUE(ComponentRegistry::Find("CustomDepthObject"));
}

// On the GPU: the depth texture holds the marked quad's depth where it covers the view and the
// cleared far depth elsewhere (read through a copy that shows depth as grey).
class CustomDepthGlesTest : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    ShellServices::Release();
    Vantrel::RegisterCharacterComponents();
  }
  void TearDown() override {
    ShellServices::Release();
    GlesTest::TearDown();
  }
};

TEST_F(CustomDepthGlesTest, MarkedMeshDepthIsInTheTexture) {
  auto cam = BlueCamera();
  auto depth = cam->object()->AddComponent<CustomDepthRenderer>();
  auto quad = world_->CreateObject("Terrain");
  quad->transform().set_position({-0.5f, 0, 0});  // covers the left of the view
  quad->transform().set_local_scale({3, 6, 1});
  quad->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
  auto mat = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"));
  quad->AddComponent<MeshRenderer>()->set_shared_material(mat);
  quad->AddComponent<CustomDepthObject>();
  Step();
  depth->SetIsNeedRender(true);
  Step();
  ASSERT_EQ(depth->render_count(), 1);

  auto parsed = Shader::FromJson(R"({"name": "Test/ShowDepth", "passes": [{"zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "out vec2 v_uv;\nvoid main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
    "fragment": "uniform sampler2D _MainTex;\nin vec2 v_uv;\nout vec4 o;\nvoid main() { o = vec4(vec3(texture(_MainTex, v_uv).r), 1.0); }"}]})");
  ASSERT_TRUE(parsed.ok()) << parsed.status();
  auto show = *parsed;
  Material show_mat(show);
  auto out = RenderTexture::Create({256, 256, 0, RenderTextureFormat::kARGB32}, "shown");
  Graphics::Blit(depth->depthTexture().get(), out.get(), &show_mat);
  auto pixels = Read(out.get());
  ASSERT_TRUE(pixels);
  const float near_quad = Pixel(*pixels, 100, 128).r, far_side = Pixel(*pixels, 230, 128).r;
  EXPECT_GT(far_side, 0.99f) << "cleared to the far depth where nothing marked is";
  EXPECT_LT(near_quad, 0.99f) << "the quad's depth";
  EXPECT_GT(near_quad, 0.5f) << "a perspective depth 5 units away";
}

}  // namespace
