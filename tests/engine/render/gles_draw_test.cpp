// Pixel tests of how the scene is drawn on the GLES 3 device: culling, camera targets,
// replacement passes, formats, program warm-up, uniform uploads and skinning.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "gles_fixture.h"

namespace torvo {
namespace {

// Adds builders for quads, plain materials and full-screen shaders to the GLES fixture, so that a
// test can set up a scene, draw it and compare single pixels.
class GlesDrawTest : public GlesTest {
 protected:
  /// A unit quad at `position` (facing the default camera) drawn with `material`.
  std::shared_ptr<SceneObject> Quad(const std::string& name, Vec3 position, std::shared_ptr<Material> material) {
    auto o = world_->CreateObject(name);
    o->transform().set_position(position);
    o->AddComponent<MeshFilter>()->mesh = Mesh::Quad();
    o->AddComponent<MeshRenderer>()->set_shared_material(std::move(material));
    return o;
  }
  static std::shared_ptr<Material> Solid(Color c) {
    auto m = std::make_shared<Material>(Shader::Find("Torvo/Unlit/Color"));
    m->SetColor("_Color", c);
    return m;
  }
  /// A full-screen shader whose fragment body writes `o`.
  static std::shared_ptr<Shader> Fullscreen(const std::string& name, const std::string& fragment) {
    // The fragment text is pasted into the JSON as it stands, so its line breaks must reach the
    // parser as escapes: callers write \\n in an ordinary string, while the raw strings in this
    // file need only \n. The vertex stage uses a_position.xy directly as clip coordinates, so no
    // camera matrix takes part.
    auto s = Shader::FromJson(R"({"name": ")" + name + R"(", "passes": [{"zwrite": false, "ztest": "always", "cull": "off",
      "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
      "fragment": ")" + fragment + R"("}]})");
    // A failed parse is reported here but does not stop the test, and the caller then receives
    // null.
    EXPECT_TRUE(s.ok()) << s.status();
    return s.value_or(nullptr);
  }
  // Reads the picture back on each call; tests that look at several pixels keep the result of Read
  // instead.
  Color At(RenderTexture* source, int x, int y) { return Read(source)->GetPixel(x, y); }
};

// Screen columns of a quad one unit left of, at, or right of the centre (camera 5 units away,
// 60 degrees vertical, 64 x 48 pixels).
constexpr int kLeft = 24, kCentre = 32, kRight = 40;

TEST_F(GlesDrawTest, InvertedCullingShowsBackFacesAndHidesFrontFaces) {
  struct Case {
    bool camera, global;
    bool front_shows;
  };
  // The two switches cancel out: front faces show when both are off or both are on, and back faces
  // show when just one is on.
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
  auto cam = BlueCamera();
  Quad("Front", {-1, 0, 0}, Solid(Color::Red()));
  auto back = Quad("Back", {1, 0, 0}, Solid(Color::Green()));
  // Half a turn about y points this quad's back at the camera.
  back->transform().set_rotation(glm::angleAxis(glm::radians(180.0f), Vec3(0, 1, 0)));
  for (const Case& c : cases) {
    cam->invert_culling = c.camera;
    Graphics::SetInvertCulling(c.global);
    Step();
    auto px = Read();
    const std::string where = "camera " + std::to_string(c.camera) + " global " + std::to_string(c.global);
    // The quad that is culled leaves the blue background, so each case proves one face drawn and
    // the other hidden. At 5 units away one unit is about 24 / (5 * tan 30) = 8.3 pixels, which
    // puts the quads near columns 24 and 40.
    ExpectColor(px->GetPixel(kLeft, 24), c.front_shows ? Color::Red() : Color::Blue(), where.c_str());
    ExpectColor(px->GetPixel(kRight, 24), c.front_shows ? Color::Blue() : Color::Green(), where.c_str());
  }
}

TEST_F(GlesDrawTest, ACameraForcedIntoATextureLetsCommandBuffersReadItsPicture) {
  auto cam = BlueCamera();
  cam->force_into_render_texture = true;
  cam->rect = {0.5f, 0.0f, 0.5f, 1.0f};  // the right half of the screen
  Quad("Quad", {0, 0, 0}, Solid(Color::Red()));
  // Half of the 64 x 48 screen is 32 x 48, so the copy matches the camera's picture pixel for
  // pixel, and its column 16 is screen column 32 + 16 = 48.
  auto copy = RenderTexture::Create({32, 48}, "copy");
  auto grab = std::make_shared<CommandBuffer>("grab");
  // The camera target named here must resolve to the texture the camera draws into. A copy taken
  // from the whole screen would bring in the green half.
  grab->Blit(RenderTargetIdentifier::CameraTarget(), copy);
  // The opaque quad has been drawn by the time this event comes, so it is already in the copy.
  cam->AddCommandBuffer(CameraEvent::kBeforeForwardAlpha, grab);
  // The left half belongs to no camera: paint it so that a copy landing there would show.
  Graphics::SetRenderTarget(nullptr);
  Graphics::ClearRenderTarget(true, true, Color::Green());

  Step();

  auto picture = Read(copy.get());
  ExpectColor(picture->GetPixel(16, 24), Color::Red(), "the copy's centre is the quad");
  ExpectColor(picture->GetPixel(1, 1), Color::Blue(), "the copy's corner is the background");
  auto screen = Read();
  ExpectColor(screen->GetPixel(48, 24), Color::Red(), "the picture reached the camera's rectangle");
  ExpectColor(screen->GetPixel(62, 1), Color::Blue(), "its background too");
  ExpectColor(screen->GetPixel(10, 24), Color::Green(), "the rest of the screen is untouched");
}

