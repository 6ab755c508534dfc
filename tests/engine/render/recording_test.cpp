/*
 * Checks what the render layer asks of a device by running frames, or calling Graphics directly,
 * and comparing the operations the recording device kept. A typical test builds cameras, quads and
 * small hook components, calls Step(), then filters the log with OpsOf(). The hook components note
 * the order of callbacks or capture state that exists only while a camera renders. The log and its
 * draw counts run on from one Step() to the next until ClearOps(), so a test that looks at a later
 * frame must clear it or index past the earlier entries. Shader globals, pools and settings are
 * process-wide, and the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render_fixture.h"

namespace torvo {
namespace {

using Events = std::vector<std::string>;

// Logs camera hooks with the number of draws the device had seen at that moment.
class Probe : public Component {
 public:
  // Both pointers are borrowed: the test body owns the event list and the fixture holds the
  // device, so both must outlive the last hook that can fire.
  Probe(Events* events, RecordingDevice* device) : events_(events), device_(device) {}
  void OnPreCull(Camera&) override { Add("pre_cull"); }
  void OnPreRender(Camera&) override { Add("pre_render"); }
  void OnPostRender(Camera&) override { Add("post_render"); }
  void OnWillRenderObject(Camera&) override { Add("will_render"); }
  void OnBecameVisible() override { Add("visible"); }
  void OnBecameInvisible() override { Add("invisible"); }

 protected:
  // The suffix places a hook relative to the drawing: "post_render@2" means two draws were already
  // recorded. The count covers the whole log, so it keeps growing over several frames.
  void Add(const std::string& what) {
    events_->push_back(what + "@" + std::to_string(device_->OpsOf(RecordedKind::kDraw).size()));
  }
  Events* events_;
  RecordingDevice* device_;
};

// An image effect that copies with the built-in blit and remembers what it was given.
class CopyEffect : public Probe {
 public:
  using Probe::Probe;
  // This is what puts the component in the camera's effect chain; a plain Probe on the same camera
  // only gets the ordinary hooks.
  bool HasImageEffect() const override { return true; }
  void OnRenderImage(Camera&, RenderTexture& source, RenderTexture* destination) override {
    Add("render_image");
    // Only the addresses are kept, for identity checks after the frame. One entry is added per
    // call, so index 1 belongs to the second frame rendered.
    sources.push_back(&source);
    destinations.push_back(destination);
    // The destination is passed on even when it is null, which makes the copy go to the screen.
    Graphics::Blit(&source, destination);
  }
  std::vector<RenderTexture*> sources, destinations;
};

// Gives these tests their own suite name while using the shared fixture unchanged.
class RecordingTest : public testing::RenderTest {};

TEST_F(RecordingTest, BlitRecordsPassKeywordsAndValuesInForce) {
  auto shader = std::make_shared<Shader>("Test/Effect");
  // Three passes make index 2, used by the first blit, the last valid one.
  shader->mutable_passes().resize(3);
  Material mat(shader, "effect");
  mat.EnableKeyword("BLOOM_ON");
  mat.SetFloat("_Intensity", 2.5f);
  // One keyword is set on the material and one globally, so the recorded list has to be the union
  // of both sources.
  ShaderGlobals::EnableKeyword("SHADOW_ON");
  ShaderGlobals::SetFloat("_Intensity", 9.0f);  // the material's own value wins
  ShaderGlobals::SetColor("_ShadowCol", Color(0.5f, 0.5f, 0.5f, 1.0f));
  // Source and target differ in size, and the source has an unusual format, so swapping the two in
  // the record would fail the checks below.
  auto src = RenderTexture::GetTemporary(320, 180, 0, RenderTextureFormat::kRGB111110Float);
  auto dst = RenderTexture::GetTemporary(160, 90);

  Graphics::Blit(src.get(), dst.get(), &mat, 2);

  auto blits = device_->OpsOf(RecordedKind::kBlit);
  ASSERT_EQ(blits.size(), 1u);
  const RecordedOp& op = *blits[0];
  EXPECT_EQ(op.pass, 2);
  EXPECT_EQ(op.shader, "Test/Effect");
  EXPECT_EQ(op.keywords, (std::vector<std::string>{"BLOOM_ON", "SHADOW_ON"}));
  EXPECT_EQ(op.target, dst->name());
  EXPECT_EQ(op.target_desc.width, 160);
  EXPECT_EQ(op.source, src->name());
  EXPECT_EQ(op.source_desc.format, RenderTextureFormat::kRGB111110Float);
  // The lookup gives null for a value that was not recorded, so this stops the test before the
  // dereference.
  ASSERT_NE(op.Value("_Intensity"), nullptr);
  EXPECT_FLOAT_EQ(op.Value("_Intensity")->f, 2.5f);
  ASSERT_NE(op.Value("_ShadowCol"), nullptr);
  EXPECT_EQ(op.Value("_ShadowCol")->v, Vec4(0.5f, 0.5f, 0.5f, 1.0f));
  ASSERT_NE(op.Value("_MainTex"), nullptr);
  // The blit itself binds the source as _MainTex; the test never sets it on the material.
  EXPECT_EQ(op.Value("_MainTex")->texture.render_texture, src);

  // Keywords are read when the blit is issued, not later.
  mat.DisableKeyword("BLOOM_ON");
  // The first record has to keep BLOOM_ON while this one lacks it, which shows that keywords are
  // captured per operation.
  Graphics::Blit(src.get(), nullptr, &mat, 0);
  // The list returned by OpsOf is a temporary, but its pointers lead to operations held by the
  // device, so the reference stays usable after this statement.
  const RecordedOp& second = *device_->OpsOf(RecordedKind::kBlit)[1];
  EXPECT_EQ(second.keywords, std::vector<std::string>{"SHADOW_ON"});
  EXPECT_EQ(second.target, "");  // the screen
}

TEST_F(RecordingTest, CameraHooksRunInOrderAroundTheDraws) {
  Events events;
  auto cam = MakeCamera("Cam");
  // The same class plays two parts: on the camera it logs the culling and rendering hooks, on the
  // quad below it logs will_render and the visibility changes.
  cam->object()->AddComponent<Probe>(&events, device_.get());
  auto opaque = MakeQuad("Opaque", {0, 0, 0}, ColorMaterial(Color::Red(), "red"));
  opaque->object()->AddComponent<Probe>(&events, device_.get());
  auto glass = ColorMaterial(Color(1, 1, 1, 0.5f), "glass");
  // The queue number, not the alpha of 0.5 in the colour, is what this test uses to move the quad
  // behind the opaque ones.
  glass->set_render_queue(3000);
  MakeQuad("Glass", {0, 0, 1}, glass);
  MakeQuad("Behind", {0, 0, -10}, ColorMaterial(Color::Green(), "culled"));  // behind the camera

  Step();

  // Will_render comes before pre_render because culling has already settled which objects are
  // drawn. Visibility is reported after post_render, once both draws are in the log.
  EXPECT_EQ(events, (Events{"pre_cull@0", "will_render@0", "pre_render@0", "post_render@2", "visible@2"}));
  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->material, "red");    // opaque first
  EXPECT_EQ(draws[1]->material, "glass");  // then the transparent queue
  auto clears = device_->OpsOf(RecordedKind::kClear);
  ASSERT_FALSE(clears.empty());
  EXPECT_TRUE(clears[0]->clear_color);  // no skybox material: the background colour

  // Moving the quad out of view makes it invisible once, after the frame's cameras.
  events.clear();
  // The camera stands at z = -5 looking along +z, so z = -20 is behind it.
  opaque->object()->transform().set_position({0, 0, -20});
  Step();
  // The log was not cleared: two draws from the first frame plus the glass alone in the second
  // give "invisible@3". Reading the count from the device keeps the expectation right if the scene
  // changes.
  EXPECT_EQ(events.back(), "invisible@" + std::to_string(device_->OpsOf(RecordedKind::kDraw).size()));
  EXPECT_FALSE(opaque->is_visible());
}

TEST_F(RecordingTest, CullingMaskAndLayerDistanceLeaveObjectsOut) {
  auto cam = MakeCamera("Cam");
  auto near_quad = MakeQuad("Near", {0, 0, 0}, ColorMaterial(Color::Red(), "near"));
  auto far_quad = MakeQuad("Far", {0, 0, 50}, ColorMaterial(Color::Red(), "far"));
  auto hidden = MakeQuad("Hidden", {0, 0, 0}, ColorMaterial(Color::Red(), "hidden"));
  hidden->object()->set_layer(5);
  // Clears bit 5 only, so layer 0, where the other two quads are, stays visible to the camera.
  cam->culling_mask &= ~(1u << 5);
  // The limit is per layer and index 0 is the quads' layer. From the camera at z = -5, "Near" is 5
  // units away and "Far" is 55, so only the latter exceeds 20.
  cam->layer_cull_distances[0] = 20.0f;

  Step();

  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->material, "near");
}

TEST_F(RecordingTest, ImageEffectChainWiresSourcesAndDestinations) {
  Events events;
  auto cam = MakeCamera("Cam");
  // The size differs from the 1280 x 720 screen, so a chain that sized its intermediates by the
  // screen would be noticed.
  cam->target_texture = RenderTexture::Create({640, 360, 24}, "Target");
  auto first = cam->object()->AddComponent<CopyEffect>(&events, device_.get());
  // It sits between the two effects on purpose: the chain must link the first directly to the
  // second across it.
  cam->object()->AddComponent<Probe>(&events, device_.get());  // not an effect: skipped in the chain
  auto second = cam->object()->AddComponent<CopyEffect>(&events, device_.get());
  MakeQuad("Quad", {0, 0, 0}, ColorMaterial(Color::Red()));

  Step();

  ASSERT_EQ(first->sources.size(), 1u);
  ASSERT_EQ(second->sources.size(), 1u);
  RenderTexture* scene = first->sources[0];
  // With two effects there is one texture between them: the scene goes to the first, the middle
  // texture to the second, and the second writes the camera's own target.
  RenderTexture* middle = first->destinations[0];
  ASSERT_NE(middle, nullptr);
  EXPECT_TRUE(scene->is_temporary());
  EXPECT_TRUE(middle->is_temporary());
  EXPECT_NE(scene, middle);
  EXPECT_EQ(scene->width(), 640);  // the camera's pixel size
  EXPECT_EQ(middle->width(), 640);
  EXPECT_EQ(second->sources[0], middle);
  EXPECT_EQ(second->destinations[0], cam->target_texture.get());

  // The scene was drawn into the chain's first source, then the two copies followed.
  auto draws = device_->OpsOf(RecordedKind::kDraw);
  // The copies are recorded as blits, so the draw list holds just the quad.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->target, scene->name());
  auto blits = device_->OpsOf(RecordedKind::kBlit);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0]->source, scene->name());
  EXPECT_EQ(blits[0]->target, middle->name());
  EXPECT_EQ(blits[1]->source, middle->name());
  EXPECT_EQ(blits[1]->target, "Target");
  // Effects run after OnPreRender and before OnPostRender; every intermediate went back.
  EXPECT_EQ(events, (Events{"pre_cull@0", "pre_cull@0", "pre_cull@0", "pre_render@0", "pre_render@0",
                            "pre_render@0", "render_image@1", "render_image@1", "post_render@1", "post_render@1",
                            "post_render@1"}));
  // Equal counts mean that no temporary is still handed out. The textures themselves remain in the
  // pool, which is why the pointers kept by the effects could be examined above.
  EXPECT_EQ(RenderTexture::FreeTemporaryCount(), RenderTexture::TemporaryCount());

  // Rendering to the right half of the screen, the last effect gets no destination and its
  // copy covers the camera's rectangle.
  cam->target_texture = nullptr;
  // The rectangle is in fractions of the screen: half of 1280 gives x = 640 and width 640, and the
  // full height gives 720, the viewport checked at the end.
  cam->rect = {0.5f, 0.0f, 0.5f, 1.0f};
  device_->ClearOps();
  Step();
  // The vectors were not cleared with the device's log, so each holds one entry per frame and
  // index 1 is the new one.
  ASSERT_EQ(second->destinations.size(), 2u);
  EXPECT_EQ(second->destinations[1], nullptr);
  // Height is the telling number here: the width is 640 both for the old target and for half the
  // screen.
  EXPECT_EQ(first->sources[1]->height(), 720);  // the camera's pixel size, not the old target's
  const RecordedOp& last = *device_->OpsOf(RecordedKind::kBlit).back();
  EXPECT_EQ(last.target, "");
  EXPECT_EQ(last.viewport, (Rect{640, 0, 640, 720}));
}

TEST_F(RecordingTest, WithoutImageEffectSupportTheChainIsSkipped) {
  Events events;
  // The flag is process-wide and must be set before Step(); the fixture restores it for the next
  // test.
  SystemInfo::Get().supports_image_effects = false;
  auto cam = MakeCamera("Cam");
  auto effect = cam->object()->AddComponent<CopyEffect>(&events, device_.get());
  Step();
  EXPECT_TRUE(effect->sources.empty());
  // The at() call throws on an empty log, so a frame that recorded no clear fails here and is not
  // read out of bounds.
  EXPECT_EQ(device_->OpsOf(RecordedKind::kClear).at(0)->target, "");  // drawn straight to the screen
}

TEST_F(RecordingTest, CamerasRenderByDepthAndCommandBuffersRunAtTheirEvents) {
  // The later camera is created first, so creation order alone would give the wrong sequence;
  // depth -1 has to run before depth 5.
  auto late = MakeCamera("Late");
  late->depth = 5;
  // Clearing depth only keeps the colours of the earlier camera, and the log tells the two kinds
  // of clear apart.
  late->clear_flags = CameraClearFlags::kDepth;
  auto early = MakeCamera("Early");
  early->depth = -1;
  early->clear_flags = CameraClearFlags::kSolidColor;
  early->background_color = Color::Green();
  MakeQuad("Quad", {0, 0, 0}, ColorMaterial(Color::Red(), "quad"));
  auto cb = std::make_shared<CommandBuffer>("after opaque");
  const int tmp = PropertyToID("_Grab");
  // The buffer never releases this texture itself, which leaves it to the camera to hand it back,
  // as the last check confirms.
  cb->GetTemporaryRT(tmp, {128, 128});
  cb->Blit(RenderTargetIdentifier::CameraTarget(), RenderTargetIdentifier::Temporary(tmp));
  cb->EnableShaderKeyword("GRABBED");
  // Only one camera gets the buffer, so exactly one blit is expected although two cameras draw the
  // quad.
  late->AddCommandBuffer(CameraEvent::kAfterForwardOpaque, cb);

  Step();

  std::vector<std::string> seq;
  // Reduces the log to clears, draws and blits. Other kinds, such as target changes, are left out
  // so that the expected sequence does not depend on them.
  for (const auto& op : device_->ops()) {
    if (op.kind == RecordedKind::kClear) seq.push_back(op.clear_color ? "clear_color" : "clear_depth");
    if (op.kind == RecordedKind::kDraw) seq.push_back("draw");
    if (op.kind == RecordedKind::kBlit) seq.push_back("blit->" + std::string(op.target.empty() ? "screen" : "temp"));
  }
  // The first clear and draw belong to the camera of depth -1. The second pair belongs to the
  // other, followed by its buffer's copy once the opaque quad is down.
  EXPECT_EQ(seq, (std::vector<std::string>{"clear_color", "draw", "clear_depth", "draw", "blit->temp"}));
  // Unlike the per-draw keywords of fog, a keyword enabled by a command buffer changes the global
  // set and is still on after the frame.
  EXPECT_TRUE(ShaderGlobals::IsKeywordEnabled("GRABBED"));
  EXPECT_EQ(RenderTexture::FreeTemporaryCount(), RenderTexture::TemporaryCount());  // the buffer's temp went back
}

TEST_F(RecordingTest, ReplacementShaderDrawsOnlyMatchingTagsWithTheirValues) {
  auto caster = std::make_shared<Shader>("Test/Caster");
  caster->mutable_passes().resize(1);
  // The replacement is drawn for objects whose own shader has the same value under the tag named
  // in SetReplacementShader.
  caster->set_tag("RenderType", "Opaque");
  auto cam = MakeCamera("Shadow");
  cam->SetReplacementShader(caster, "RenderType");
  MakeQuad("Solid", {0, 0, 0}, ColorMaterial(Color::Red(), "solid"));  // Torvo/Unlit/Color is "Opaque"
  auto ui = std::make_shared<Material>(Shader::Find("Torvo/UI/Default"), "ui");
  MakeQuad("Ui", {0, 0, 0}, ui);

  Step();

  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->shader, "Test/Caster");
  ASSERT_NE(draws[0]->Value("_Color"), nullptr);
  // The shader is the caster's but the values still come from the quad's material: red arrives as
  // (1, 0, 0, 1).
  EXPECT_EQ(draws[0]->Value("_Color")->v, Vec4(1, 0, 0, 1));
}

TEST_F(RecordingTest, FogAndLightmapReachTheDrawAsKeywords) {
  MakeCamera("Cam");
  RenderSettings::Get().fog = true;
  RenderSettings::Get().fog_mode = FogMode::kLinear;
  // The renderer's lightmap_index points into this list, so index 0 needs an entry here before the
  // frame is drawn.
  LightmapSettings::Get().lightmaps.push_back({std::make_shared<Texture2D>("Lightmap-0", 4, 4), nullptr});
  auto lit = MakeQuad("Lit", {0, 0, 0}, std::make_shared<Material>(Shader::Find("Torvo/Lit/Diffuse")));
  lit->lightmap_index = 0;
  lit->lightmap_scale_offset = {0.5f, 0.5f, 0.25f, 0.0f};
  Step();
  const RecordedOp& draw = *device_->OpsOf(RecordedKind::kDraw).at(0);
  // Neither keyword is set by the test. They follow from the fog settings and the lightmap index,
  // and the comparison is exact, so an extra keyword would fail too.
  EXPECT_EQ(draw.keywords, (std::vector<std::string>{"FOG_LINEAR", "LIGHTMAP_ON"}));
  ASSERT_NE(draw.Value("torvo_LightmapST"), nullptr);
  EXPECT_EQ(draw.Value("torvo_LightmapST")->v, Vec4(0.5f, 0.5f, 0.25f, 0.0f));
  EXPECT_FALSE(ShaderGlobals::IsKeywordEnabled("FOG_LINEAR"));  // per draw, not left behind
}

TEST_F(RecordingTest, ProjectorDrawsItsMaterialOnOpaqueReceiversInItsFrustum) {
  // The camera stands farther back than usual so that the quad at x = 4 is within its view and is
  // left out by the projector alone.
  auto cam = MakeCamera("Cam", {0, 0, -20});
  auto proj_object = world_->CreateObject("PJShadow");
  proj_object->transform().set_position({0, 0, -2});
  auto projector = proj_object->AddComponent<Projector>();
  projector->orthographic = true;
  // The size is half the height of the box, so it reaches from y = -1 to 1. "Under" spans -0.5 to
  // 0.5 and is inside, while "Aside" spans x from 3.5 to 4.5.
  projector->orthographic_size = 1.0f;
  projector->material = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Texture"), "shadow");
  MakeQuad("Under", {0, 0, 0}, ColorMaterial(Color::Red(), "under"));
  MakeQuad("Aside", {4, 0, 0}, ColorMaterial(Color::Red(), "aside"));  // seen by the camera only
  // This quad overlaps the projector's box, so only the layer mask below can keep the shadow off
  // it.
  auto ignored = MakeQuad("Ignored", {0, 0.5f, 0.5f}, ColorMaterial(Color::Red(), "ignored"));
  ignored->object()->set_layer(3);
  projector->ignore_layers = 1u << 3;

  Step();

  std::vector<std::string> materials;
  for (const auto* op : device_->OpsOf(RecordedKind::kDraw)) materials.push_back(op->material);
  // Three quads plus one projector pass. A second receiver would make it five.
  ASSERT_EQ(materials.size(), 4u);
  EXPECT_EQ(materials.back(), "shadow");  // once: only "Under" is inside and not ignored
  EXPECT_EQ(std::count(materials.begin(), materials.end(), "shadow"), 1);
  const RecordedOp& shadow = *device_->OpsOf(RecordedKind::kDraw).back();
  ASSERT_NE(shadow.Value("torvo_Projector"), nullptr);
  // World positions go first into the projector's space and then through its projection, so the
  // order of the product matters.
  EXPECT_EQ(shadow.Value("torvo_Projector")->m, projector->projection_matrix() * projector->world_to_projector_matrix());
  // The projector redraws the receiver's own mesh, so the recorded model matrix is that of
  // "Under", here the identity.
  EXPECT_EQ(shadow.model, glm::translate(Mat4(1.0f), Vec3(0, 0, 0)));
}

// Draws a mesh at once from OnPreRender, as a depth pre-pass does, with a saved matrix state.
class PrePass : public Component {
 public:
  // The first draw uses a projection loaded between push and pop, the second whatever the pop
  // brought back. Both are issued at once, ahead of the scene's own draws.
  void OnPreRender(Camera& camera) override {
    Graphics::PushMatrix();
    Graphics::LoadProjectionMatrix(projection);
    Graphics::DrawMeshNow(*Mesh::Quad(), Mat4(1.0f), *material);
    Graphics::PopMatrix();
    Graphics::DrawMeshNow(*Mesh::Quad(), Mat4(1.0f), *material);
    // Taken while the camera is rendering, so the test can compare it with the view recorded for
    // both draws.
    camera_view = camera.world_to_camera_matrix();
  }
  std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"), "prepass");
  // A diagonal of twos is unlike a projection the camera would produce, so the two draws cannot be
  // confused.
  Mat4 projection = Mat4(2.0f);
  Mat4 camera_view{1.0f};
};

TEST_F(RecordingTest, HooksDrawWithTheCameraMatricesAndThePushedState) {
  auto cam = MakeCamera("Cam");
  auto pre = cam->object()->AddComponent<PrePass>();
  // The scene has no quads, so the hook is the only source of draws.
  Step();
  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->projection, Mat4(2.0f));
  EXPECT_EQ(draws[0]->view, pre->camera_view);
  EXPECT_EQ(draws[1]->projection, cam->projection_matrix());  // restored by PopMatrix
  EXPECT_EQ(draws[1]->view, pre->camera_view);
  // The hook's push and pop were balanced, so the stack is empty now; a further pop has to report
  // that in the log.
  Graphics::PopMatrix();
  EXPECT_TRUE(log_.Contains("Torvo.Graphics.PopMatrix: no matrices were pushed"));
}

TEST_F(RecordingTest, ClonedRendererInstancesItsOwnMaterial) {
  auto r = MakeQuad("Quad", {0, 0, 0}, ColorMaterial(Color::Red(), "shared"));
  r->lightmap_index = 2;
  // Asking for the material replaces the shared one by an instance. It has to happen before
  // Clone() for the copy to inherit that instance.
  auto own = r->material();
  auto copy = std::dynamic_pointer_cast<MeshRenderer>(r->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->lightmap_index, 2);
  EXPECT_EQ(copy->shared_material(), own);  // the original's instance is the copy's shared one
  EXPECT_NE(copy->material(), own);         // and the copy makes its own from it
  EXPECT_EQ(own->name(), "shared (Instance)");
}

TEST_F(RecordingTest, KeptOperationsStayBounded) {
  device_->set_max_ops(10);
  // The loop index is written into the red channel, so the last of the 25 clears, i = 24, can be
  // recognised by 0.24.
  for (int i = 0; i < 25; ++i) Graphics::ClearRenderTarget(true, true, Color(i / 100.0f, 0, 0, 1));
  EXPECT_EQ(device_->total_ops(), 25u);
  // An upper bound and not an exact number: the device may keep fewer than the limit.
  ASSERT_LE(device_->ops().size(), 10u);
  EXPECT_FLOAT_EQ(device_->ops().back().color.r, 0.24f);  // the newest are the ones kept
  // A limit of zero stops new operations from being kept but not from being counted. The total
  // rises to 26 while the entry with 0.24 is still the newest one kept.
  device_->set_max_ops(0);
  Graphics::ClearRenderTarget(true, true, Color::Black());
  EXPECT_EQ(device_->total_ops(), 26u);
  EXPECT_FLOAT_EQ(device_->ops().back().color.r, 0.24f);
}

TEST_F(RecordingTest, ATargetFreedWhileCurrentReadsAsTheScreen) {
  // With the shortest lifetime a single tick is enough to drop the texture; the fixture's usual 15
  // would keep it.
  RenderTexture::SetTemporaryLifetime(1);
  auto temp = RenderTexture::GetTemporary(32, 32);
  Graphics::SetRenderTarget(temp.get());
  RenderTexture::ReleaseTemporary(temp);
  // The test's own reference has to go as well, or the texture would survive the tick.
  temp.reset();
  RenderTexture::TickTemporaryPool();  // the pool drops its last reference
  EXPECT_EQ(device_->current_target(), nullptr);
  // Records an operation after the target has gone, to show that the log then names the screen.
  device_->Present();
  EXPECT_EQ(device_->ops().back().target, "");
}

TEST_F(RecordingTest, EveryMaterialSlotCanBeInstanced) {
  auto mesh = Mesh::Quad();
  // Each sub-mesh is drawn with the material of the same index, so the second slot would have
  // nothing to draw without this.
  mesh->SetTriangles(mesh->triangles(0), 1);  // a second sub-mesh with the same triangles
  auto a = ColorMaterial(Color::Red(), "A");
  auto b = ColorMaterial(Color::Red(), "B");
  auto r = MakeQuad("Two", {0, 0, 0}, a);
  r->object()->GetComponent<MeshFilter>()->mesh = mesh;
  // Writes the slots directly, so no instances exist until materials() is called.
  r->shared_materials = {a, b};
  auto other = MakeQuad("Other", {0, 0, 0}, b);  // shares B

  auto own = r->materials();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0]->name(), "A (Instance)");
  EXPECT_EQ(own[1]->name(), "B (Instance)");
  // The comparison is by pointer, so a call that made fresh copies would fail even if their
  // contents were equal.
  EXPECT_EQ(r->materials(), own);  // made once
  EXPECT_EQ(r->material(), own[0]);
  own[1]->SetColor("_Color", Color::Green());
  MakeCamera("Cam");
  Step();

  std::map<std::string, Vec4> drawn;
  // Keyed by material name, which works because the three names drawn are distinct: "A
  // (Instance)", "B (Instance)" and "B".
  for (const RecordedOp* d : device_->OpsOf(RecordedKind::kDraw)) drawn[d->material] = d->Value("_Color")->v;
  EXPECT_EQ(drawn["B (Instance)"], Color::Green().ToVec4());
  EXPECT_EQ(drawn["B"], Color::Red().ToVec4());  // the other renderer and the shared material keep theirs
  EXPECT_EQ(b->GetColor("_Color"), Color::Red());

  // A slot assigned anew, even straight through the vector, is copied again on the next call.
  auto c = ColorMaterial(Color::Blue(), "C");
  // Goes round every setter, so materials() itself has to notice that the slot no longer holds the
  // instance it made.
  r->shared_materials[1] = c;
  auto again = r->materials();
  // Only the changed slot gets a new instance; the colour or other edits made to the untouched one
  // would otherwise be lost.
  EXPECT_EQ(again[0], own[0]);
  EXPECT_EQ(again[1]->name(), "C (Instance)");
  again[1]->SetColor("_Color", Color::White());
  EXPECT_EQ(c->GetColor("_Color"), Color::Blue());
  EXPECT_NE(other->shared_material(), c);
}

// Reads, after the scene was drawn, what the camera's command buffers left behind.
class TemporaryProbe : public Component {
 public:
  explicit TemporaryProbe(int id) : id_(id) {}
  void OnPostRender(Camera&) override {
    held = ShaderGlobals::GetTexture(id_).render_texture;
    // Asks for the same size as the buffer's texture, so the pool could return that very one if it
    // had already been given back.
    auto fresh = RenderTexture::GetTemporary({64, 64});
    handed_out_again = fresh == held;
    // Given back at once, otherwise the test's final count of free temporaries would be one short.
    RenderTexture::ReleaseTemporary(fresh);
  }
  std::shared_ptr<RenderTexture> held;
  // Starts as true so that the test fails if the hook never runs.
  bool handed_out_again = true;

 private:
  int id_;
};

TEST_F(RecordingTest, CommandBufferTemporariesLiveUntilTheCameraHasFinished) {
  auto cam = MakeCamera("Cam");
  const int grab = PropertyToID("_GrabTex");
  auto make = std::make_shared<CommandBuffer>("make");
  make->GetTemporaryRT(grab, {64, 64});
  make->Blit(RenderTargetIdentifier::CameraTarget(), RenderTargetIdentifier::Temporary(grab));
  auto use = std::make_shared<CommandBuffer>("use");  // a later buffer reads it by its id
  use->Blit(RenderTargetIdentifier::Temporary(grab), RenderTargetIdentifier::CameraTarget());
  cam->AddCommandBuffer(CameraEvent::kAfterForwardOpaque, make);
  // This event comes after the one that creates the texture; in the opposite order the id would
  // not yet name anything.
  cam->AddCommandBuffer(CameraEvent::kAfterForwardAlpha, use);
  auto probe = cam->object()->AddComponent<TemporaryProbe>(grab);

  Step();

  EXPECT_FALSE(log_.Contains("unknown texture"));
  auto blits = device_->OpsOf(RecordedKind::kBlit);
  ASSERT_EQ(blits.size(), 2u);
  // Shows that the second buffer found the first one's texture and not another made for the same
  // id.
  EXPECT_EQ(blits[1]->source, blits[0]->target);
  ASSERT_TRUE(probe->held);
  EXPECT_FALSE(probe->handed_out_again);  // still in use while the camera renders
  EXPECT_EQ(RenderTexture::FreeTemporaryCount(), RenderTexture::TemporaryCount());  // all back after it
}

// A temporary of -2 x -2 is half the camera, taken anew each frame; after a buffer that copied
// into it, the transparent objects still draw into the camera's own target.
TEST_F(RecordingTest, CameraSizedTemporariesFollowTheScreenAndDrawingGoesOnInTheTarget) {
  auto cam = MakeCamera("Cam");
  // Makes the camera draw into an intermediate, which has a name to compare; the screen is
  // recorded with an empty one.
  cam->force_into_render_texture = true;
  const int copy = PropertyToID("_HalfCopy");
  auto cb = std::make_shared<CommandBuffer>("half copy");
  cb->GetTemporaryRT(copy, {-2, -2});
  cb->Blit(RenderTargetIdentifier::CameraTarget(), RenderTargetIdentifier::Temporary(copy));
  // Runs between the copy's source being ready and the glass being drawn, so the copy leaves its
  // own target current just before the transparent pass.
  cam->AddCommandBuffer(CameraEvent::kBeforeForwardAlpha, cb);
  auto glass = ColorMaterial(Color::White(), "glass");
  glass->set_render_queue(kTransparentQueue + 500);
  MakeQuad("Glass", {0, 0, 0}, glass);
  Step(3);

  auto blits = device_->OpsOf(RecordedKind::kBlit);
  ASSERT_FALSE(blits.empty());
  // The screen is 1280 x 720, so a factor of two gives 640 x 360.
  EXPECT_EQ(blits[0]->target_desc.width, 640);
  EXPECT_EQ(blits[0]->target_desc.height, 360);
  auto draws = device_->OpsOf(RecordedKind::kDraw);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back()->target, blits[0]->source) << "the glass goes into the camera's intermediate";
  ASSERT_TRUE(draws.back()->Value("torvo_Time"));
  EXPECT_NEAR(draws.back()->Value("torvo_Time")->v.x, world_->time().time_since_level_load(), 1e-4);

  world_->application().set_screen_size(800, 600);
  // Drops the operations of the old size, so the first blit found below belongs to the resized
  // screen: 800 x 600 halves to 400 x 300. The pointers held in blits and draws are stale from
  // here, hence the new query.
  device_->ClearOps();
  Step();
  blits = device_->OpsOf(RecordedKind::kBlit);
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits[0]->target_desc.width, 400);
  EXPECT_EQ(blits[0]->target_desc.height, 300);
}

TEST_F(RecordingTest, AfterTheImageEffectsTheCameraTargetIsTheFinalOne) {
  Events events;
  auto cam = MakeCamera("Cam");
  // An effect makes the camera draw its scene into a temporary, so the camera target means one
  // texture before the chain and another after it.
  cam->object()->AddComponent<CopyEffect>(&events, device_.get());
  auto last = std::make_shared<CommandBuffer>("last");
  last->SetRenderTarget(RenderTargetIdentifier::CameraTarget());
  cam->AddCommandBuffer(CameraEvent::kAfterEverything, last);
  Step();
  // The scene's intermediate went back to the pool; the buffer must not draw into it.
  const RecordedOp& target = *device_->OpsOf(RecordedKind::kSetTarget).back();
  EXPECT_EQ(target.target, "");
  EXPECT_EQ(target.viewport, (Rect{0, 0, 1280, 720}));
}

TEST_F(RecordingTest, SkinMatricesFollowTheBonesRelativeToTheRenderer) {
  auto mesh = Mesh::Quad();
  // One weight entry per vertex is needed for the mesh to be skinned.
  mesh->bone_weights.assign(mesh->positions.size(), BoneWeight{});
  // Bone 0 binds two units right of the mesh origin; bone 1 is missing.
  mesh->bind_poses = {glm::translate(Mat4(1.0f), Vec3(-2, 0, 0)), Mat4(1.0f)};
  auto body = world_->CreateObject("Body");
  body->transform().set_position({1, 0, 0});
  auto bone = world_->CreateObject("Bone");
  bone->transform().set_position({3, 0, 0});  // where the bind pose puts it: no movement
  auto skinned = body->AddComponent<SkinnedMeshRenderer>();
  skinned->shared_mesh = mesh;
  skinned->bones = {SharedFrom(&bone->transform())};
  skinned->set_shared_material(ColorMaterial(Color::Red()));

  // The bone is at x = 3 and the body at x = 1, so the bone is 2 to the right in the body's space;
  // the bind pose's -2 cancels it and leaves the identity.
  EXPECT_EQ(skinned->SkinMatrices(), (std::vector<Mat4>{Mat4(1.0f), Mat4(1.0f)}));
  bone->transform().set_position({3, 1, 0});
  // Raising the bone by 1 moves only its own matrix. The body's position must not appear in it, as
  // the model matrix already adds that.
  const std::vector<Mat4> moved{glm::translate(Mat4(1.0f), Vec3(0, 1, 0)), Mat4(1.0f)};
  EXPECT_EQ(skinned->SkinMatrices(), moved);

  MakeCamera("Cam");
  Step();
  EXPECT_EQ(device_->OpsOf(RecordedKind::kDraw).at(0)->bones, moved);

  // One more than the limit gives an empty list and not a shortened one.
  mesh->bind_poses.assign(static_cast<std::size_t>(kMaxSkinBones) + 1, Mat4(1.0f));
  EXPECT_TRUE(skinned->SkinMatrices().empty());  // too many bones: the bind pose is drawn
}

TEST_F(RecordingTest, APosedSkinIsCulledWhereItIsDrawnNotWhereItWasBound) {
  auto mesh = Mesh::Quad();
  mesh->bone_weights.assign(mesh->positions.size(), BoneWeight{});
  // With an identity bind pose and the body at the origin, the skin matrix equals the bone's
  // position, so the quad goes wherever the bone goes.
  mesh->bind_poses = {Mat4(1.0f)};
  auto bone = world_->CreateObject("Bone");
  auto skinned = world_->CreateObject("Body")->AddComponent<SkinnedMeshRenderer>();
  skinned->shared_mesh = mesh;
  skinned->bones = {SharedFrom(&bone->transform())};
  skinned->set_shared_material(ColorMaterial(Color::Red()));
  MakeCamera("Cam", {20, 0, -5});  // sees x 16..24 only

  Step();
  EXPECT_TRUE(device_->OpsOf(RecordedKind::kDraw).empty());  // still bound at the origin
  // Only the bone moves. The body stays at x = 0, out of view, so culling by the body's transform
  // or by the unposed mesh would still drop the draw.
  bone->transform().set_position({20, 0, 0});
  device_->ClearOps();
  Step();
  EXPECT_EQ(device_->OpsOf(RecordedKind::kDraw).size(), 1u);
  EXPECT_EQ(skinned->bounds().center, Vec3(20, 0, 0));
}

}  // namespace
}  // namespace torvo
