// Pixel tests on the GLES 3 device (Mesa's llvmpipe over EGL surfaceless in CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "gles_fixture.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "torvo/ui/text.h"

namespace torvo {
namespace {

TEST_F(GlesTest, RedQuadInFrontOfBlueClear) {
  BlueCamera();
  auto quad = world_->CreateObject("Quad");
  quad->transform().set_local_scale({2, 2, 1});
  quad->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
  auto mat = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"));
  mat->SetColor("_Color", Color::Red());
  quad->AddComponent<MeshRenderer>()->set_shared_material(mat);

  Step();

  auto px = Read();
  ASSERT_TRUE(px);
  ASSERT_EQ(px->width(), 64);
  ASSERT_EQ(px->height(), 48);
  ExpectColor(Pixel(*px, 32, 24), Color::Red(), "centre");
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}}) ExpectColor(Pixel(*px, x, y), Color::Blue(), "corner");
}

// A variant is compiled at its first draw and kept, so the counter rises only when a new set of
// the shader's own keywords is drawn.
TEST_F(GlesTest, KeywordVariantCompilesOnceAndSelectsTheCode) {
  auto shader = Shader::FromJson(R"({"name": "Test/Variant", "keywords": ["GREEN_ON"],
    "passes": [{"zwrite": false, "ztest": "always", "cull": "off",
      "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
      "fragment": "out vec4 o;\nvoid main() {\n#ifdef GREEN_ON\n o = vec4(0,1,0,1);\n#else\n o = vec4(1,0,0,1);\n#endif\n}"}]})").value_or(nullptr);
  ASSERT_TRUE(shader);
  Material mat(shader, "variant");
  // The device, and with it the counter, is shared by the suite's tests, so only the difference
  // from here counts.
  const int before = GetGlesStats(*device_)->program_compilations;
  auto rt = RenderTexture::Create({8, 8});

  mat.EnableKeyword("GREEN_ON");
  mat.EnableKeyword("UNRELATED");  // not one of the shader's keywords: same variant
  for (int i = 0; i < 3; ++i) Graphics::Blit(nullptr, rt.get(), &mat, 0);
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations, before + 1);
  ExpectColor(Pixel(*Read(rt.get()), 4, 4), Color::Green(), "GREEN_ON");

  mat.DisableKeyword("GREEN_ON");
  Graphics::Blit(nullptr, rt.get(), &mat, 0);
  ExpectColor(Pixel(*Read(rt.get()), 4, 4), Color::Red(), "no keyword");
  ShaderGlobals::EnableKeyword("GREEN_ON");  // a global keyword selects the same cached variant
  Graphics::Blit(nullptr, rt.get(), &mat, 0);
  ExpectColor(Pixel(*Read(rt.get()), 4, 4), Color::Green(), "global GREEN_ON");
  // One compilation for GREEN_ON and one for no keyword; the global switch found the first of them
  // again.
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations, before + 2);
}

// Neither texture has been drawn before, so both are first used within this one blit. The result
// tells mistakes apart: yellow (1,1,0) when each sampler has its own texture, (1,0,0) when both
// read the red one, (0,1,0) when both read the green one, and black when they are swapped.
TEST_F(GlesTest, TwoFreshTexturesInOneDrawKeepTheirOwnUnits) {
  auto shader = Shader::FromJson(R"({"name": "Test/TwoTextures", "passes": [{"zwrite": false, "ztest": "always", "cull": "off",
    "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
    "fragment": "uniform sampler2D _A;\nuniform sampler2D _B;\nout vec4 o;\nvoid main() { o = vec4(texture(_A, vec2(0.5)).r, texture(_B, vec2(0.5)).g, 0.0, 1.0); }"}]})").value_or(nullptr);
  ASSERT_TRUE(shader);
  auto solid = [](const char* name, Color c) {
    auto t = std::make_shared<Texture2D>(name, 2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) t->SetPixel(x, y, c);
    return t;
  };
  Material mat(shader);
  mat.SetTexture("_A", solid("red", Color::Red()));
  mat.SetTexture("_B", solid("green", Color::Green()));
  auto rt = RenderTexture::Create({4, 4});
  Graphics::Blit(nullptr, rt.get(), &mat, 0);
  ExpectColor(Pixel(*Read(rt.get()), 2, 2), Color(1, 1, 0, 1), "red from _A, green from _B");
}