TEST_F(GlesDrawTest, AReplacementShaderDrawsEachRenderTypeWithItsOwnPass) {
  auto replacement_parsed = Shader::FromJson(R"({"name": "Test/ByType", "passes": [
    {"tags": {"RenderType": "Opaque"}, "vertex": "void main() { gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }",
     "fragment": "out vec4 o;\nvoid main() { o = vec4(1, 0, 0, 1); }"},
    {"tags": {"RenderType": "Transparent"}, "vertex": "void main() { gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }",
     "fragment": "out vec4 o;\nvoid main() { o = vec4(0, 1, 0, 1); }"}]})");
  ASSERT_TRUE(replacement_parsed.ok()) << replacement_parsed.status();
  auto replacement = *replacement_parsed;
  // A type that no pass of the replacement has.
  auto cutout_parsed = Shader::FromJson(R"({"name": "Test/Cutout", "tags": {"RenderType": "TransparentCutout"},
    "passes": [{"vertex": "void main() { gl_Position = torvo_MatrixMVP * vec4(a_position, 1.0); }",
                "fragment": "out vec4 o;\nvoid main() { o = vec4(1); }"}]})");
  ASSERT_TRUE(cutout_parsed.ok()) << cutout_parsed.status();
  auto cutout = *cutout_parsed;
  auto cam = BlueCamera();
  // The tag named here is matched between each material's shader and the replacement's passes. The
  // white material comes out red because only its tag is used to choose the pass, not its own
  // colour.
  cam->SetReplacementShader(replacement, "RenderType");
  // At about 8.3 pixels a unit, 1.5 units is some 12 pixels, so the outer quads are centred near
  // columns 20 and 44 and leave the middle one clear.
  Quad("Opaque", {-1.5f, 0, 0}, Solid(Color::White()));
  Quad("Cutout", {0, 0, 0}, std::make_shared<Material>(cutout));
  Quad("Transparent", {1.5f, 0, 0}, std::make_shared<Material>(Shader::Find("Torvo/UI/Default")));

  Step();

  auto px = Read();
  ExpectColor(px->GetPixel(20, 24), Color::Red(), "Opaque draws with the Opaque pass");
  ExpectColor(px->GetPixel(kCentre, 24), Color::Blue(), "a type without a pass is left out");
  ExpectColor(px->GetPixel(44, 24), Color::Green(), "Transparent draws with the Transparent pass");
}

TEST_F(GlesDrawTest, TwoChannelHalfFloatKeepsValuesAboveOne) {
  ASSERT_TRUE(SystemInfo::Get().SupportsRenderTextureFormat(RenderTextureFormat::kRGHalf));
  auto rg = RenderTexture::Create({8, 8, 0, RenderTextureFormat::kRGHalf}, "rg");
  auto out = RenderTexture::Create({8, 8}, "out");
  Material write(Fullscreen("Test/WriteRG", "out vec4 o;\\nvoid main() { o = vec4(3.0, 0.5, 0.7, 0.2); }"));
  Material quarter(Fullscreen("Test/Quarter",
                              "uniform sampler2D _MainTex;\\nout vec4 o;\\nvoid main() { o = texture(_MainTex, vec2(0.5)) * 0.25; }"));
  // The first blit writes constants and needs no source. The second scales by a quarter, which
  // brings 3.0 down to 0.75, a value the ordinary target can hold; had the first target clamped to
  // 1, the result would be 0.25.
  Graphics::Blit(nullptr, rg.get(), &write, 0);
  Graphics::Blit(rg.get(), out.get(), &quarter, 0);
  // 3.0 survives only in a float channel (8 bits would clamp it to 1); there is no blue channel.
  ExpectColor(At(out.get(), 4, 4), Color(0.75f, 0.125f, 0.0f, 1.0f), "a quarter of what was written");
}

