/*
 * Loads the config and code scripts and serves their bytes by module path. LoadABBytes fills
 * bundles, lists of development files, or one of each; ReadAllBytesByBundle then reads from an
 * open bundle or else from the listed files. UnLoadABBytes empties everything and switches reading
 * off. The state sits in one ScriptBundles entry of ShellServices, which the GameUtils and
 * ProjectSetting accessors expose by reference.
 */
#include <algorithm>
#include <stdexcept>

#include "bundles/ab_dl_manager.h"
#include "bundles/bundle_cipher.h"
#include "hotfix/hot_fix_manager.h"
#include "launch/asset_data_path.h"
#include "launch/post_web_request.h"
#include "launch/shell_services.h"
#include "luahost/game_utils.h"
#include "torvo/assets/asset.h"
#include "torvo/assets/bundle.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"

namespace {

// The script bundles and their development-tree lists; their end unloads both bundles with the
// objects loaded from them.
struct ScriptBundles {
  std::shared_ptr<torvo::AssetBundle> config;
  std::shared_ptr<torvo::AssetBundle> code;
  std::vector<std::string> configFiles;
  std::vector<std::string> codeFiles;
  // Means that reading is switched on, not that a bundle is open: it is also set when the scripts
  // come from the development tree.
  bool haveBundle = false;
  bool debugging = false;
  std::string scriptFolder;
  ScriptBundles() = default;
  ScriptBundles(const ScriptBundles&) = delete;
  ScriptBundles& operator=(const ScriptBundles&) = delete;
  ~ScriptBundles() {
    if (!ShellServices::Releasing()) return;
    for (auto* bundle : {&config, &code})
      if (*bundle) (*bundle)->Unload(true);
  }
};
ScriptBundles& Scripts() { return ShellServices::Current().Get<ScriptBundles>(); }

// The development tree is the application's data folder; its files are named from there.
std::string DevRoot() { return torvo::World::Current().application().data_path(); }

// The folder must end in a slash, as names are joined directly: "Assets/Script/Lua/" and
// "ui/main.bytes" give "Assets/Script/Lua/ui/main.bytes", the form ReadAllBytesByBundle looks up.
std::vector<std::string> ListScripts(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& rel : torvo::files::ListFilesRecursive(DevRoot() + "/" + folder)) {
    if (rel.size() >= 6 && rel.compare(rel.size() - 6, 6, ".bytes") == 0) out.push_back(folder + rel);
  }
  return out;
}

std::shared_ptr<torvo::AssetBundle> OpenDeciphered(const PostWebRequest& http, const std::string& name) {
  // No data means the download failed; the callers log that error themselves.
  if (!http.data) return nullptr;
  // One copy of the download, deciphered where it lies and handed to the bundle.
  std::vector<std::uint8_t> bytes(http.data->begin(), http.data->end());
  BundleCipher::DecipherInPlace(bytes, false);
  auto bundle = torvo::AssetBundle::OpenBytes(std::move(bytes), name);
  if (!bundle) torvo::Log::Error("Vak.GameUtils.LoadABBytes:" + name + ">" + bundle.status().detail());
  return bundle.value_or(nullptr);
}

// Both parameters are references that must outlive the suspensions, so await the call in the same
// expression that makes the name. A failure leaves the target null instead of throwing;
// TotalManager::Start tests for that.
torvo::Task FetchBundle(const std::string& logical, std::shared_ptr<torvo::AssetBundle>& target) {
  bool isMaJia = false;
  std::string address = GameUtils::GetWWWFullPathByMd5(logical, isMaJia);
  auto http = std::make_shared<PostWebRequest>();
  co_await http->Get(address, 1);
  if (http->error) torvo::Log::Error("Vak.GameUtils.LoadABBytes:" + address + ">" + *http->error);
  // The prefix of an alternate-package copy is never skipped for the script bundles: the packer
  // writes them without one.
  target = OpenDeciphered(*http, logical);
  co_await torvo::EndOfFrame{};
}

