#pragma once
// HotFixDownLoader: fetches the bytes of one hot-update file (the version file or a resource
// file) from the built-in folder, the persistent folder or the resource server, and hands the
// result to every caller that asked for it. The fetch is a staged task on the hot-update
// manager's component; the downloader keeps itself alive until it has delivered, so the creator
// need not hold it. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_version.h"
#include "torvo/core/handle.h"
#include "torvo/core/task.h"

enum class HotFixDLState { Running = 0, Complete = 1, None = 2 };

class HotFixDownLoader : public std::enable_shared_from_this<HotFixDownLoader> {
 public:
  /// `path`: the storage name to fetch.
  static std::shared_ptr<HotFixDownLoader> Create(std::string path);
  explicit HotFixDownLoader(std::string path);

  /// Alternate-package name of the file in the built-in folder; set before Load.
  std::optional<std::string> PathMj;
  /// Suffix of the server address ("_" + it); the resource version for the version file, the
  /// MD5 text for a resource file.
  std::optional<std::string> _version;
  void SetHttpWebVersion(std::string version) { _version = std::move(version); }
  /// The most bytes the server source may answer: a resource file's size from its version-file
  /// line; the default caps a version file. A larger answer counts as failed.
  std::int64_t MaxBytes = kVersionFileCap;
  static constexpr std::int64_t kVersionFileCap = 32ll << 20;

  /// Asks for the file. The first call starts the fetch from `hotFixPathStatus`; later calls
  /// while it runs only wait for the same result. `complete` is called once.
  void Load(HotFixPathStatus hotFixPathStatus, HotFixDownLoaderEvent complete);

  /// When set, a server fetch streams its body to this file (in the persistent folder) instead
  /// of memory; its delivery then carries no bytes (an empty text) and the file holds them.
  std::string StreamTo;
  /// Whether the delivered bytes are in StreamTo.
  bool Streamed() const { return _streamed; }

  HotFixDLState State() const { return _state; }
  /// Moves the fetched bytes out (during or after delivery), for a caller that keeps them.
  std::optional<std::string> TakeBytes() { return std::exchange(_bytes, std::nullopt); }
  const std::string& Path() const { return _path; }

 private:
  torvo::Task InSideReques();
  torvo::Task LocalReques();
  torvo::Task HttpWebReques();
  void OnCompletes();

  torvo::Handle<HotFixManager> _hotFixManager;
  std::string _path;
  std::vector<HotFixDownLoaderEvent> _completes;
  HotFixDLState _state = HotFixDLState::None;
  std::optional<std::string> _bytes;
  bool _streamed = false;
};
