// AssetsList placed in a scene document and a template, copied with its object, and used from Lua.
#include <gtest/gtest.h>

#include "bundles/ab_down_loader.h"
#include "test_world.h"
#include "torvo/assets/asset.h"
#include "torvo/assets/template.h"
#include "torvo/lua/lua.h"

namespace {

// Checks that the Assets list of an AssetsList component survives each way of filling it: parsing
// a document, cloning the object, and assignment from a script. The fixture owns two text assets,
// and parsed templates find them by name through a lookup into that vector. Comparisons are by
// pointer, so they prove that the assets are shared and not duplicated.
class AssetsListTest : public torvo::testing::WorldTest {
 protected:
  AssetsListTest() { RegisterBundleComponents(); }

  // A failed parse is recorded as a test failure and gives null, so callers assert on the result
  // before they use it. The lookup captures the fixture, so a template must not resolve names
  // after the fixture is gone.
  std::shared_ptr<torvo::Template> Parse(torvo::AssetType type, const std::string& json) {
    auto parsed = torvo::Template::Parse(type, "doc", json);
    EXPECT_TRUE(parsed.ok()) << parsed.status();
    auto tpl = parsed.value_or(nullptr);
    if (tpl) {
      tpl->lookup = [this](std::string_view name, std::optional<torvo::AssetType>) -> std::shared_ptr<torvo::Asset> {
        // Names are compared exactly and the requested type is ignored; an unknown name gives
        // null.
        for (const auto& a : assets_)
          if (a->name() == name) return a;
        return nullptr;
      };
    }
    return tpl;
  }

  std::vector<std::shared_ptr<torvo::Asset>> assets_{std::make_shared<torvo::TextAsset>("icon", "i"),
                                                     std::make_shared<torvo::TextAsset>("words", "w")};
};

TEST_F(AssetsListTest, DocumentsTemplatesAndCopiesCarryTheList) {
  // The null in the middle must keep its slot, so the parsed list has three entries: words, null,
  // icon.
  const std::string root =
      R"({"name": "Holder", "components": [{"type": "AssetsList", "fields": {"Assets": [{"asset": "words"}, null, {"asset": "icon"}]}}]})";
  for (const auto type : {torvo::AssetType::kScene, torvo::AssetType::kTemplate}) {
    // Clearing here keeps errors of the scene round from being counted in the template round.
    log_.Clear();
    auto tpl = Parse(type, R"({"roots": [)" + root + "]}");
    ASSERT_TRUE(tpl);
    auto holder = tpl->Instantiate(*world_);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(log_.Texts(torvo::LogLevel::kError).empty());
    auto list = holder->GetComponent<AssetsList>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Assets, (std::vector<std::shared_ptr<torvo::Asset>>{assets_[1], nullptr, assets_[0]}));

    auto copy = torvo::CloneObject(*world_, *holder);
    ASSERT_TRUE(copy);
    auto copied = copy->GetComponent<AssetsList>();
    ASSERT_TRUE(copied);
    // The clone has a component of its own, whose list points at the same assets.
    EXPECT_NE(copied, list);
    EXPECT_EQ(copied->Assets, list->Assets);
  }
}

TEST_F(AssetsListTest, ScriptsReadAndWriteTheList) {
  torvo::lua::State lua;
  torvo::lua::BindCore(lua);
  // The assets are handed over as their base class Object, yet the list must still accept them as
  // assets.
  lua.SetGlobal("icon", std::static_pointer_cast<torvo::Object>(assets_[0]));
  lua.SetGlobal("words", std::static_pointer_cast<torvo::Object>(assets_[1]));
  lua.Run(R"(
    local holder = Native.Torvo.SceneObject("Holder")
    list = holder:AddComponent(Native.AssetsList)
    assert(#list.Assets == 0)
    list.Assets = {icon, words}
    assert(holder:GetComponent("AssetsList") == list and list.Assets[2] == words)
  )", "fill");
  auto list = world_->FindObject("Holder")->GetComponent<AssetsList>();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Assets, assets_);
  // Only assets go in: a scene object is refused with the binding's argument error.
  EXPECT_THROW(lua.Run("list.Assets = {list.gameObject}", "bad"), torvo::lua::Error);
  // The refused assignment leaves the earlier list whole.
  EXPECT_EQ(list->Assets, assets_);
}

}  // namespace
