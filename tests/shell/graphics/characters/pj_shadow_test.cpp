// The projected shadow: what enabling publishes and disabling takes back, the texture cleared
// whole once, the size from the detail tier, a colour written while on, the shadow camera
// following the main camera, the scissor rectangle; on the GPU, the ground under the figure is
// darker than the lit ground and the texture's border holds 0.
#include <gtest/gtest.h>

#include "character_fixture.h"
#include "gles_fixture.h"
#include "graphics/characters/pj_shadow.h"
#include "graphics/quality/graphics_setup.h"
#include "render_fixture.h"

namespace {

using namespace torvo;
using namespace characters_test;

constexpr int kShadowLayer = 10;

/// A world with the layer "ShadowObject", a main camera and the helpers to place a projector.
template <class Base>
class ShadowWorld : public Base {
 protected:
  void Build() {
    FreshCharacterState();
    this->world_->layers().SetName(kShadowLayer, "ShadowObject");
    auto cam = this->world_->CreateObject("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 8, 0});
    cam->transform().LookAt(Vec3(0.0f), Vec3(0, 0, 1));
    main_ = cam->template AddComponent<Camera>();
    main_->clear_flags = CameraClearFlags::kSolidColor;
    main_->background_color = Color::Black();
  }
  /// The object "PJShadow" 4 m up, looking down, with a projector and the component; the fields
  /// are set before it comes alive, as a scene document sets them.
  std::shared_ptr<PJShadow> Projected(bool with_projector = true, bool with_shader = true) {
    auto o = this->world_->CreateObject("PJShadow");
    o->SetActive(false);
    o->transform().set_position({0, 4, 0});
    o->transform().LookAt(Vec3(0.0f), Vec3(0, 0, 1));
    if (with_projector) {
      projector_ = o->template AddComponent<Projector>();
      projector_->field_of_view = 60.0f;
      projector_->near_clip_plane = 0.1f;
      projector_->far_clip_plane = 10.0f;
      projector_->material = MaterialOf("Vantrel/PJShadow/Projector", Color::White());
    }
    auto shadow = o->template AddComponent<PJShadow>();
    if (with_shader) shadow->render_shader = Shader::Find("Hidden/Vantrel/PJShadow/Caster");
    o->SetActive(true);
    return shadow;
  }
  /// A cube on the shadow layer (a caster) at `at`.
  std::shared_ptr<MeshRenderer> Caster(Vec3 at) {
    auto r = MeshPart(*this->world_, "Figure", nullptr, {MaterialOf("Vantrel/Role/Opaque", Color(1, 0, 0, 1))});
    r->object()->set_layer(kShadowLayer);
    r->object()->transform().set_position(at);
    return r;
  }
  static int Id(const char* name) { return PropertyToID(name); }

  std::shared_ptr<Camera> main_;
  std::shared_ptr<Projector> projector_;
};

class PJShadowTest : public OnRecording<ShadowWorld> {};

TEST_F(PJShadowTest, WithoutProjectorOrShaderItSwitchesItselfOffAndPublishesNothing) {
  for (bool projector : {false, true}) {
    auto shadow = Projected(projector, !projector);
    EXPECT_FALSE(shadow->enabled());
    EXPECT_FALSE(shadow->shadowTex());
    EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("SHADOW_ON"));
    world_->DestroyImmediate(SharedFrom(shadow->object()));
  }
}

TEST_F(PJShadowTest, EnablingDrawsTheCastersIntoAWholeClearedTextureAndDisablingTakesItAllBack) {
  auto figure = Caster({0, 2, 0});
  MeshPart(*world_, "Ground", nullptr, {MaterialOf("Vantrel/Diffuse", Color::White())});
  auto shadow = Projected();
  const auto& tex = shadow->shadowTex();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->name(), "Shadow");
  EXPECT_EQ(tex->width(), 2048);
  EXPECT_EQ(tex->height(), 2048);
  EXPECT_EQ(tex->depth_bits(), 0);
  EXPECT_EQ(tex->format(), RenderTextureFormat::kR8);
  EXPECT_EQ(tex->filter_mode(), FilterMode::kBilinear);
  EXPECT_EQ(tex->wrap_mode(), WrapMode::kClamp);
  EXPECT_TRUE(ShaderGlobals::IsKeywordEnabled("SHADOW_ON"));
  EXPECT_EQ(ShaderGlobals::GetTexture(Id("_ShadowTex")).render_texture, tex);
  EXPECT_EQ(projector_->material->GetTexture("_ShadowTex").render_texture, tex);
  EXPECT_EQ(ShaderGlobals::GetVector(Id("_ShadowCol")), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_TRUE(projector_->ignore_layers & (1u << kShadowLayer)) << "casters take no shadow of their own";
  // The whole texture was cleared once, border included, to 0.
  const auto clears = device_->OpsOf(RecordedKind::kClear);
  ASSERT_FALSE(clears.empty());
  EXPECT_EQ(clears[0]->target, "Shadow");
  EXPECT_EQ(clears[0]->viewport.width, 2048.0f);
  EXPECT_EQ(clears[0]->color, Color(0, 0, 0, 0));

  auto camera = shadow->shadowCamera();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->object()->name(), "PJShadowCamera");
  EXPECT_EQ(camera->object()->parent(), shadow->object());
  EXPECT_EQ(camera->transform().local_position(), Vec3(0.0f));
  EXPECT_EQ(camera->target_texture, tex);
  EXPECT_EQ(camera->culling_mask, 1u << kShadowLayer);
  EXPECT_EQ(camera->depth, -1000.0f);
  EXPECT_FALSE(camera->allow_hdr || camera->allow_msaa || camera->use_occlusion_culling || camera->depth_texture);