// Three positions allow indices 0 to 2, so the 7 makes the mesh invalid. It is refused without a
// draw call being counted, and the later attempts are refused again without another log line.
TEST_F(GlesTest, ABrokenMeshIsReportedOnceAndDrawsNothing) {
  Mesh bad("broken");
  bad.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  bad.SetTriangles({0, 1, 7});
  Material m(Shader::Find("Torvo/Unlit/Color"));
  const int draws = GetGlesStats(*device_)->draw_calls;
  for (int i = 0; i < 3; ++i) Graphics::DrawMeshNow(bad, Mat4(1.0f), m);
  EXPECT_EQ(GetGlesStats(*device_)->draw_calls, draws);
  EXPECT_EQ(log_.Count("broken: index 7 out of range"), 1u);
  bad.SetTriangles({0, 1, 2});  // mended: drawn
  Graphics::DrawMeshNow(bad, Mat4(1.0f), m);
  EXPECT_EQ(GetGlesStats(*device_)->draw_calls, draws + 1);
}

// The JSON parses, so the shader exists; the undeclared name in the fragment code only comes to
// light when the first blit builds the pass.
TEST_F(GlesTest, AShaderThatFailsToBuildBecomesUnsupported) {
  auto shader = Shader::FromJson(R"({"name": "Test/Broken", "passes": [{"vertex": "void main() { gl_Position = vec4(0.0); }",
    "fragment": "out vec4 o; void main() { o = undefined_thing; }"}]})").value_or(nullptr);
  ASSERT_TRUE(shader);
  Material m(shader);
  auto rt = RenderTexture::Create({4, 4});
  Graphics::Blit(nullptr, rt.get(), &m, 0);
  EXPECT_FALSE(shader->is_supported());
  EXPECT_EQ(log_.Count("shader \"Test/Broken\" pass 0 failed to build"), 1u);
  Graphics::Blit(nullptr, rt.get(), &m, 0);  // skipped, not rebuilt
  EXPECT_EQ(log_.Count("failed to build"), 1u);
}

// Reading or sampling a target with 4 samples a pixel needs them resolved to one value first; both
// paths are tried.
TEST_F(GlesTest, MultisampledTargetResolvesForSamplingAndReadBack) {
  auto msaa = RenderTexture::Create({16, 16, 24, RenderTextureFormat::kARGB32, 4}, "msaa");
  Graphics::SetRenderTarget(msaa.get());
  Graphics::ClearRenderTarget(true, true, Color::Red());
  ExpectColor(Pixel(*Read(msaa.get()), 3, 3), Color::Red(), "read back");
  auto plain = RenderTexture::Create({16, 16}, "plain");
  // The read above has already resolved a red image. Clearing to green must make that result
  // stale, or the blit would copy the old red.
  Graphics::SetRenderTarget(msaa.get());
  Graphics::ClearRenderTarget(true, true, Color::Green());  // drawn again after the resolve
  Graphics::Blit(msaa.get(), plain.get());
  ExpectColor(Pixel(*Read(plain.get()), 8, 8), Color::Green(), "sampled");
}

TEST_F(GlesTest, BlitCopiesBetweenFormatsAndTheChainReachesTheScreen) {
  // A yellow clear in a half-float texture, copied to an 11-11-10 one and then to the screen.
  auto half = RenderTexture::Create({16, 16, 0, RenderTextureFormat::kARGBHalf}, "half");
  // The colour uses only 0 and 1, which both float formats hold exactly, so the comparison is not
  // blurred by their precision; the packed format has no alpha, which ExpectColor does not
  // compare.
  auto packed = RenderTexture::Create({16, 16, 0, RenderTextureFormat::kRGB111110Float}, "packed");
  Graphics::SetRenderTarget(half.get());
  Graphics::ClearRenderTarget(true, true, Color(1, 1, 0, 1));
  Graphics::Blit(half.get(), packed.get());
  ExpectColor(Pixel(*Read(packed.get()), 8, 8), Color(1, 1, 0, 1), "packed float");
  Graphics::Blit(packed.get(), nullptr);
  ExpectColor(Pixel(*Read(), 10, 10), Color(1, 1, 0, 1), "screen");
}

