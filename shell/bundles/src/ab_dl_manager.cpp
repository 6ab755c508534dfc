/*
 * Turns a request for one bundle into requests on that bundle and everything it depends on, using
 * a registry of loaders and a dependency table, both keyed by lower-cased path. WriteDependencies
 * has to fill the table first, because a lookup before that finds an empty list and the bundle is
 * then treated as having no dependencies. Loads funnel through GetDownLoader, which hands an idle
 * bundle to a synchronous ABDownLoader batch. Releases walk the same dependency lists and take the
 * sign from each loader.
 */
#include "bundles/ab_dl_manager.h"

#include "bundles/ab_down_loader.h"
#include "bundles/bundle_links.h"

#include <deque>
#include <stdexcept>
#include <unordered_set>

#include "bundles/bundle_cipher.h"
#include "launch/asset_data_path.h"
#include "launch/post_web_request.h"
#include "launch/shell_services.h"
#include "torvo/assets/bundle.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/core/strings.h"

ABDLManager& ABDLManager::GetInstance() { return ShellServices::Current().Instance<ABDLManager>(); }

ABDLManager::ABDLManager() {
  // When the claim is refused the constructor throws, so the destructor never runs and the
  // existing instance keeps its claim.
  if (!ShellServices::Current().Claim(this)) throw std::logic_error("单件实例错误");
}

ABDLManager::~ABDLManager() {
  // Waiting callbacks hold the batches that hold these loaders; drop them so both can go.
  for (auto& [path, loader] : _downLoader) {
    loader->_completes.clear();
    loader->_dlFunc.clear();
  }
  if (auto* services = ShellServices::Live()) services->Unclaim(this);
}

torvo::Task ABDLManager::WriteDependencies() {
  // _isWrite is set before the fetch suspends, so a second call returns at once, possibly while
  // the first still runs. After a failure it stays set and _isBuilt stays false: callers that need
  // the table must test IsBuilt, not IsWrite.
  if (_isWrite || !AssetDataPath::IsAssetBundle()) {
    _isBuilt = _isBuilt || !AssetDataPath::IsAssetBundle();
    co_return;
  }
  _isWrite = true;
  const std::string name = GetStringByMd5("streamingassets");
  std::string file = torvo::World::Current().application().persistent_data_path() + "/" + name;
  // A copy in the persistent folder wins over the built-in one. In the alternate-package branch
  // `file` keeps naming that persistent path, so the fetched bytes are written there and a later
  // start finds them without fetching.
  if (!torvo::files::IsFile(file)) {
    if (AssetDataPath::KeyMaJia().empty()) {
      file = AssetDataPath::SandPath() + "/" + name;
    } else {
      const std::string root = AssetDataPath::OS() == OperatingSystem::IOS ? AssetDataPath::StreamingAssetsPath()
                                                                        : AssetDataPath::SandPath();
      const std::string address = root + "/" + GetStringByMd5(AssetDataPath::KeyMaJia() + "streamingassets");
      auto http = std::make_shared<PostWebRequest>();
      co_await http->Get(address, 1);
      if (http->error) {
        torvo::Log::Error("Vak.ABDLManager.WriteDependencies:" + address + "\nerror=" + *http->error);
        co_return;
      }
      std::string bytes(http->data ? std::string(http->data->begin(), http->data->end()) : std::string());
      BundleCipher::AbKey(bytes);
      auto written = torvo::files::WriteFileAtomic(file, bytes);
      if (!written) {
        torvo::Log::Error("Vak.ABDLManager.WriteDependencies:" + written.detail());
        co_return;
      }
    }
  }
  auto opened = torvo::AssetBundle::OpenFile(file);
  if (!opened) {
    torvo::Log::Error("Vak.ABDLManager.WriteDependencies:" + file + "\nerror=" + opened.status().detail());
    co_return;
  }
  const std::shared_ptr<torvo::AssetBundle> bundle = *opened;
  auto loaded = bundle->LoadAsset("AssetBundleManifest");
  // A failed load and an asset of another type both end as null here, so one check covers both.
  auto manifest = std::dynamic_pointer_cast<torvo::BundleManifest>(loaded.value_or(nullptr));
  if (!manifest) {
    torvo::Log::Error("Vak.ABDLManager.WriteDependencies:" + file + "\nerror=" + loaded.status().detail());
    bundle->Unload(true);
    co_return;
  }
  // The direct lists are collected in full first, since the closure of one bundle may run through
  // any other, including one later in the manifest.
  std::unordered_map<std::string, std::vector<std::string>> lists;
  for (const auto& b : manifest->bundles()) lists[b.name] = b.all;
  for (const auto& b : manifest->bundles()) _dependencies[b.name] = GetAllDependencies(b.name, lists);
  bundle->Unload(true);
  _isBuilt = true;
}