  device_->ClearOps();
  Step();
  // The shadow camera draws only the caster, with the replacement shader, inside the border.
  std::vector<const RecordedOp*> into_shadow;
  for (const RecordedOp* op : device_->OpsOf(RecordedKind::kDraw))
    if (op->target == "Shadow") into_shadow.push_back(op);
  ASSERT_EQ(into_shadow.size(), 1u);
  EXPECT_EQ(into_shadow[0]->shader, "Hidden/Vantrel/PJShadow/Caster");
  EXPECT_EQ(into_shadow[0]->viewport.x, 1.0f);
  EXPECT_EQ(into_shadow[0]->viewport.width, 2046.0f);
  // The matrix of the first frame: bias x the plain projection x the view.
  const Mat4 expected = shadow->shadowBias() * camera->NonCustomProjection() * camera->world_to_camera_matrix();
  EXPECT_EQ(ShaderGlobals::GetMatrix(Id("_ShadowMatrix")), expected);

  shadow->set_enabled(false);
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("SHADOW_ON"));
  EXPECT_FALSE(ShaderGlobals::GetTexture(Id("_ShadowTex")).render_texture);
  EXPECT_FALSE(shadow->shadowTex());
  EXPECT_FALSE(camera->target_texture);
  EXPECT_FALSE(camera->enabled()) << "it would draw the casters onto the screen";
  EXPECT_TRUE(shadow->shadowCamera()) << "the camera object stays";
}

TEST_F(PJShadowTest, TheTextureTakesTheFirstFormatTheDeviceCanDrawInto) {
  using F = RenderTextureFormat;
  struct Case {
    std::vector<F> formats;
    F chosen;
  };
  for (const Case& c : {Case{{F::kARGB32, F::kRGB565, F::kARGB4444}, F::kARGB4444}, Case{{F::kARGB1555}, F::kARGB1555},
                        Case{{F::kARGB32}, F::kDefault}}) {
    SystemInfo::Get().render_texture_formats = c.formats;
    auto shadow = Projected();
    ASSERT_TRUE(shadow->shadowTex());
    EXPECT_EQ(shadow->shadowTex()->format(), c.chosen) << ToString(c.chosen);
    world_->DestroyImmediate(SharedFrom(shadow->object()));
  }
}