TEST_F(GlesTest, ScreenshotIsAPngWithTheTopRowFirst) {
  auto cam = BlueCamera();
  cam->rect = {0, 0, 1, 0.5f};  // bottom half
  cam->background_color = Color::Red();
  Graphics::SetRenderTarget(nullptr);
  // The camera clears only its own rect, rows 0 to 23 of 48, so the blue laid down here survives
  // in rows 24 to 47.
  Graphics::ClearRenderTarget(true, true, Color::Blue());
  renderer_->set_present(false);
  renderer_->RenderFrame();

  testing::TempDir dir;
  const std::string path = (dir / "shot.png").string();
  const Status saved = SaveScreenshot(*device_, nullptr, path);
  ASSERT_TRUE(saved.ok()) << saved;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto decoded = Texture2D::Decode("shot", bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_EQ((*decoded)->width(), 64);
  // GetPixel counts rows from the bottom, the PNG from the top, so row 2 here comes from near the
  // end of the file's rows.
  ExpectColor((*decoded)->GetPixel(5, 2), Color::Red(), "bottom");
  ExpectColor((*decoded)->GetPixel(5, 45), Color::Blue(), "top");

  // Scaled down to a quarter: the same halves, the right way up; a size beyond any texture is refused.
  const std::string small = (dir / "small.png").string();
  // Both sides shrink by 4, so the 24 red rows become rows 0 to 5 of 12, and rows 1 and 10 lie
  // well inside their halves.
  ASSERT_TRUE(SaveScreenshot(*device_, nullptr, small, 16, 12).ok());
  std::ifstream small_in(small, std::ios::binary);
  auto scaled = Texture2D::Decode("small", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(small_in)), {}));
  ASSERT_TRUE(scaled.ok()) << scaled.status();
  EXPECT_EQ((*scaled)->width(), 16);
  EXPECT_EQ((*scaled)->height(), 12);
  ExpectColor((*scaled)->GetPixel(3, 1), Color::Red(), "small bottom");
  ExpectColor((*scaled)->GetPixel(3, 10), Color::Blue(), "small top");
  EXPECT_EQ(SaveScreenshot(*device_, nullptr, small, Texture2D::kMaxSize + 1, 12).code(), StatusCode::kInvalidArgument);
  const Status missing = SaveScreenshot(*device_, nullptr, (dir / "missing" / "x.png").string());
  EXPECT_EQ(missing.code(), StatusCode::kNotFound) << missing;
  // Searching with rfind from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(missing.detail().rfind("screenshot: ", 0), 0u) << missing;
}

TEST_F(GlesTest, EveryBuiltInShaderVariantBuilds) {
  auto rt = RenderTexture::Create({8, 8, 24});
  Graphics::SetRenderTarget(rt.get());
  // Each variant also in its skinned form, which reads the mesh's inputs through the skin.
  auto skinned = Mesh::Quad();
  // One weight per vertex, and one bind pose to go with the single bone, give the mesh what a
  // skinned draw reads.
  skinned->bone_weights.assign(skinned->positions.size(), BoneWeight{});
  skinned->bind_poses = {Mat4(1.0f)};
  const std::vector<Mat4> bones{Mat4(1.0f)};
  DrawState skin;
  skin.bones = bones;
  for (const char* name : {"Hidden/Torvo/Blit", "Torvo/Unlit/Color", "Torvo/Unlit/Texture", "Torvo/Lit/Diffuse",
                           "Torvo/UI/Default", "Torvo/UI/Text"}) {
    auto shader = Shader::Find(name);
    ASSERT_TRUE(shader) << name;
    // Keywords are tried alone, next to a run with none; combinations of them are not drawn here.
    std::vector<std::string> sets = {""};
    for (const auto& k : shader->variant_keywords()) sets.push_back(k);
    for (const auto& k : sets) {
      Material m(shader);
      if (!k.empty()) m.EnableKeyword(k);
      Graphics::DrawMeshNow(*Mesh::Quad(), Mat4(1.0f), m);
      device_->Draw(*skinned, 0, m, -1, skin);
    }
    EXPECT_TRUE(shader->is_supported()) << name;
  }
  EXPECT_EQ(log_.Count("failed to build"), 0u);
}

