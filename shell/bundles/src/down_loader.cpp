/*
 * Loads one bundle or built-in resource and shares it among several owners, each known by a sign.
 * Load picks one of three routes: pending hot-fix bytes, a task, or a direct synchronous load.
 * Each route ends in Completes, also on failure, which sets the state and runs the waiting
 * callbacks. The content stays until the last sign is gone; an unload asked for while a load is
 * running is only noted in _unload and carried out by Completes.
 */
#include "bundles/down_loader.h"

#include <algorithm>

#include "bundles/ab_dl_manager.h"
#include "bundles/bundle_cipher.h"
#include "bundles/bundle_links.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/post_web_request.h"
#include "launch/shell_services.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/resources.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"

namespace {
bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
std::string PersistentFolder() { return torvo::World::Current().application().persistent_data_path(); }
BundleLinks& Links() { return ShellServices::Current().Get<BundleLinks>(); }

// Why a bundle did not open or an asset did not load, beside the completion line that only says
// that it failed.
void LogCause(const std::string& path, const torvo::Status& cause) {
  if (!cause.ok()) L::LogError("Vak.DownLoader.DownLoad:" + path + "\nerror=" + cause.detail());
}

}  // namespace

DownLoader::DownLoader(const std::string& path) : _path(path) {
  _md5Path = ABDLManager::GetStringByMd5(_path);
  // The list is asked with the digest of the plain path, so that digest has to be computed first.
  // Only then is _md5Path replaced by the digest of key plus path, which names the source file in
  // AsyncDownLoader.
  auto downloads = HotFix();
  _isMaJia = downloads ? downloads->IsMaJia(_md5Path) : PendingDownloads::IsMaJiaUnlisted();
  if (_isMaJia) {
    _md5Path = ABDLManager::GetStringByMd5(AssetDataPath::KeyMaJia() + _path);
    _md5PathMaJia = _md5Path;
  }
  if (EndsWith(_path, ".torvo")) {
    _isLevel = true;
  } else if (StartsWith(_path, "newatlas/dynamic/") || StartsWith(_path, "newatlas/asyncdynamic/")) {
    _isLoadAll = true;
  }
  if (StartsWith(_path, "cs") || !AssetDataPath::IsAssetBundle()) _isBundle = false;
}

torvo::Component& DownLoader::Host() {
  BundleLinks& links = Links();
  if (links.taskHost)
    if (auto host = links.taskHost(); !torvo::IsNull(host)) return *host;
  return PostWebRequest::TaskHost();
}

std::shared_ptr<PendingDownloads> DownLoader::HotFix() const {
  BundleLinks& links = Links();
  return links.downloads ? links.downloads(false) : nullptr;
}

bool PendingDownloads::IsMaJiaUnlisted() { return !AssetDataPath::KeyMaJia().empty() && !AssetDataPath::IsHotFix(); }

// A sign is held at most once and is not a counter: after two calls with the same sign, a single
// UnLoad(sign) releases it.
void DownLoader::AddSign(const std::string& sign) {
  if (std::find(_sign.begin(), _sign.end(), sign) == _sign.end()) _sign.push_back(sign);
}

void DownLoader::Load(DownLoaderComplete complete, bool async, const std::string& sign) {
  auto entry = std::find_if(_completes.begin(), _completes.end(), [&](const auto& e) { return e.first == sign; });
  if (entry == _completes.end()) {
    _completes.emplace_back(sign, std::vector<DownLoaderComplete>{});
    entry = std::prev(_completes.end());
  }
  AddSign(sign);
  // Takes back an unload noted while the load was running, so a bundle released and wanted again
  // before it finishes is kept and its new callback is called.
  _unload = false;
  switch (_state) {
    case DownLoaderState::Running:
      entry->second.push_back(std::move(complete));
      return;
    case DownLoaderState::Complete:
      if (complete) complete(shared_from_this());
      return;
    case DownLoaderState::None:
      break;
  }
  entry->second.push_back(std::move(complete));
  // Set before any route starts, because DownLoad can reach Completes before it returns; set
  // afterwards, this would overwrite the Complete state.
  _state = DownLoaderState::Running;
  if (IsHotFixFile()) {
    HttpWebDownLoad();
  } else if (async || _isMaJia) {
    // An _isMaJia bundle takes the task even when a synchronous load was asked for, since its copy
    // may first have to be fetched by a web request. Its callback can therefore come after Load
    // has returned.
    Host().StartTask(AsyncDownLoader());
  } else {
    DownLoad();
  }
}

// A copy in the persistent folder wins over the one under SandPath. The choice is made once and
// survives UnLoadAssetBundle; AsyncDownLoader sets _bundlePath itself for _isMaJia bundles.
const std::string& DownLoader::BundlePath() {
  if (_bundlePath.empty()) {
    std::string persistent = PersistentFolder() + "/" + _md5Path;
    _bundlePath = torvo::files::IsFile(persistent) ? persistent : AssetDataPath::SandPath() + "/" + _md5Path;
  }
  return _bundlePath;
}