TEST_F(PJShadowTest, TheDetailTierSizesTheTextureAndAnEqualSizeChangesNothing) {
  auto shadow = Projected();
  const RenderTexture* first = shadow->shadowTex().get();
  PJShadow::setShadowSize(2048);
  EXPECT_EQ(shadow->shadowTex().get(), first) << "the same size: nothing";
  Vantrel::GraphicsDetails::SetQualityLevel(Vantrel::GraphicsDetails::Quality::Medium);
  EXPECT_EQ(shadow->shadowTex().get(), first) << "high to medium keeps 2048";
  Vantrel::GraphicsDetails::SetQualityLevel(Vantrel::GraphicsDetails::Quality::Low);
  ASSERT_TRUE(shadow->shadowTex());
  EXPECT_EQ(shadow->shadowTex()->width(), 1024);
  EXPECT_EQ(shadow->shadowCamera()->target_texture, shadow->shadowTex());
  EXPECT_EQ(ShaderGlobals::GetTexture(Id("_ShadowTex")).render_texture, shadow->shadowTex());

  // Switched off, a new size is only stored; the next enabling uses it.
  shadow->set_enabled(false);
  PJShadow::setShadowSize(512);
  EXPECT_FALSE(shadow->shadowTex());
  shadow->set_enabled(true);
  EXPECT_EQ(shadow->shadowTex()->width(), 512);
}

TEST_F(PJShadowTest, AShadowColourWrittenWhileOnAppliesAtOnce) {
  auto shadow = Projected();
  shadow->SetShadowCol(Color(0.2f, 0.3f, 0.4f, 1.0f));
  EXPECT_EQ(ShaderGlobals::GetVector(Id("_ShadowCol")), Vec4(0.2f, 0.3f, 0.4f, 1.0f));
  shadow->set_enabled(false);
  shadow->SetShadowCol(Color(0.7f, 0.7f, 0.7f, 1.0f));
  shadow->set_enabled(true);
  EXPECT_EQ(ShaderGlobals::GetVector(Id("_ShadowCol")), Vec4(0.7f, 0.7f, 0.7f, 1.0f));
}

TEST_F(PJShadowTest, TheShadowCameraStopsWithTheMainCameraAndFollowsTheProjector) {
  auto shadow = Projected();
  projector_->field_of_view = 35.0f;
  projector_->orthographic = true;
  projector_->orthographic_size = 3.0f;
  Step();
  auto camera = shadow->shadowCamera();
  EXPECT_TRUE(camera->enabled());
  EXPECT_EQ(camera->field_of_view, 35.0f);
  EXPECT_TRUE(camera->orthographic);
  EXPECT_EQ(camera->orthographic_size, 3.0f);
  EXPECT_EQ(camera->far_clip_plane, 10.0f);
  main_->set_enabled(false);
  Step();
  EXPECT_FALSE(camera->enabled());
  main_->set_enabled(true);
  Step();
  EXPECT_TRUE(camera->enabled()) << "resumes the next frame";
}

