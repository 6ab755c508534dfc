/*
 * Reports which files below a folder were written or moved in, using Linux inotify without
 * blocking. An inotify watch covers one folder only, so Open registers the root and Watch descends
 * into each subfolder, while folders_ maps every watch descriptor to its path relative to the
 * root. Changed drains the queued events, turns them back into paths through that map, and adds
 * watches for folders that appear later.
 */
#include "torvo/files/folder_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace torvo::files {
namespace {

// A file counts once its writer closes it or it is renamed into place, so a file still being
// written is not reported early.
constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
// IN_CREATE only for the folders it reports: a new file is taken when it is closed.
constexpr std::uint32_t kEvents = kFileEvents | IN_CREATE;

}  // namespace

Result<FolderWatcher> FolderWatcher::Open(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return Status::NotFound(folder.string() + ": no such folder");
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return Status::IoError(std::string("cannot watch files: ") + std::strerror(errno));
  FolderWatcher watcher(fd, folder);
  if (Status watched = watcher.Watch({}); !watched) return watched;
  return watcher;
}

// Takes over fd, so when Open returns early on a failed Watch, the destructor closes it.
FolderWatcher::FolderWatcher(int fd, std::filesystem::path root) : fd_(fd), root_(std::move(root)) {}

FolderWatcher::FolderWatcher(FolderWatcher&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), root_(std::move(other.root_)), folders_(std::move(other.folders_)) {}

FolderWatcher& FolderWatcher::operator=(FolderWatcher&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, which its destructor skips, so the descriptor is closed once.
    fd_ = std::exchange(other.fd_, -1);
    root_ = std::move(other.root_);
    folders_ = std::move(other.folders_);
  }
  return *this;
}

FolderWatcher::~FolderWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

Status FolderWatcher::Watch(const std::filesystem::path& folder) {
  const std::filesystem::path full = root_ / folder;
  const int wd = inotify_add_watch(fd_, full.c_str(), kEvents);
  if (wd < 0) return Status::IoError(full.string() + ": cannot watch: " + std::strerror(errno));
  // The watch exists before the listing below starts, so a subfolder created in between still
  // raises an event.
  folders_[wd] = folder;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(full, ec))
    if (entry.is_directory(ec))
      if (Status sub = Watch(folder / entry.path().filename()); !sub) return sub;
  return Status::Ok();
}

std::vector<std::string> FolderWatcher::Changed() {
  std::set<std::string> changed;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      // The name is padded to event.len bytes, so the step uses that length: a 16-byte header with
      // len 16 moves on by 32.
      at += static_cast<ssize_t>(sizeof event + event.len);
      auto folder = folders_.find(event.wd);
      // Events without a name concern the watched folder itself, not a file in it.
      if (folder == folders_.end() || event.len == 0) continue;
      const std::filesystem::path rel = folder->second / name;
      if (event.mask & IN_ISDIR) {
        // A new folder may already hold files written before its watch existed.
        if (Watch(rel)) {
          std::error_code ec;
          for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / rel, ec))
            if (entry.is_regular_file(ec)) changed.insert(entry.path().lexically_relative(root_).generic_string());
        }
      } else if (event.mask & kFileEvents) {
        changed.insert(rel.generic_string());
      }
    }
  }
  return {changed.begin(), changed.end()};
}

}  // namespace torvo::files
