#pragma once
// ABDLManager: the process-wide bundle registry. It keeps one DownLoader per lower-cased logical
// bundle path (created on first use, never removed), the dependency table read once at start from
// the bundle manifest ("streamingassets"), and the operations that apply a request to a bundle
// together with everything it depends on. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bundles/down_loader.h"
#include "torvo/core/task.h"

namespace torvo {
class Asset;
}

class ABDLManager {
 public:
  /// The process-wide instance (an entry of ShellServices), created on first use. Its end drops
  /// the waiting callbacks of its loaders.
  static ABDLManager& GetInstance();
  /// Throws std::logic_error("单件实例错误") when an instance exists.
  ABDLManager();
  ~ABDLManager();
  ABDLManager(const ABDLManager&) = delete;
  ABDLManager& operator=(const ABDLManager&) = delete;

  /// 32 lower-case hex digits of the MD5 of the UTF-8 bytes of `s` lower-cased.
  static std::string GetStringByMd5(std::string_view s);

  /// The loader of the lower-cased path, created when missing; loads nothing.
  std::shared_ptr<::DownLoader> DownLoader(const std::string& path);
  /// Loads the bundle with its dependencies when it is not loaded (under `sign`, or the path
  /// itself when `sign` is empty), else adds a non-empty `sign` to the bundle alone; then the
  /// main asset at this moment (null while a staged part is still loading).
  std::shared_ptr<torvo::Asset> GetAsset(const std::string& path, const std::string& sign);
  /// As GetAsset, then the asset called `name` among the bundle's assets (load-all bundles).
  std::shared_ptr<torvo::Asset> GetAssetByName(const std::string& path, const std::string& name,
                                               const std::string& sign);
  /// As GetAsset, then the loader itself.
  std::shared_ptr<::DownLoader> GetDownLoader(const std::string& path, const std::string& sign);
  /// The bundle or one it depends on is still pending in the background download. Creates the
  /// hot-update manager when missing (through BundleLinks).
  bool IsHotFixFile(const std::string& path);
  /// Asks the background download to fetch these bundles and their dependencies soon.
  void OnSequenceHoxFixFile(const std::vector<std::string>& path);
  /// Releases `sign` from a loaded bundle and its dependencies; nothing for one never loaded.
  void UnLoadAsset(const std::string& path, const std::string& sign);
  /// Releases `sign` from every bundle of the load order of `path`, loaded or not.
  void UnLoadAsset(const std::vector<std::string>& path, const std::string& sign);
  /// Every loader releases each sign of `sign`.
  void UnLoad(const std::vector<std::string>& sign);
  /// Every loader keeps only the signs in `sign` and those starting with `keepStartsWith`.
  void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
  /// Every loader drops all its signs and unloads.
  void Dispose();

  /// Staged: builds the dependency table from the manifest bundle, once. Nothing when resources
  /// are not bundles.
  torvo::Task WriteDependencies();
  /// Breadth-first closure of one bundle's lists, the bundle itself excluded.
  static std::vector<std::string> GetAllDependencies(
      const std::string& pathRoot, const std::unordered_map<std::string, std::vector<std::string>>& dependencie);
  /// The table entry of the lower-cased path (an empty one is created when missing); with
  /// `contain`, the entry followed by the lower-cased path itself.
  std::vector<std::string> GetDependencies(const std::string& path, bool contain);
  /// Load order of several bundles, dependencies first (except within a mutual dependency); the
  /// given paths keep their letter case. Empty with `contain` false. Linear in the size of the
  /// result and the table entries it reads.
  std::vector<std::string> GetDependencies(const std::vector<std::string>& paths, bool contain);

  bool IsWrite() const { return _isWrite; }
  /// The dependency table was built from the manifest (or is not needed: bundles are off).
  bool IsBuilt() const { return _isBuilt; }
  /// Fills the table directly (tools and tests that have no manifest bundle).
  void SetDependencies(std::unordered_map<std::string, std::vector<std::string>> table) {
    _dependencies = std::move(table);
    _isBuilt = true;
  }
  std::size_t DownLoaderCount() const { return _downLoader.size(); }

 private:
  const std::vector<std::string>& Entry(const std::string& lowered);
  std::vector<std::shared_ptr<::DownLoader>> Loaders() const;

  std::unordered_map<std::string, std::shared_ptr<::DownLoader>> _downLoader;
  std::unordered_map<std::string, std::vector<std::string>> _dependencies;
  bool _isWrite = false;
  bool _isBuilt = false;
};