TEST_F(GlesTest, LinearFogAndTheMainLightShadeLitSurfaces) {
  auto cam = BlueCamera();
  auto sun = world_->CreateObject("Sun");
  // Unrotated, the sun shines along +z onto the faces that look back at the camera.
  sun->AddComponent<Light>()->color = Color(0, 1, 0, 1);
  // Without ambient light the sun is the only contribution, which makes the expected pixel pure
  // green.
  RenderSettings::Get().ambient_light = Color::Black();
  auto make = [&](const char* name, float x) {
    auto o = world_->CreateObject(name);
    o->transform().set_position({x, 0, 0});
    o->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
    auto r = o->AddComponent<MeshRenderer>();
    r->set_shared_material(std::make_shared<Material>(Shader::Find("Torvo/Lit/Diffuse")));
    return o;
  };
  make("Lit", 0.0f);
  Step();
  ExpectColor(Pixel(*Read(), 32, 24), Color(0, 1, 0, 1), "lit by the green sun");

  RenderSettings::Get().fog = true;
  RenderSettings::Get().fog_mode = FogMode::kLinear;
  // Magenta shares no channel with the green surface, so surface colour left over in the fogged
  // pixel would show.
  RenderSettings::Get().fog_color = Color(1, 0, 1, 1);
  RenderSettings::Get().fog_start_distance = 0.0f;
  RenderSettings::Get().fog_end_distance = 1.0f;  // the quad, 5 units away, is all fog
  Step();
  ExpectColor(Pixel(*Read(), 32, 24), Color(1, 0, 1, 1), "fogged");
}

TEST_F(GlesTest, DepthOnlyTextureKeepsTheDepthOfWhatWasDrawn) {
  auto cam = BlueCamera();
  auto depth = RenderTexture::Create({32, 32, 16, RenderTextureFormat::kDepth}, "CustomDepth");
  EXPECT_EQ(depth->filter_mode(), FilterMode::kPoint);
  Graphics::SetRenderTarget(depth.get());
  Graphics::ClearRenderTarget(true, true, Color::Black());
  // DrawMeshNow is called outside the scene renderer here, so the camera's matrices are loaded by
  // hand; they stay in force for later draws until they are replaced, hence the identity
  // afterwards.
  Graphics::LoadViewMatrix(cam->world_to_camera_matrix());
  Graphics::LoadProjectionMatrix(cam->projection_matrix());
  Material writer(Shader::Find("Torvo/Unlit/Color"));
  Graphics::DrawMeshNow(*Mesh::Quad(), glm::scale(Mat4(1.0f), Vec3(2.0f)), writer);
  Graphics::LoadViewMatrix(Mat4(1.0f));
  Graphics::LoadProjectionMatrix(Mat4(1.0f));

  // The depth is copied into the red channel of a colour texture because reading the depth-only
  // one directly is refused, as checked at the end.
  auto shown = RenderTexture::Create({32, 32}, "shown");
  Graphics::Blit(depth.get(), shown.get());
  auto px = Read(shown.get());
  ASSERT_TRUE(px);
  EXPECT_LT(px->GetPixel(16, 16).r, 0.99f);  // the quad, in front of the far plane
  EXPECT_GT(px->GetPixel(16, 16).r, 0.5f);
  EXPECT_NEAR(px->GetPixel(0, 0).r, 1.0f, 0.01f);  // cleared to the far plane
  auto depth_pixels = device_->ReadPixels(depth.get());
  EXPECT_EQ(depth_pixels.status().code(), StatusCode::kUnsupported);
  EXPECT_NE(depth_pixels.status().detail().find("depth-only"), std::string::npos);
}