bool DownLoader::IsHotFixFile() const {
  auto hotFix = HotFix();
  return hotFix && hotFix->IsHotFixFile(_md5Path);
}

std::string DownLoader::ResourcePath() const {
  // Everything from the first "." on is the extension.
  return _path.substr(0, _path.find('.'));
}

void DownLoader::DownLoad() {
  if (_isBundle) {
    auto opened = torvo::AssetBundle::OpenFile(BundlePath());
    torvo::Status cause = opened.status();
    // A failed open leaves a null bundle and skips the asset step, but the code still runs on to
    // Completes, so waiting callers are told and not left hanging.
    _assetBundle = opened.value_or(nullptr);
    if (_assetBundle && !_isLevel) {
      if (_isLoadAll) {
        auto loaded = _assetBundle->LoadAllAssets();
        _allAssets = std::move(loaded.assets);
        cause = std::move(loaded.failures);
        if (!_allAssets->empty()) _mainAsset = _allAssets->front();
      } else if (const auto& names = _assetBundle->GetAllAssetNames(); !names.empty()) {
        auto loaded = _assetBundle->LoadAsset(names.front());
        cause = loaded.status();
        _mainAsset = loaded.value_or(nullptr);
      }
    }
    LogCause(_path, cause);
  } else {
    auto& resources = torvo::Resources::Shared();
    const std::string resourcePath = ResourcePath();
    if (_isLoadAll) {
      _allAssets = resources.LoadAll(resourcePath);
      if (!_isLevel && !_allAssets->empty()) _mainAsset = _allAssets->front();
    } else {
      _mainAsset = resources.Load(resourcePath);
    }
  }
  Completes();
}

torvo::Task DownLoader::AsyncDownLoader() {
  auto self = shared_from_this();
  if (!_isBundle) {
    if (_isLoadAll) {
      DownLoad();
      co_return;
    }
    auto request = torvo::Resources::Shared().LoadAsync(ResourcePath());
    co_await request;
    _mainAsset = request->asset();
    Completes();
    co_return;
  }
  if (_isMaJia) {
    const std::string& root =
        AssetDataPath::OS() == OperatingSystem::IOS ? AssetDataPath::StreamingAssetsPath() : AssetDataPath::SandPath();
    const std::string source = root + "/" + _md5PathMaJia;
    // From here on the plain digest names the local copy, while _md5PathMaJia still names the
    // source. Both are derived from _path, so a reload gets the same names, finds the copy and
    // skips the fetch.
    _md5Path = ABDLManager::GetStringByMd5(_path);
    _bundlePath = PersistentFolder() + "/" + _md5Path;
    if (!torvo::files::IsFile(_bundlePath)) {
      auto http = std::make_shared<PostWebRequest>();
      co_await http->Get(source, 1);
      if (http->error || !http->data) {
        L::LogError("Vak.DownLoader.AsyncDownLoader:" + source + "\nerror=" + http->error.value_or(""));
        // No bytes, no copy: an empty file here would pass for the copy on every later load.
        Completes();
        co_return;
      }
      std::string bytes(http->data->begin(), http->data->end());
      BundleCipher::AbKey(bytes);
      // The write has to be all or nothing: the IsFile test above accepts whatever stands at this
      // path on the next load.
      if (auto written = torvo::files::WriteFileAtomic(_bundlePath, bytes); !written) {
        L::LogError("Vak.DownLoader.AsyncDownLoader:" + _bundlePath + "\nerror=" + written.detail());
        Completes();
        co_return;
      }
    }
  }
  auto open = torvo::AssetBundle::OpenFileAsync(BundlePath());
  co_await open;
  _assetBundle = open->bundle();
  LogCause(_path, open->status());
  co_await LoadOpenedAssets();
  Completes();
}

// Takes no reference to the loader itself; both callers hold self across the await. A level or a
// bundle that did not open has nothing to load here.
torvo::Task DownLoader::LoadOpenedAssets() {
  if (!_assetBundle || _isLevel) co_return;
  std::shared_ptr<torvo::AssetLoadRequest> load;
  if (_isLoadAll) {
    load = _assetBundle->LoadAllAssetsAsync();
  } else if (const auto& names = _assetBundle->GetAllAssetNames(); !names.empty()) {
    load = _assetBundle->LoadAssetAsync(names.front());
  }
  if (!load) co_return;
  co_await load;
  if (_isLoadAll) _allAssets = load->all_assets();
  _mainAsset = load->asset();
  LogCause(_path, load->status());
}

