#include <gtest/gtest.h>

#include <string>

#include "render_fixture.h"

namespace torvo {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ShaderTest, DecodesTheAssetForm) {
  RegisterRenderAssetDecoders();
  constexpr std::string_view doc = R"({
    "name": "Game/Water", "queue": 2450, "tags": {"RenderType": "Water"},
    "keywords": ["WATER_HIGH", "WATER_LOW", "WATER_HIGH"],
    "properties": {"_WaveScale": 0.5, "_Tint": [0.1, 0.2, 0.3, 1], "_Normal": "black"},
    "passes": [{"name": "A", "vertex": "void main() {}", "fragment": "void main() {}"},
               {"vertex": "v", "fragment": "f", "blend": "additive", "zwrite": false, "ztest": "always", "cull": "off"}]
  })";
  std::string error;
  auto asset = DecodeAsset(AssetType::kShader, "entry", Bytes(doc), &error);
  auto shader = std::dynamic_pointer_cast<Shader>(asset);
  ASSERT_TRUE(shader) << error;
  EXPECT_EQ(shader->name(), "Game/Water");
  EXPECT_EQ(shader->render_queue(), 2450);
  EXPECT_EQ(shader->tag("RenderType"), "Water");
  EXPECT_EQ(shader->variant_keywords(), (std::vector<std::string>{"WATER_HIGH", "WATER_LOW"}));
  ASSERT_EQ(shader->pass_count(), 2);
  EXPECT_EQ(shader->passes()[1].blend, BlendMode::kAdditive);
  EXPECT_FALSE(shader->passes()[1].zwrite);
  EXPECT_EQ(shader->passes()[1].cull, CullMode::kOff);
  Material m(shader);
  EXPECT_FLOAT_EQ(m.GetFloat("_WaveScale"), 0.5f);
  EXPECT_EQ(m.GetColor("_Tint"), Color(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_TRUE(m.HasProperty("_Normal"));
  EXPECT_FALSE(m.HasProperty("_Other"));
}

TEST(ShaderTest, BadDocumentsFailWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  const Case cases[] = {
      {"{", "shader JSON"},
      {"[]", "not an object"},
      {R"({"passes": []})", "missing \"name\""},
      {R"({"name": "X"})", "at least one pass"},
      {R"({"name": "X", "passes": [{"vertex": "v"}]})", "missing \"fragment\""},
      {R"({"name": "X", "passes": [{"vertex": "v", "fragment": "f", "blend": "weird"}]})", "bad \"blend\""},
      {R"({"name": "X", "queue": "high", "passes": [{"vertex": "v", "fragment": "f"}]})", "\"queue\""},
      {R"({"name": "X", "properties": {"_A": {}}, "passes": [{"vertex": "v", "fragment": "f"}]})", "_A"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Shader::FromJson(c.json, &error), nullptr) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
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
  auto mine = std::make_shared<Shader>("Torvo/Unlit/Color");
  Shader::Register(mine);
  EXPECT_EQ(Shader::Find("Torvo/Unlit/Color"), mine);
  Shader::Unregister("Torvo/Unlit/Color");
  EXPECT_NE(Shader::Find("Torvo/Unlit/Color"), mine);
}

TEST(ShaderTest, PropertyIdsAndMaterialCopies) {
  EXPECT_EQ(PropertyToID("_MainTex"), PropertyToID("_MainTex"));
  EXPECT_NE(PropertyToID("_MainTex"), PropertyToID("_MainTex_ST"));
  EXPECT_EQ(PropertyName(PropertyToID("_BloomTex")), "_BloomTex");
  Material a(Shader::Find("Torvo/Unlit/Color"), "a");
  a.SetColor(PropertyToID("_Color"), Color::Red());
  a.EnableKeyword("K");
  Material b(a);
  b.SetColor("_Color", Color::Blue());
  b.DisableKeyword("K");
  EXPECT_EQ(a.GetColor("_Color"), Color::Red());
  EXPECT_TRUE(a.IsKeywordEnabled("K"));
  EXPECT_EQ(b.shader(), a.shader());
  EXPECT_NE(b.instance_id(), a.instance_id());
}

}  // namespace
}  // namespace torvo
