/*
 * Checks a cache that finds shaders by name and other assets by path, filled from asset bundles or
 * with single shaders. The tests write small bundles in memory, add them, and look at which object
 * or text a lookup returns and what a miss logs. Later additions win over earlier ones, and
 * lookups fall back to the engine's shaders or the built-in resources. The fixture keeps each
 * bundle until the test ends and then unloads it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "graphics/quality/shader_cache.h"
#include "quality_fixture.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/resources.h"

namespace {

using Vantrel::ShaderCache;
using quality_test::QualityTest;

// The colour is inserted without quotes and must itself be a JSON array. Inside the raw strings a
// backslash and n stay two characters, which the JSON reader then turns into a line break.
std::string ShaderDoc(const std::string& name, const std::string& colour) {
  return R"({"name": ")" + name + R"(", "properties": {"_Color": )" + colour +
         R"(}, "passes": [{"vertex": "void main() { gl_Position = vec4(a_position, 1.0); }\n",
         "fragment": "out vec4 o_color;\nvoid main() { o_color = vec4(1.0); }\n"}]})";
}

std::shared_ptr<torvo::AssetBundle> MakeBundle(const std::vector<std::tuple<std::string, torvo::AssetType, std::string>>& entries) {
  torvo::BundleWriter writer;
  for (const auto& [name, type, bytes] : entries) EXPECT_TRUE(writer.Add(name, type, bytes));
  // The bundle is opened straight from the written bytes, without a file. If that fails, the check
  // below records it and the caller gets null.
  auto bundle = torvo::AssetBundle::OpenBytes(writer.Finish());
  EXPECT_TRUE(bundle) << bundle.status();
  return bundle.value_or(nullptr);
}

class ShaderCacheTest : public QualityTest {
 protected:
  ShaderCacheTest() { torvo::Shader::RegisterDecoder(); }
  ~ShaderCacheTest() override {
    // A derived destructor runs before its base's, so the bundles are unloaded before the base
    // fixture releases the services.
    for (auto& b : bundles_) b->Unload(true);
  }
  std::shared_ptr<torvo::AssetBundle> Bundle(const std::vector<std::tuple<std::string, torvo::AssetType, std::string>>& e) {
    return bundles_.emplace_back(MakeBundle(e));
  }
  std::vector<std::shared_ptr<torvo::AssetBundle>> bundles_;
};

TEST_F(ShaderCacheTest, ALaterBundleReplacesAShaderOfTheSameName) {
  using torvo::AssetType;
  ShaderCache::Add(Bundle({{"water", AssetType::kShader, ShaderDoc("Vantrel/Water", "[1, 0, 0, 1]")},
                           {"notes", AssetType::kText, "not a shader"}}));
  auto first = ShaderCache::Find("Vantrel/Water");
  ASSERT_NE(first, nullptr);
  ShaderCache::Add(Bundle({{"water2", AssetType::kShader, ShaderDoc("Vantrel/Water", "[0, 1, 0, 1]")}}));
  auto second = ShaderCache::Find("Vantrel/Water");
  ASSERT_NE(second, nullptr);
  // The first shader is still held here, so the second cannot have reused its address and the
  // pointers really tell them apart.
  EXPECT_NE(second, first);
  const torvo::ShaderValue* colour = second->defaults().Find(torvo::PropertyToID("_Color"));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->v, torvo::Vec4(0, 1, 0, 1));
  EXPECT_EQ(ShaderCache::Find("notes"), nullptr);  // only shaders are added
}

TEST_F(ShaderCacheTest, ClearKeepsTheEngineShadersAndLogsEachMissOnce) {
  auto own = std::make_shared<torvo::Shader>("Vantrel/Grass");
  ShaderCache::Add(own);
  EXPECT_EQ(ShaderCache::Find("Vantrel/Grass"), own);
  ShaderCache::Clear();
  EXPECT_NE(ShaderCache::Find("Torvo/Unlit/Color"), nullptr);  // the engine's own
  EXPECT_FALSE(log_.Contains("Can't find shader: Torvo/Unlit/Color"));
  // An effect asks every frame; the log says it once.
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(ShaderCache::Find("Vantrel/Grass"), nullptr);
  // Five lookups missed but one line is logged; the exact list also shows that finding the
  // engine's shader logged no error.
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), std::vector<std::string>{"Can't find shader: Vantrel/Grass"});
  // Once the cache changes, a miss is news again.
  ShaderCache::Add(std::make_shared<torvo::Shader>("Vantrel/Other"));
  EXPECT_EQ(ShaderCache::Find("Vantrel/Grass"), nullptr);
  EXPECT_EQ(log_.Count("Can't find shader: Vantrel/Grass"), 2u);
}

TEST_F(ShaderCacheTest, AssetsByPathLookInTheBundleFirstThenTheBuiltIns) {
  std::filesystem::create_directories(persistent_ / "res/Effects");
  std::ofstream(persistent_ / "res/Effects/Fire.txt") << "built in";
  std::ofstream(persistent_ / "res/Effects/Smoke.txt") << "built in smoke";
  torvo::Resources::Shared().SetRoot(persistent_ / "res");

  auto fromBuiltIn = ShaderCache::Find<torvo::TextAsset>("Effects/Fire");  // no bundle yet
  ASSERT_NE(fromBuiltIn, nullptr);
  EXPECT_EQ(fromBuiltIn->bytes(), "built in");

  ShaderCache::Add(Bundle({{"Fire", torvo::AssetType::kText, "from the bundle"}}));
  // The bundle's entry is called just Fire, so the lookup matches the last part of the path,
  // without its folder.
  auto fromBundle = ShaderCache::Find<torvo::TextAsset>("Effects/Fire");
  ASSERT_NE(fromBundle, nullptr);
  EXPECT_EQ(fromBundle->bytes(), "from the bundle");
  // The bundle has no Smoke, so a loaded bundle must not block the way to the built-in file.
  auto fallback = ShaderCache::Find<torvo::TextAsset>("Effects/Smoke");
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->bytes(), "built in smoke");
  EXPECT_EQ(ShaderCache::Find<torvo::TextAsset>("Effects/Nothing"), nullptr);
  // The resource root is shared by the whole process, so it is reset for the tests that follow.
  torvo::Resources::Shared().SetRoot({});
}

}  // namespace