void DownLoader::HttpWebDownLoad() {
  auto hotFix = HotFix();
  auto self = shared_from_this();
  hotFix->LoadPendingFile(_md5Path, [self](const std::string* bytes) {
    if (!bytes) {
      self->Completes();
      return;
    }
    // The task can run on after this callback returns, so it gets its own copy of the bytes and
    // not the pointer.
    self->Host().StartTask(self->OpenHotFixBytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end())));
  });
}

torvo::Task DownLoader::OpenHotFixBytes(std::vector<std::uint8_t> bytes) {
  auto self = shared_from_this();
  auto open = torvo::AssetBundle::OpenBytesAsync(std::move(bytes));
  co_await open;
  _assetBundle = open->bundle();
  LogCause(_path, open->status());
  // Load-all bundles get all their assets here too, so that AssetByName works at once.
  co_await LoadOpenedAssets();
  Completes();
}

void DownLoader::Completes() {
  if (_mainAsset || _isLevel) {
    if (AssetDataPath::IsLog()) L::Log("Vak.DownLoader.Completes:" + _path);
  } else {
    L::LogError("Vak.DownLoader.Completes.E:" + _path + ",Mj=" + (_isMaJia ? "True" : "False"));
  }
  _state = DownLoaderState::Complete;
  // The last owner left during the load. The state is already Complete, so UnLoad now frees the
  // content, and no callback is run.
  if (_unload) {
    UnLoad();
    return;
  }
  for (auto& [sign, list] : _completes)
    for (auto& complete : list)
      if (complete) _dlFunc.push_back(std::move(complete));
  _completes.clear();
  // A callback may start or release loads of this loader; it works on its own copy.
  auto calls = std::move(_dlFunc);
  _dlFunc.clear();
  auto self = shared_from_this();
  for (auto& call : calls) call(self);
}

void DownLoader::RemoveCompletes(const std::string& sign) {
  std::erase_if(_completes, [&](const auto& e) { return e.first == sign; });
}

void DownLoader::UnLoad(const std::string& sign) {
  std::erase(_sign, sign);
  RemoveCompletes(sign);
  if (_sign.empty() && _state != DownLoaderState::None) UnLoad();
}

void DownLoader::UnLoad(const std::vector<std::string>& sign) {
  if (_state == DownLoaderState::None) return;
  for (const auto& s : sign) {
    std::erase(_sign, s);
    RemoveCompletes(s);
  }
  if (_sign.empty()) UnLoad();
}

// Keeps the signs that are listed or start with the prefix. With signs ui, battle and hall_1, the
// list {ui} and the prefix "hall", only battle goes, along with its waiting callbacks.
void DownLoader::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
  if (_state == DownLoaderState::None) return;
  std::vector<std::string> kept;
  for (auto& s : _sign) {
    if (std::find(sign.begin(), sign.end(), s) != sign.end() || StartsWith(s, keepStartsWith)) {
      kept.push_back(std::move(s));
    } else {
      RemoveCompletes(s);
    }
  }
  _sign = std::move(kept);
  if (_sign.empty()) UnLoad();
}

void DownLoader::Dispose() {
  _sign.clear();
  UnLoad();
}

// Frees the content only in the Complete state. During a running load it just drops the callbacks
// and leaves the flag for Completes; the next Load clears that flag.
void DownLoader::UnLoad() {
  _completes.clear();
  _unload = true;
  if (_state == DownLoaderState::Complete) UnLoadAssetBundle();
}

void DownLoader::UnLoadAssetBundle() {
  if (AssetDataPath::IsLog()) L::Log("UnLoad: " + _path);
  _state = DownLoaderState::None;
  if (_assetBundle) _assetBundle->Unload(true);
  _assetBundle.reset();
  _mainAsset.reset();
  _allAssets.reset();
  // AssetByName builds its index only when there is none, so a leftover one would keep the old
  // assets alive and answer for them after a reload.
  _assetByName.reset();
}

std::shared_ptr<torvo::Asset> DownLoader::AssetByName(const std::string& name) {
  if (!_allAssets) return nullptr;
  if (!_assetByName) {
    _assetByName.emplace();
    for (const auto& asset : *_allAssets)
      if (asset) _assetByName->emplace(asset->name(), asset);
  }
  auto it = _assetByName->find(name);
  return it == _assetByName->end() ? nullptr : it->second;
}

void DownLoader::SequenceHoxFixFile() {
  if (!IsHotFixFile()) return;
  if (auto hotFix = HotFix()) hotFix->SequenceHoxFixFile(_md5Path);
}

// Only cuts off the leading key and does no XOR. The length is clamped because substr throws past
// the end: with a 5-character key, a 3-character input gives an empty string.
std::string DownLoader::ABDecryption(const std::string& bt) const {
  if (!_isMaJia) return bt;
  const std::size_t skip = std::min(AssetDataPath::KeyMaJia().size(), bt.size());
  return bt.substr(skip);
}