TEST_F(GlesDrawTest, WarmUpBuildsEveryVariantBeforeTheFirstDraw) {
  auto shader_parsed = Shader::FromJson(R"({"name": "Test/Warm", "keywords": ["GREEN_ON"], "passes": [
    {"zwrite": false, "ztest": "always", "cull": "off", "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
     "fragment": "out vec4 o;\nvoid main() {\n#ifdef GREEN_ON\n o = vec4(0,1,0,1);\n#else\n o = vec4(1,0,0,1);\n#endif\n}"},
    {"zwrite": false, "ztest": "always", "cull": "off", "blend": "additive",
     "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
     "fragment": "out vec4 o;\nvoid main() { o = vec4(0,0,1,1); }"}]})");
  ASSERT_TRUE(shader_parsed.ok()) << shader_parsed.status();
  auto shader = *shader_parsed;
  KeywordSet green;
  green.Enable("GREEN_ON");
  // The empty set stands for the plain variant, which is built only if it is listed along with the
  // keyword's.
  const KeywordSet sets[] = {KeywordSet{}, green};
  // Programs may already have been built on this device, so the test counts from here and not from
  // zero.
  const int before = GetGlesStats(*device_)->program_compilations;
  EXPECT_TRUE(Graphics::WarmUp(*shader, sets));
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations, before + 4);  // 2 passes x 2 variants

  Material mat(shader);
  auto rt = RenderTexture::Create({4, 4});
  // Given no pass index, the blit runs both passes in order: the first writes red or green and the
  // second adds blue, giving magenta or cyan. Either pass missing would show in the colour.
  Graphics::Blit(nullptr, rt.get(), &mat);
  ExpectColor(At(rt.get(), 2, 2), Color(1, 0, 1, 1), "plain variant, both passes");
  mat.EnableKeyword("GREEN_ON");
  Graphics::Blit(nullptr, rt.get(), &mat);
  ExpectColor(At(rt.get(), 2, 2), Color(0, 1, 1, 1), "GREEN_ON variant, both passes");
  EXPECT_EQ(GetGlesStats(*device_)->program_compilations, before + 4);  // the draws built nothing

  // The undefined name is valid JSON, so the shader parses; the error appears only when the
  // program is built. Warm-up then returns false and the shader reports itself unsupported.
  auto broken = Fullscreen("Test/Broken", "out vec4 o;\\nvoid main() { o = undefined_thing; }");
  EXPECT_FALSE(Graphics::WarmUp(*broken, sets));
  EXPECT_FALSE(broken->is_supported());
}

TEST_F(GlesDrawTest, UniformArraysAreUploadedWholeAndUnsetOnesReadZero) {
  auto shader = Fullscreen("Test/Arrays",
                           "uniform vec4 _Colors[3];\\nuniform float _Scale[3];\\nout vec4 o;\\n"
                           "void main() { int i = int(gl_FragCoord.x) / 4; o = vec4(_Colors[i].rgb * _Scale[i], 1.0); }");
  // Twelve columns divided by 4 give index 0 for columns 0 to 3, 1 for 4 to 7 and 2 for 8 to 11,
  // so pixels 1, 5 and 9 each show one element.
  auto rt = RenderTexture::Create({12, 4});
  Material set(shader);
  const Vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  // Only the last factor differs from 1, so the half-bright blue proves that the third element of
  // both arrays arrived.
  const float scale[] = {1.0f, 1.0f, 0.5f};
  set.SetVectorArray("_Colors", colors);
  set.SetFloatArray("_Scale", scale);
  Graphics::Blit(nullptr, rt.get(), &set, 0);
  auto px = Read(rt.get());
  ExpectColor(px->GetPixel(1, 2), Color::Red(), "element 0");
  ExpectColor(px->GetPixel(5, 2), Color::Green(), "element 1");
  ExpectColor(px->GetPixel(9, 2), Color(0, 0, 0.5f, 1), "element 2 of both arrays");

  // Same program, a material that sets nothing: no element lingers from the draw before.
  Material unset(shader);
  // Uniform values belong to the GL program and outlive a draw, so arrays that this material does
  // not set have to be written as zero or the colours above would show again.
  Graphics::Blit(nullptr, rt.get(), &unset, 0);
  px = Read(rt.get());
  for (int x : {1, 5, 9}) ExpectColor(px->GetPixel(x, 2), Color::Black(), "unset array");
}

