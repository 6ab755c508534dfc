#pragma once
// DownLoader: one logical bundle path. Loads the bundle once (from the persistent folder, the
// built-in folder, an alternate-package copy unscrambled into the persistent folder, the bytes of
// the background download, or the built-in resources for paths that are not bundles), keeps its
// main asset (or all its assets), calls every waiting caller when the load has finished, and
// unloads the bundle when the last owner tag (sign) has left. Staged loads run on the component
// BundleLinks names (the Lua host's); the background download is BundleLinks' PendingDownloads.
// Held by shared_ptr (ABDLManager keeps one per path). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "torvo/core/task.h"

namespace torvo {
class Asset;
class AssetBundle;
class Component;
}  // namespace torvo
class PendingDownloads;

enum class DownLoaderState : int { Running = 0, Complete = 1, None = 2 };

class DownLoader;
/// Called with the loader whose load has finished (MainAsset is null when it failed).
using DownLoaderComplete = std::function<void(std::shared_ptr<DownLoader>)>;

class DownLoader : public std::enable_shared_from_this<DownLoader> {
 public:
  /// `path` is the lower-cased logical path. Asks the background download, when there is one,
  /// whether the file is in alternate-package form; loads nothing.
  explicit DownLoader(const std::string& path);
  DownLoader(const DownLoader&) = delete;
  DownLoader& operator=(const DownLoader&) = delete;

  /// Adds `sign` unless it holds the bundle already; loads nothing.
  void AddSign(const std::string& sign);
  /// Registers `sign` and `complete`; starts the load when none was made. On a loaded bundle
  /// `complete` is called before this returns; a synchronous load also finishes within the call.
  void Load(DownLoaderComplete complete, bool async, const std::string& sign);
  /// Releases one sign (and its waiting callbacks); unloads when it was the last.
  void UnLoad(const std::string& sign);
  /// Releases each sign; nothing while not loaded.
  void UnLoad(const std::vector<std::string>& sign);
  /// Keeps the signs in `sign` and those starting with `keepStartsWith`; nothing while not loaded.
  void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
  /// Drops every sign and unloads.
  void Dispose();
  /// The release: drops every waiting callback and unloads the bundle with the objects loaded
  /// from it; during a load it takes effect when the load finishes, unless a new Load comes first.
  void UnLoad();

  /// The asset of that name among all loaded assets (load-all bundles), or null.
  std::shared_ptr<torvo::Asset> AssetByName(const std::string& name);
  /// Asks the background download to fetch this file soon, when it is still pending there.
  void SequenceHoxFixFile();
  /// For an alternate-package bundle, `bt` without its first KeyMaJia.size() bytes; else `bt`.
  std::string ABDecryption(const std::string& bt) const;

  std::shared_ptr<torvo::Asset> MainAsset() const { return _mainAsset; }
  const std::string& Path() const { return _path; }
  DownLoaderState State() const { return _state; }
  std::shared_ptr<torvo::AssetBundle> AssetBundle() const { return _assetBundle; }
  /// The bundle file: the persistent copy when it exists, else the built-in file (settled once).
  const std::string& BundlePath();
  /// The background download still lists this bundle's storage name.
  bool IsHotFixFile() const;
  void IsLoadAll(bool value) { _isLoadAll = value; }
  bool IsLoadAll() const { return _isLoadAll; }

  /// Current storage name (the alternate name until the alternate-package copy is made).
  const std::string& Md5Path() const { return _md5Path; }
  bool IsBundle() const { return _isBundle; }
  bool IsLevel() const { return _isLevel; }
  bool IsMaJia() const { return _isMaJia; }
  const std::vector<std::string>& Signs() const { return _sign; }
  /// Null when nothing was loaded as a whole set.
  const std::optional<std::vector<std::shared_ptr<torvo::Asset>>>& AllAssets() const { return _allAssets; }

 private:
  friend class ABDLManager;
  void DownLoad();
  torvo::Task AsyncDownLoader();
  void HttpWebDownLoad();
  torvo::Task OpenHotFixBytes(std::vector<std::uint8_t> bytes);
  /// The staged load of the open bundle's first asset, or of all of them for a load-all bundle.
  torvo::Task LoadOpenedAssets();
  void Completes();
  void UnLoadAssetBundle();
  void RemoveCompletes(const std::string& sign);
  torvo::Component& Host();
  std::shared_ptr<PendingDownloads> HotFix() const;
  std::string ResourcePath() const;

  std::string _path;
  std::string _md5Path;
  // The alternate-package source keeps its own name: _md5Path turns ordinary before the copy is
  // known to exist, and a retry after a failed fetch must still ask for the alternate file.
  std::string _md5PathMaJia;
  std::string _bundlePath;
  bool _isBundle = true;
  bool _isLevel = false;
  bool _isLoadAll = false;
  bool _isMaJia = false;
  std::shared_ptr<torvo::AssetBundle> _assetBundle;
  std::shared_ptr<torvo::Asset> _mainAsset;
  std::optional<std::vector<std::shared_ptr<torvo::Asset>>> _allAssets;
  std::optional<std::unordered_map<std::string, std::shared_ptr<torvo::Asset>>> _assetByName;
  std::vector<std::string> _sign;
  // Per sign, in the order the signs first waited; callbacks in the order they were added.
  std::vector<std::pair<std::string, std::vector<DownLoaderComplete>>> _completes;
  std::vector<DownLoaderComplete> _dlFunc;
  DownLoaderState _state = DownLoaderState::None;
  bool _unload = true;
};