TEST_F(PJShadowTest, TheScissorRectIsCutToTheViewportAndGeometryLandsWhereTheFullViewPutsIt) {
  auto o = world_->CreateObject("Cam");
  o->transform().set_position({0.3f, -0.2f, -5});
  auto cam = o->AddComponent<Camera>();
  cam->set_aspect(1.5f);
  struct Case {
    Rect given, used;
  };
  const Case cases[] = {
      {{-0.1f, 0.2f, 0.5f, 0.9f}, {0.0f, 0.2f, 0.4f, 0.8f}},
      {{0.5f, -0.25f, 0.8f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.25f}},
      {{1 / 64.0f, 1 / 48.0f, 1 - 2 / 64.0f, 1 - 2 / 48.0f}, {1 / 64.0f, 1 / 48.0f, 1 - 2 / 64.0f, 1 - 2 / 48.0f}},
  };
  const Vec3 points[] = {{0, 0, 0}, {1.2f, -0.7f, 2}, {-2, 1.5f, 6}};
  for (const Case& c : cases) {
    cam->rect = {0, 0, 1, 1};
    cam->ResetProjectionMatrix();
    std::vector<Vec3> full;
    for (const Vec3& p : points) full.push_back(cam->WorldToScreenPoint(p));
    PJShadow::SetScissorRect(*cam, c.given);
    EXPECT_NEAR(cam->rect.x, c.used.x, 1e-6f);
    EXPECT_NEAR(cam->rect.y, c.used.y, 1e-6f);
    EXPECT_NEAR(cam->rect.width, c.used.width, 1e-6f);
    EXPECT_NEAR(cam->rect.height, c.used.height, 1e-6f);
    for (std::size_t i = 0; i < full.size(); ++i) {
      const Vec3 now = cam->WorldToScreenPoint(points[i]);
      EXPECT_NEAR(now.x, full[i].x, 1e-2f) << i;
      EXPECT_NEAR(now.y, full[i].y, 1e-2f) << i;
    }
  }
  // An empty rectangle draws nothing and keeps a finite projection.
  PJShadow::SetScissorRect(*cam, {1.2f, 0, 0.5f, 1});
  EXPECT_NEAR(cam->rect.width, -0.2f, 1e-6f);
  EXPECT_TRUE(std::isfinite(cam->projection_matrix()[0][0]));
}

// On the GPU: a floating cube under the projector darkens the ground below it to the shadow
// colour, the ground beyond its shadow stays lit, and the texture's one-pixel border is 0.
class PJShadowGlesTest : public OnGles<ShadowWorld> {};

TEST_F(PJShadowGlesTest, TheGroundUnderTheFigureIsDarkerAndTheBorderTexelsAreZero) {
  RenderSettings::Get().ambient_light = Color::White();
  auto ground = MeshPart(*world_, "Ground", nullptr, {MaterialOf("Vantrel/Diffuse", Color::White())});
  ground->object()->transform().set_local_scale({10, 0.1f, 10});
  ground->object()->transform().set_position({0, -0.05f, 0});
  Caster({0, 2, 0});
  PJShadow::setShadowSize(256);
  auto shadow = Projected();
  Step(2);
  auto frame = Read();
  ASSERT_TRUE(frame);
  auto at = [&](Vec3 world) {
    const Vec3 s = main_->WorldToScreenPoint(world);
    return Pixel(*frame, static_cast<int>(s.x), static_cast<int>(s.y));
  };
  // The shadow reaches 1.33 m out on the ground (the cube's top seen from the projector); the
  // cube itself hides the ground within 0.73 m of the middle from the camera.
  const Color shaded = at({1.0f, 0, 0}), lit = at({2.0f, 0, 0.5f}), beyond = at({3.2f, 0, 0});
  EXPECT_NEAR(shaded.g, 0.5f, 0.05f) << "the ground times the shadow colour";
  EXPECT_GT(lit.g, 0.9f);
  EXPECT_GT(beyond.g, 0.9f) << "outside the projection's square the clamped border reads 0";

  auto texels = Read(shadow->shadowTex().get());
  ASSERT_TRUE(texels);
  ASSERT_EQ(texels->width(), 256);
  EXPECT_GT(Pixel(*texels, 128, 128).r, 0.9f) << "the cube in the middle of the texture";
  for (int i = 0; i < 256; i += 15)
    for (auto [x, y] : {std::pair{0, i}, std::pair{255, i}, std::pair{i, 0}, std::pair{i, 255}})
      ASSERT_EQ(Pixel(*texels, x, y).r, 0.0f) << x << ", " << y;
}

}  // namespace