std::vector<std::string> ABDLManager::GetAllDependencies(
    const std::string& pathRoot, const std::unordered_map<std::string, std::vector<std::string>>& dependencie) {
  // Names are marked when taken from the queue, so duplicates may wait in it but are skipped, and
  // cycles end. With a:[b,c], b:[d], c:[d] the order becomes a,b,c,d and the result b,c,d. The
  // root always enters first, which makes erasing the first element valid.
  std::deque<std::string> queue{pathRoot};
  std::unordered_set<std::string> visited;
  std::vector<std::string> order;
  while (!queue.empty()) {
    std::string head = std::move(queue.front());
    queue.pop_front();
    if (!visited.insert(head).second) continue;
    order.push_back(head);
    if (auto it = dependencie.find(head); it != dependencie.end())
      queue.insert(queue.end(), it->second.begin(), it->second.end());
  }
  order.erase(order.begin());
  return order;
}

// The reference survives later insertions into the map, but not a replacement of the whole table
// by SetDependencies.
const std::vector<std::string>& ABDLManager::Entry(const std::string& lowered) { return _dependencies[lowered]; }

std::vector<std::string> ABDLManager::GetDependencies(const std::string& path, bool contain) {
  const std::string key = torvo::AsciiLower(path);
  const auto& entry = Entry(key);
  if (!contain) return entry;
  std::vector<std::string> out;
  out.reserve(entry.size() + 1);
  out.insert(out.end(), entry.begin(), entry.end());
  // The bundle goes last, so callers that walk the list reach its dependencies first. An unknown
  // "UI/Main" gives just "ui/main".
  out.push_back(key);
  return out;
}

std::shared_ptr<DownLoader> ABDLManager::DownLoader(const std::string& path) {
  const std::string key = torvo::AsciiLower(path);
  auto it = _downLoader.find(key);
  if (it == _downLoader.end()) it = _downLoader.emplace(key, std::make_shared<::DownLoader>(key)).first;
  return it->second;
}

std::shared_ptr<DownLoader> ABDLManager::GetDownLoader(const std::string& path, const std::string& sign) {
  auto loader = DownLoader(path);
  if (loader->State() == DownLoaderState::None) {
    // The fallback sign is the path as the caller spelled it, not lower-cased. The batch need not
    // be kept here, as a pending load holds it.
    ABDownLoader::Create(path, sign.empty() ? path : sign, false)->Load();
  } else if (!sign.empty()) {
    loader->AddSign(sign);
  }
  return loader;
}

std::shared_ptr<torvo::Asset> ABDLManager::GetAsset(const std::string& path, const std::string& sign) {
  return GetDownLoader(path, sign)->MainAsset();
}

std::shared_ptr<torvo::Asset> ABDLManager::GetAssetByName(const std::string& path, const std::string& name,
                                                          const std::string& sign) {
  return GetDownLoader(path, sign)->AssetByName(name);
}

bool ABDLManager::IsHotFixFile(const std::string& path) {
  // The result is ignored: the call is made so that the hot-update manager exists before the
  // loaders are asked.
  if (auto& downloads = ShellServices::Current().Get<BundleLinks>().downloads) downloads(true);
  for (const auto& p : GetDependencies(path, true))
    if (DownLoader(p)->IsHotFixFile()) return true;
  return false;
}

void ABDLManager::OnSequenceHoxFixFile(const std::vector<std::string>& path) {
  auto& downloads = ShellServices::Current().Get<BundleLinks>().downloads;
  auto hotFix = downloads ? downloads(true) : nullptr;
  // Leaving early also avoids creating loaders for paths that nobody has requested yet.
  if (!hotFix || hotFix->IsHoxFixComplete()) return;
  for (const auto& p : path)
    for (const auto& d : GetDependencies(p, true)) DownLoader(d)->SequenceHoxFixFile();
}

void ABDLManager::UnLoadAsset(const std::string& path, const std::string& sign) {
  // Tested once before the loop, because an idle bundle must not take the sign away from
  // dependencies that others loaded.
  if (DownLoader(path)->State() == DownLoaderState::None) return;
  for (const auto& d : GetDependencies(path, true)) DownLoader(d)->UnLoad(sign);
}

void ABDLManager::UnLoadAsset(const std::vector<std::string>& path, const std::string& sign) {
  for (const auto& d : GetDependencies(path, true)) DownLoader(d)->UnLoad(sign);
}

// A snapshot, so a callback that creates a loader during a pass cannot invalidate the iteration.
// Loaders added meanwhile are not visited, and the order is unspecified.
std::vector<std::shared_ptr<DownLoader>> ABDLManager::Loaders() const {
  std::vector<std::shared_ptr<::DownLoader>> out;
  out.reserve(_downLoader.size());
  for (const auto& [path, loader] : _downLoader) out.push_back(loader);
  return out;
}

void ABDLManager::UnLoad(const std::vector<std::string>& sign) {
  for (const auto& loader : Loaders()) loader->UnLoad(sign);
}

void ABDLManager::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
  for (const auto& loader : Loaders()) loader->UnLoadUnnecessary(sign, keepStartsWith);
}

void ABDLManager::Dispose() {
  // The loaders stay registered after this, so pointers held elsewhere still match the registry
  // and can load again.
  for (const auto& loader : Loaders()) loader->Dispose();
}