TEST_F(GlesTest, CjkTextDrawsUprightFromTheAtlas) {
  if (!Font::Default()) GTEST_SKIP() << "no font installed";
  auto cam = BlueCamera();
  cam->background_color = Color::Black();
  auto canvas = world_->CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  auto label = world_->CreateObject("Label", canvas.get());
  auto text = label->AddComponent<Text>();
  RectTransform::Ensure(*label)->set_size_delta({60, 44});
  text->set_font_size(32);
  text->set_alignment(TextAnchor::kMiddleCenter);
  text->set_text("\xe4\xb8\x81");  // 丁: a full-width bar on top, one stroke below it

  Step();

  auto px = Read();
  ASSERT_TRUE(px);
  // The box starts inside out so that the first lit pixel sets all four sides. If nothing is lit,
  // x1 - x0 is -1 - 64 = -65 and the check below stops the test.
  int x0 = 64, x1 = -1, y0 = 48, y1 = -1;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (px->GetPixel(x, y).r > 0.5f) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  ASSERT_GT(x1 - x0, 10) << "no glyph drawn";
  ASSERT_GT(y1 - y0, 10);
  auto lit_in_row = [&](int y) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += px->GetPixel(x, y).r > 0.5f;
    return n;
  };
  const int width = x1 - x0 + 1;
  int top = 0, bottom = 0;
  // Rows count upwards, so y1 is the top row of the glyph. The best of three rows is taken at each
  // edge, since an outermost row may hold only part of a stroke.
  for (int d = 0; d < 3; ++d) {
    top = std::max(top, lit_in_row(y1 - d));
    bottom = std::max(bottom, lit_in_row(y0 + d));
  }
  // For a box 28 pixels wide the top needs more than 21 lit pixels and the bottom fewer than 9; a
  // glyph drawn upside down would swap the two counts.
  EXPECT_GT(top, width * 3 / 4);  // the bar is at the top of the screen image
  EXPECT_LT(bottom, width / 3);
}

// The mask spans x from 32 - 8 - 8 = 16 to 32. The icon, offset by 8 from the mask's centre at 24,
// is centred on 32 and spans 16 to 48. So x = 26 lies in both, 38 in the icon alone and 2 in
// neither.
TEST_F(GlesTest, OverlayImageIsClippedByItsMask) {
  BlueCamera();
  auto canvas = world_->CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  auto mask = world_->CreateObject("Mask", canvas.get());
  auto mask_rt = RectTransform::Ensure(*mask);
  mask_rt->set_size_delta({16, 40});
  mask_rt->set_anchored_position({-8, 0});  // the left half of a 32-pixel square round the centre
  mask->AddComponent<RectMask2D>();
  auto icon = world_->CreateObject("Icon", mask.get());
  auto image = icon->AddComponent<Image>();
  image->set_color(Color::Red());
  RectTransform::Ensure(*icon)->set_anchored_position({8, 0});
  RectTransform::Ensure(*icon)->set_size_delta({32, 32});

  Step();

  auto px = Read();
  ASSERT_TRUE(px);
  ExpectColor(Pixel(*px, 26, 24), Color::Red(), "inside image and mask");
  ExpectColor(Pixel(*px, 38, 24), Color::Blue(), "inside image, outside mask");
  ExpectColor(Pixel(*px, 2, 24), Color::Blue(), "outside image");
}

TEST(WindowDeviceTest, DrawsReadsBackAndPresents) {
  testing::ResetRenderState();
  DeviceOptions o;
  o.type = DeviceType::kWindow;
  o.width = 32;
  o.height = 16;
  o.vsync = false;
  auto created = CreateDevice(o);
  // Without a display SDL falls back to its offscreen driver; a machine without even that skips.
  if (!created) GTEST_SKIP() << "no SDL window here: " << created.status();
  auto device = *created;
  EXPECT_EQ(device->kind(), "gles3-sdl");
  Graphics::SetDevice(device);
  Graphics::SetRenderTarget(nullptr);
  Graphics::ClearRenderTarget(true, true, Color::Green());
  // The pixels are read before Present, since a buffer swap may leave the back buffer's content
  // undefined.
  auto px = device->ReadPixels(nullptr);
  ASSERT_TRUE(px.ok()) << px.status();
  EXPECT_EQ((*px)->width(), 32);
  EXPECT_EQ((*px)->GetPixel(16, 8), Color::Green());
  device->Present();
  EXPECT_TRUE(PumpWindowEvents(*device));
  // The device set in Graphics is global; clearing it keeps later tests from drawing on this
  // window.
  Graphics::SetDevice(nullptr);
}

}  // namespace
}  // namespace torvo