TEST_F(GlesDrawTest, UnsetSamplersReadTheirDocumentedDefault) {
  auto shader_parsed = Shader::FromJson(R"({"name": "Test/Samplers",
    "properties": {"_Bump": "bump", "_Dark": "black", "_Mid": "grey"},
    "passes": [{"zwrite": false, "ztest": "always", "cull": "off",
      "vertex": "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
      "fragment": "uniform sampler2D _Red;\nuniform sampler2D _Bump;\nuniform sampler2D _Dark;\nuniform sampler2D _Mid;\nuniform sampler2D _Unset;\nuniform sampler2D _Pair[2];\nuniform samplerCube _Sky;\nuniform int _Which;\nout vec4 o;\nvoid main() {\n  vec2 c = vec2(0.5);\n  if (_Which == 0) o = texture(_Red, c);\n  else if (_Which == 1) o = texture(_Bump, c);\n  else if (_Which == 2) o = texture(_Dark, c);\n  else if (_Which == 3) o = texture(_Mid, c);\n  else if (_Which == 4) o = texture(_Unset, c);\n  else if (_Which == 5) o = texture(_Pair[1], c);\n  else o = texture(_Sky, vec3(0.0, 0.0, 1.0));\n}"}]})");
  ASSERT_TRUE(shader_parsed.ok()) << shader_parsed.status();
  auto shader = *shader_parsed;
  auto red = std::make_shared<Texture2D>("red", 1, 1);
  red->SetPixel(0, 0, Color::Red());
  Material mat(shader);
  // In GL a sampler uniform that nobody assigns reads unit 0. If an unset sampler fell back to
  // whichever unit holds this texture, its case below would come out red.
  mat.SetTexture("_Red", red);  // bound on a unit of its own: nothing else may read it
  struct Case {
    int which;
    Color want;
    const char* what;
  };
  // The shader's properties name a default for _Bump, _Dark and _Mid; _Unset, _Pair and _Sky have
  // none and must read white, whatever the sampler's type.
  const Case cases[] = {
      {0, Color::Red(), "a set texture"},           {1, Color(0.5f, 0.5f, 1.0f, 1), "\"bump\": the flat normal"},
      {2, Color::Black(), "\"black\""},             {3, Color(0.5f, 0.5f, 0.5f, 1), "\"grey\""},
      {4, Color::White(), "no default: white"},     {5, Color::White(), "a sampler array's second element"},
      {6, Color::White(), "a cube sampler"},
  };
  auto rt = RenderTexture::Create({4, 4});
  for (const Case& c : cases) {
    // The shader declares _Which as an int though it is set as a float here, so the upload has to
    // convert it for the branches to be chosen rightly.
    mat.SetFloat("_Which", static_cast<float>(c.which));
    Graphics::Blit(nullptr, rt.get(), &mat, 0);
    ExpectColor(At(rt.get(), 2, 2), c.want, c.what);
  }
}

TEST_F(GlesDrawTest, SkinnedMeshFollowsItsBonesByWeight) {
  BlueCamera();
  auto mesh = Mesh::Quad();
  // Every vertex follows bone 0 and bone 1 by halves; both bind at the origin.
  BoneWeight half;
  // The last two slots are unused: their index 0 is harmless because their weight is 0. The
  // weights in use add up to 1, which keeps the quad at its full size.
  half.index = {0, 1, 0, 0};
  half.weight = {0.5f, 0.5f, 0.0f, 0.0f};
  // One entry for each vertex, and below one bind pose for each bone.
  mesh->bone_weights.assign(mesh->positions.size(), half);
  mesh->bind_poses = {Mat4(1.0f), Mat4(1.0f)};
  // Called after the fields were edited directly, before anything draws the mesh.
  mesh->MarkChanged();
  auto body = world_->CreateObject("Body");
  auto still = world_->CreateObject("Still");
  auto moving = world_->CreateObject("Moving");
  auto skinned = body->AddComponent<SkinnedMeshRenderer>();
  skinned->shared_mesh = mesh;
  // The order gives the indices their meaning: index 0 is the bone that stays and index 1 the one
  // that moves.
  skinned->bones = {SharedFrom(&still->transform()), SharedFrom(&moving->transform())};
  skinned->set_shared_material(Solid(Color::Red()));

  // Both bones are still at the origin, matching their identity bind poses, so skinning leaves
  // each vertex where it was.
  Step();
  ExpectColor(Read()->GetPixel(kCentre, 24), Color::Red(), "bind pose: the quad at the centre");

  // The blend is 0.5 * 0 + 0.5 * 2 = 1 unit. The quad then spans x = 0.5 to 1.5, about columns 36
  // to 44, which takes in column 40 and leaves column 32 blue. Following one bone alone would put
  // it at 0 or 2 units instead.
  moving->transform().set_position({2, 0, 0});  // half of it moves the vertices one unit right
  Step();
  auto px = Read();
  ExpectColor(px->GetPixel(kCentre, 24), Color::Blue(), "the centre is left");
  ExpectColor(px->GetPixel(kRight, 24), Color::Red(), "the quad is one unit right");
}

}  // namespace
}  // namespace torvo