// An open bundle decides alone: an asset missing there throws and is not sought in the tree.
// Without a bundle, only files listed by LoadABBytes are read, so one added later is not found.
std::optional<std::string> ReadFromBundleOrTree(const std::shared_ptr<torvo::AssetBundle>& bundle,
                                                const std::vector<std::string>& files, const std::string& file) {
  if (bundle && !bundle->unloaded()) {
    auto loaded = bundle->LoadAsset(file);
    auto asset = std::dynamic_pointer_cast<torvo::TextAsset>(loaded.value_or(nullptr));
    const std::string& error = loaded.status().detail();
    if (!asset) throw std::runtime_error("NotFind: " + file + (error.empty() ? "" : " (" + error + ")"));
    // Damaged bytes read as empty, which would run as a script that does nothing.
    if (asset->damaged()) throw std::runtime_error("NotFind: " + file + " (" + bundle->name() + ": payload checksum mismatch)");
    // Copied out, so the text survives UnLoadABBytes destroying the asset.
    return std::string(asset->bytes());
  }
  if (std::find(files.begin(), files.end(), file) == files.end()) throw std::runtime_error("NotFind: " + file);
  auto bytes = torvo::files::ReadText(DevRoot() + "/" + file);
  if (!bytes) throw std::runtime_error("NotFind: " + file);
  return std::move(*bytes);
}

}  // namespace

std::shared_ptr<torvo::AssetBundle>& GameUtils::ConfigBundle() { return Scripts().config; }
std::shared_ptr<torvo::AssetBundle>& GameUtils::CodeBundle() { return Scripts().code; }
std::vector<std::string>& GameUtils::ConfigFileName() { return Scripts().configFiles; }
std::vector<std::string>& GameUtils::CodeFileName() { return Scripts().codeFiles; }
bool& GameUtils::HaveBundle() { return Scripts().haveBundle; }
std::string& GameUtils::ScriptFolder() { return Scripts().scriptFolder; }
bool& ProjectSetting::Debugging() { return Scripts().debugging; }

torvo::Task GameUtils::LoadABBytes() {
  HaveBundle() = true;
  // Debugging mixes the sources: config files come from the development tree, code from a bundle.
  // It is tested first and so overrides IsScriptBundle.
  if (ProjectSetting::Debugging()) {
    ConfigFileName() = ListScripts("Assets/Script/Config/");
    const std::string address = AssetDataPath::StreamingAssetsPath() + "1/" + ABDLManager::GetStringByMd5("script/lua.bytes");
    auto http = std::make_shared<PostWebRequest>();
    co_await http->Get(address, 1);
    if (http->error) torvo::Log::Error("LoadABBytes:" + address + ">" + *http->error);
    CodeBundle() = OpenDeciphered(*http, "script/lua.bytes");
    co_return;
  }
  if (!AssetDataPath::IsScriptBundle()) {
    ConfigFileName() = ListScripts("Assets/Script/Config/");
    CodeFileName() = ListScripts("Assets/Script/Lua/");
    co_return;
  }
  co_await FetchBundle("script/config.bytes", ConfigBundle());
  co_await FetchBundle("script/lua.bytes", CodeBundle());
}

// May be called repeatedly, since null bundles are skipped. Afterwards ReadAllBytesByBundle
// answers nullopt, so modules needed from here must be loaded before.
void GameUtils::UnLoadABBytes() {
  for (auto* bundle : {&ConfigBundle(), &CodeBundle()}) {
    if (*bundle) (*bundle)->Unload(true);
    bundle->reset();
  }
  ConfigFileName().clear();
  CodeFileName().clear();
  HaveBundle() = false;
}

std::optional<std::string> GameUtils::ReadAllBytesByBundle(const std::string& path) {
  if (!HaveBundle()) return std::nullopt;
  // "Config/Item" becomes "Assets/Script/Config/Item.bytes"; any other path, such as "Launch",
  // goes under Lua as "Assets/Script/Lua/Launch.bytes".
  if (path.rfind("Config/", 0) == 0) return ReadFromBundleOrTree(ConfigBundle(), ConfigFileName(), "Assets/Script/" + path + ".bytes");
  return ReadFromBundleOrTree(CodeBundle(), CodeFileName(), "Assets/Script/Lua/" + path + ".bytes");
}

// A copy in the persistent folder wins and leaves isMaJia false. Otherwise the address points to
// the streaming assets without testing that the file exists. The two places use different names:
// the persistent one is made from the path alone, the streaming one from KeyMaJia plus the path,
// while IsMaJia is asked with the former.
std::string GameUtils::GetWWWFullPathByMd5(const std::string& path, bool& isMaJia) {
  const std::string name = ABDLManager::GetStringByMd5(path);
  isMaJia = false;
  if (torvo::files::IsFile(torvo::World::Current().application().persistent_data_path() + "/" + name))
    return AssetDataPath::PersistentDataPath() + "/" + name;
  if (auto manager = HotFixManager::Instance()) isMaJia = manager->IsMaJia(name);
  return AssetDataPath::StreamingAssetsPath() + ABDLManager::GetStringByMd5(AssetDataPath::KeyMaJia() + path);
}
