/*
 * Feeds JSON documents for shaders, materials and meshes to the engine and checks both the objects
 * that come out and the reasons given when a document is refused. Most documents travel as raw
 * bytes through DecodeAsset, which hands back a base asset pointer that each test casts to the
 * concrete type. Tests that take this path register the render decoders first. Shaders are also
 * looked up by name in a registry shared between tests, so a test that adds an entry there has to
 * take it out again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render_fixture.h"

namespace torvo {
namespace {

// Returns a view of the caller's characters without copying them, so the text must outlive the
// span. The string literals passed in these tests live for the whole program.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ShaderTest, DecodesTheAssetForm) {
  RegisterRenderAssetDecoders();
  // The document repeats one keyword and leaves the second pass without a name or tags, so a
  // single decode covers duplicates, explicit pass state and tag inheritance.
  constexpr std::string_view doc = R"({
    "name": "Game/Water", "queue": 2450, "tags": {"RenderType": "Water"},
    "keywords": ["WATER_HIGH", "WATER_LOW", "WATER_HIGH"],
    "properties": {"_WaveScale": 0.5, "_Tint": [0.1, 0.2, 0.3, 1], "_Normal": "bump"},
    "passes": [{"name": "A", "vertex": "void main() {}", "fragment": "void main() {}", "tags": {"RenderType": "Foam"}},
               {"vertex": "v", "fragment": "f", "blend": "additive", "zwrite": false, "ztest": "always", "cull": "off"}]
  })";
  auto asset = DecodeAsset(AssetType::kShader, "entry", Bytes(doc));
  ASSERT_TRUE(asset.ok()) << asset.status();
  // The cast gives null if the decoder produced another asset type, so the assertion after it must
  // come before any use of the pointer.
  auto shader = std::dynamic_pointer_cast<Shader>(*asset);
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->name(), "Game/Water");
  EXPECT_EQ(shader->render_queue(), 2450);
  EXPECT_EQ(shader->tag("RenderType"), "Water");
  // Three keywords go in and two come out, because the repeated WATER_HIGH is kept once.
  EXPECT_EQ(shader->variant_keywords(), (std::vector<std::string>{"WATER_HIGH", "WATER_LOW"}));
  ASSERT_EQ(shader->pass_count(), 2);
  EXPECT_EQ(shader->passes()[1].blend, BlendMode::kAdditive);
  EXPECT_FALSE(shader->passes()[1].zwrite);
  EXPECT_EQ(shader->passes()[1].cull, CullMode::kOff);
  EXPECT_EQ(shader->pass_tag(0, "RenderType"), "Foam");   // the pass's own
  EXPECT_EQ(shader->pass_tag(1, "RenderType"), "Water");  // the shader's
  // The search uses the tag a pass ends up with. Pass 0 overrides the shader's value with Foam and
  // is passed over, while pass 1 has no tag of its own, inherits Water and matches. No match gives
  // -1.
  EXPECT_EQ(shader->FindPassByTag("RenderType", "Water"), 1);
  EXPECT_EQ(shader->FindPassByTag("RenderType", "Opaque"), -1);
  ASSERT_TRUE(shader->defaults().Find(PropertyToID("_Normal")));
  // A string property in a shader document picks a kind of default texture. In a material
  // document, tested further down, the string is the name of a texture to look up.
  EXPECT_EQ(shader->defaults().Find(PropertyToID("_Normal"))->texture_default, TextureDefault::kBump);
  // Nothing is set on this material, so the values read from it below come from the shader's
  // defaults.
  Material m(shader);
  EXPECT_FLOAT_EQ(m.GetFloat("_WaveScale"), 0.5f);
  EXPECT_EQ(m.GetColor("_Tint"), Color(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_TRUE(m.HasProperty("_Normal"));
  EXPECT_FALSE(m.HasProperty("_Other"));
}

// Parses each text directly with Shader::FromJson, so no decoder has to be registered. Each case
// must report kDamaged and mention its reason somewhere in the detail text.
TEST(ShaderTest, BadDocumentsFailWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // The third case lacks a name and also has an empty pass list, and the name is what must be
  // reported. In the keyword case the raw literal keeps the backslash and the n as two characters,
  // and the JSON parser turns them into a line break inside the keyword.
  const Case cases[] = {
      {"{", "shader JSON"},
      {"[]", "not an object"},
      {R"({"passes": []})", "missing \"name\""},
      {R"({"name": "X"})", "at least one pass"},
      {R"({"name": "X", "passes": [{"vertex": "v"}]})", "missing \"fragment\""},
      {R"({"name": "X", "passes": [{"vertex": "v", "fragment": "f", "blend": "weird"}]})", "bad \"blend\""},
      {R"({"name": "X", "queue": "high", "passes": [{"vertex": "v", "fragment": "f"}]})", "\"queue\""},
      {R"({"name": "X", "properties": {"_A": {}}, "passes": [{"vertex": "v", "fragment": "f"}]})", "_A"},
      {R"({"name": "X", "keywords": ["A\nB"], "passes": [{"vertex": "v", "fragment": "f"}]})", "keywords must be names"},
  };
  for (const Case& c : cases) {
    auto shader = Shader::FromJson(c.json);
    EXPECT_EQ(shader.status().code(), StatusCode::kDamaged) << c.json;
    // The reason is matched as a substring, so the rest of the message can change freely.
    // Expectations rather than assertions let the remaining cases run after one fails.
    EXPECT_NE(shader.status().detail().find(c.reason), std::string::npos) << c.json << " -> " << shader.status();
  }
}

TEST(ShaderTest, FindPrefersRegisteredShadersAndKnowsTheBuiltIns) {
  for (const char* name : {"Torvo/Unlit/Texture", "Torvo/Unlit/Color", "Torvo/UI/Default", "Torvo/UI/Text",
                           "Hidden/Torvo/Blit", "Torvo/Lit/Diffuse"}) {
    auto s = Shader::Find(name);
    ASSERT_TRUE(s) << name;
    EXPECT_TRUE(s->is_supported());
  }
  EXPECT_EQ(Shader::Find("Nope/Missing"), nullptr);
  // Reuses a built-in's name, so the lookup has to choose between the two, and the registered
  // shader must win.
  auto mine = std::make_shared<Shader>("Torvo/Unlit/Color");
  Shader::Register(mine);
  EXPECT_EQ(Shader::Find("Torvo/Unlit/Color"), mine);
  // Without this, the bare stand-alone shader would stay registered and later tests asking for
  // Torvo/Unlit/Color by name would receive it.
  Shader::Unregister("Torvo/Unlit/Color");
  EXPECT_NE(Shader::Find("Torvo/Unlit/Color"), mine);
}

TEST(ShaderTest, PropertyIdsAndMaterialCopies) {
  EXPECT_EQ(PropertyToID("_MainTex"), PropertyToID("_MainTex"));
  // One name is a prefix of the other, so ids must depend on the whole name.
  EXPECT_NE(PropertyToID("_MainTex"), PropertyToID("_MainTex_ST"));
  EXPECT_EQ(PropertyName(PropertyToID("_BloomTex")), "_BloomTex");
  Material a(Shader::Find("Torvo/Unlit/Color"), "a");
  // The colour is written by id here and read by name below, and both routes must reach the same
  // value.
  a.SetColor(PropertyToID("_Color"), Color::Red());
  a.EnableKeyword("K");
  // A copy shares the shader but has its own values, keywords and instance id, so the changes made
  // to b must leave a as it was.
  Material b(a);
  b.SetColor("_Color", Color::Blue());
  b.DisableKeyword("K");
  EXPECT_EQ(a.GetColor("_Color"), Color::Red());
  EXPECT_TRUE(a.IsKeywordEnabled("K"));
  EXPECT_EQ(b.shader(), a.shader());
  EXPECT_NE(b.instance_id(), a.instance_id());
}

TEST(AssetDocumentTest, MaterialResolvesShaderAndTexturesThroughTheLookup) {
  RegisterRenderAssetDecoders();
  LogCapture log;
  auto tex = std::make_shared<Texture2D>("rock", 2, 2);
  // Stands in for the asset store while the scope lives. It knows one name, ignores the requested
  // type and returns null for everything else, which is how "nowhere" becomes a missing texture.
  AssetLookupScope scope([&](std::string_view name, std::optional<AssetType>) -> std::shared_ptr<Asset> {
    return name == "textures/rock" ? tex : nullptr;
  });
  constexpr std::string_view doc = R"({"shader": "Torvo/Lit/Diffuse", "queue": 2100, "keywords": ["FOG_EXP"],
    "properties": {"_Cutoff": 0.25, "_Color": [1, 0, 0, 1], "_MainTex": "textures/rock", "_Detail": "nowhere"}})";
  auto decoded = DecodeAsset(AssetType::kMaterial, "Rock", Bytes(doc));
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto mat = std::dynamic_pointer_cast<Material>(*decoded);
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->name(), "Rock");
  EXPECT_EQ(mat->shader(), Shader::Find("Torvo/Lit/Diffuse"));
  EXPECT_EQ(mat->render_queue(), 2100);
  EXPECT_TRUE(mat->IsKeywordEnabled("FOG_EXP"));
  EXPECT_FLOAT_EQ(mat->GetFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(mat->GetColor("_Color"), Color::Red());
  EXPECT_EQ(mat->GetTexture("_MainTex").texture, tex);
  // A texture that can't be found doesn't fail the decode: the slot stays empty and the log names
  // the texture.
  EXPECT_TRUE(mat->GetTexture("_Detail").empty());
  EXPECT_TRUE(log.Contains("texture \"nowhere\" not found"));

  // value_or turns a failed decode into null, so the assertion below covers both a failure and a
  // wrong type. An unknown shader must still yield a material, only one with no shader.
  auto inert = std::dynamic_pointer_cast<Material>(
      DecodeAsset(AssetType::kMaterial, "Ghost", Bytes(R"({"shader": "No/Such"})")).value_or(nullptr));
  ASSERT_TRUE(inert);
  EXPECT_EQ(inert->shader(), nullptr);
  EXPECT_TRUE(log.Contains("unknown shader \"No/Such\" in material \"Ghost\""));
}

TEST(AssetDocumentTest, MeshDocumentsAreCheckedBeforeUse) {
  RegisterRenderAssetDecoders();
  // Arrays are flat: nine numbers make three positions and six make three UV pairs. The two
  // submeshes use the same triangle in opposite winding.
  auto decoded = DecodeAsset(
      AssetType::kMesh, "tri",
      Bytes(R"({"positions": [0,0,0, 0,2,0, 2,0,0], "uv0": [0,0, 0,1, 1,0], "submeshes": [[0,1,2], [2,1,0]]})"));
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto mesh = std::dynamic_pointer_cast<Mesh>(*decoded);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->positions.size(), 3u);
  EXPECT_EQ(mesh->submesh_count(), 2);
  EXPECT_EQ(mesh->bounds().max(), Vec3(2, 2, 0));
  // Each vertex takes four bone indices and four weights, so twelve numbers of each serve three
  // vertices. The 32 bind pose numbers make two matrices.
  auto skinned_decoded = DecodeAsset(AssetType::kMesh, "skin", Bytes(R"({
      "positions": [0,0,0, 0,2,0, 2,0,0], "submeshes": [[0,1,2]],
      "boneIndices": [0,0,0,0, 0,1,0,0, 1,0,0,0], "boneWeights": [1,0,0,0, 0.25,0.75,0,0, 1,0,0,0],
      "bindPoses": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1,  1,0,0,0, 0,1,0,0, 0,0,1,0, -2,0,0,1]})"));
  ASSERT_TRUE(skinned_decoded.ok()) << skinned_decoded.status();
  auto skinned = std::dynamic_pointer_cast<Mesh>(*skinned_decoded);
  ASSERT_TRUE(skinned);
  ASSERT_EQ(skinned->bone_weights.size(), 3u);
  EXPECT_EQ(skinned->bone_weights[1].index[1], 1u);
  EXPECT_FLOAT_EQ(skinned->bone_weights[1].weight[1], 0.75f);
  ASSERT_EQ(skinned->bind_poses.size(), 2u);
  // Indexing a glm matrix gives a column, so this is the fourth column of the second pose, filled
  // from the last four numbers in the document.
  EXPECT_EQ(skinned->bind_poses[1][3], Vec4(-2, 0, 0, 1));  // column by column
  struct Case {
    const char* json;
    const char* reason;
  };
  // Three positions allow indices 0 to 2, so 3 is out of range, while -2 and 0.5 aren't indices at
  // all. Two UV numbers make one entry for three vertices. One bind pose allows only bone 0, so
  // bone 1 is refused.
  const Case bad[] = {
      {R"({"positions": [0,0], "submeshes": [[0]]})", "3-number groups"},
      {R"({"positions": [0,0,0], "submeshes": []})", "needs \"submeshes\""},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,3]]})", "out of range"},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "uv0": [0,0], "submeshes": [[0,1,2]]})", "uv0 has 1 entries"},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,-2]]})", "bad index"},
      {R"({"positions": [0,0,0], "boneIndices": [0,0,0,0], "submeshes": [[0,0,0]]})", "differ in length"},
      {R"({"positions": [0,0,0], "boneIndices": [0.5,0,0,0], "boneWeights": [1,0,0,0], "submeshes": [[0,0,0]]})",
       "bad index"},
      {R"({"positions": [0,0,0], "boneIndices": [1,0,0,0], "boneWeights": [1,0,0,0], "bindPoses": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1],
          "submeshes": [[0,0,0]]})",
       "bone 1 out of range"},
  };
  for (const Case& c : bad) {
    auto mesh_of = DecodeAsset(AssetType::kMesh, "m", Bytes(c.json));
    EXPECT_EQ(mesh_of.status().code(), StatusCode::kDamaged) << c.json;
    EXPECT_NE(mesh_of.status().detail().find(c.reason), std::string::npos) << c.json << " -> " << mesh_of.status();
  }
}

}  // namespace
}  // namespace torvo
