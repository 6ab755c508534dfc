#pragma once
// FolderWatcher: which files below a folder were written since the last look, for reloading what
// a developer edits while the game runs. Polled from the frame loop: Changed never blocks. A file
// counts as written when a writer closes it or when it is renamed into place (how editors save),
// so a half-written file is never reported. Folders made later are watched as they appear.
// Linux only (inotify); one thread at a time.

#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "torvo/core/status.h"

namespace torvo::files {

class FolderWatcher {
 public:
  /// Watches `folder` and every folder below it. Not found when it is no folder; an i/o error
  /// when the system refuses a watch (its limit on watches reached).
  static Result<FolderWatcher> Open(const std::filesystem::path& folder);
  ~FolderWatcher();
  FolderWatcher(FolderWatcher&& other) noexcept;
  FolderWatcher& operator=(FolderWatcher&& other) noexcept;

  /// Files written since the last call, relative to the folder with '/' separators, sorted, each
  /// once however often it was written.
  std::vector<std::string> Changed();

 private:
  FolderWatcher(int fd, std::filesystem::path root);
  Status Watch(const std::filesystem::path& folder);

  int fd_ = -1;
  std::filesystem::path root_;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder relative to root_
};

}  // namespace torvo::files
