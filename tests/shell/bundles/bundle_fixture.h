#pragma once
// A built-in folder of small bundles written with BundleWriter under their storage names, with
// the manifest bundle, and the shell's settings for them. The graph:
//   scene/level1.torvo -> ui/main -> ui/common -> font/base          (a chain)
//   ui/main -> ui/common, ui/icons; ui/common, ui/icons -> tex/atlas  (a diamond)
//   role/hero <-> role/weapon                                         (a mutual pair)
//   newatlas/dynamic/items: three assets, loaded all together
//   ui/broken: not a bundle at all

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/shell_boot.h"
#include "bundles/ab_dl_manager.h"
#include "launch/asset_data_path.h"
#include "launch/shell_services.h"
#include "luahost/frame_manager.h"
#include "luahost/total_manager.h"
#include "test_world.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/resources.h"
#include "torvo/files/files.h"

namespace bundles_test {

using Strings = std::vector<std::string>;

struct BundleDef {
  std::string name;
  Strings direct;
  Strings assets;  // entry names; each holds the text "<bundle>:<entry>"
  bool scene = false;
};

inline const std::vector<BundleDef>& Graph() {
  static const std::vector<BundleDef> graph = {
      {"font/base", {}, {"Assets/Font/base.txt"}},
      {"tex/atlas", {}, {"Assets/Tex/atlas.txt"}},
      {"ui/common", {"font/base", "tex/atlas"}, {"Assets/UI/common.txt"}},
      {"ui/icons", {"tex/atlas"}, {"Assets/UI/icons.txt"}},
      {"ui/main", {"ui/common", "ui/icons"}, {"Assets/UI/main.txt", "Assets/UI/main_extra.txt"}},
      {"scene/level1.torvo", {"ui/main"}, {"Assets/Scene/level1.torvo"}, true},
      {"role/hero", {"role/weapon"}, {"Assets/Role/hero.txt"}},
      {"role/weapon", {"role/hero"}, {"Assets/Role/weapon.txt"}},
      {"newatlas/dynamic/items", {}, {"Assets/Items/sword.txt", "Assets/Items/shield.txt", "Assets/Items/bow.txt"}},
      {"u/a", {}, {"Assets/U/a.txt"}},
      {"u/b", {}, {"Assets/U/b.txt"}},
      {"u/c", {}, {"Assets/U/c.txt"}},
      {"u/d", {}, {"Assets/U/d.txt"}},
      {"u/e", {}, {"Assets/U/e.txt"}},
  };
  return graph;
}

inline std::vector<std::uint8_t> BundleBytes(const BundleDef& def) {
  torvo::BundleWriter writer;
  writer.set_scene(def.scene);
  for (const auto& entry : def.assets) EXPECT_TRUE(writer.Add(entry, torvo::AssetType::kText, def.name + ":" + entry));
  return writer.Finish();
}

inline std::string Name(const std::string& logical) { return ABDLManager::GetStringByMd5(logical); }

class BundleTest : public torvo::testing::WorldTest {
 protected:
  BundleTest() {
    ShellBoot::Wire();
    world_->application().set_platform(torvo::Platform::kWindows);
    world_->application().set_streaming_assets_path(builtin_.path().string());
    AssetDataPath::GetInstance();
    AssetDataPath::IsHotFix() = false;  // the hot-update manager hands over at once
    AssetDataPath::IsLog() = true;
    WriteBuiltin();
    TotalManager::GetInstance()->StartTask(ABDLManager::GetInstance().WriteDependencies());
    EXPECT_TRUE(ABDLManager::GetInstance().IsWrite());
    log_.Clear();
  }
  ~BundleTest() override {
    ShellServices::Release();
    world_.reset();
    torvo::Resources::Shared().SetRoot({});
  }

  void WriteBuiltin() {
    std::vector<torvo::BundleManifest::Bundle> listed;
    std::unordered_map<std::string, Strings> direct;
    for (const auto& def : Graph()) direct[def.name] = def.direct;
    for (const auto& def : Graph()) {
      Write(builtin_.path() / Name(def.name), BundleBytes(def));
      listed.push_back({def.name, def.direct, ABDLManager::GetAllDependencies(def.name, direct)});
    }
    Write(builtin_.path() / Name("ui/broken"), std::vector<std::uint8_t>(200, 0x5a));
    torvo::BundleWriter manifest;
    EXPECT_TRUE(manifest.Add("AssetBundleManifest", torvo::AssetType::kManifest, torvo::BundleManifest("manifest", listed).ToJson()));
    Write(builtin_.path() / Name("streamingassets"), manifest.Finish());
  }

  static void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(torvo::files::WriteFileAtomic(file, bytes)) << file;
  }

  /// The text of a loader's main asset, "" when it has none.
  static std::string Text(const std::shared_ptr<DownLoader>& loader) {
    auto text = std::dynamic_pointer_cast<torvo::TextAsset>(loader->MainAsset());
    return text ? std::string(text->text()) : std::string();
  }

  /// One host frame of the frame timers (the Lua host is not driving them in these tests).
  void Frame() {
    Step();
    FrameManager::GetInstance().Update();
  }

  ABDLManager& M() { return ABDLManager::GetInstance(); }
  DownLoaderState StateOf(const std::string& path) { return M().DownLoader(path)->State(); }

  torvo::testing::TempDir builtin_;
};

}  // namespace bundles_test
