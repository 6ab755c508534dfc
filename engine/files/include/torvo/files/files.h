#pragma once
// Files on disk. Every write into the persistent folder goes through WriteFileAtomic: the bytes
// go to a temporary file beside the target, which is then renamed over it, so a crash or power
// loss leaves the old file or the new one, never half of one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/status.h"

namespace torvo::files {

using Bytes = std::vector<std::uint8_t>;

bool Exists(const std::filesystem::path& path);
bool IsFile(const std::filesystem::path& path);
bool IsDirectory(const std::filesystem::path& path);
/// The whole file; not found when it is missing, refused without permission, invalid argument
/// when it is no regular file (a folder, a FIFO: never blocks on one).
Result<Bytes> ReadAll(const std::filesystem::path& path);
Result<std::string> ReadText(const std::filesystem::path& path);
/// Size in bytes, or -1.
std::int64_t FileSize(const std::filesystem::path& path);
/// Names (not paths) of the entries of a folder, sorted; empty when it is not a folder.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);
/// Every regular file below a folder, as paths relative to it with '/' separators, sorted.
std::vector<std::string> ListFilesRecursive(const std::filesystem::path& folder);
/// Removes a file; true when it is gone afterwards (also when it never existed).
bool Delete(const std::filesystem::path& path);
/// Creates a folder and its parents; true when it exists afterwards.
bool CreateFolders(const std::filesystem::path& folder);

/// When the bytes of a write reach the disk.
enum class Durability : std::uint8_t {
  kNow,    ///< flushed before the rename
  kLater,  ///< left to a FileSyncer (the bytes) and SyncFolder (the name); a power loss before
           ///< them may leave the target short, empty or missing (never a temporary name in its place)
};

/// Writes the bytes to "<target>.tmp-<random>" in the target's folder, flushes them (kNow), then
/// renames over the target. The folder must exist. On failure the target is untouched and the
/// temporary file is removed; the Status says why (storage full, refused, not found for a missing
/// folder), its detail names the step and the path ("cannot write /p/f: No space left on device").
Status WriteFileAtomic(const std::filesystem::path& target, const void* data, std::size_t size,
                       Durability durability = Durability::kNow);
inline Status WriteFileAtomic(const std::filesystem::path& target, std::string_view text) {
  return WriteFileAtomic(target, text.data(), text.size());
}
inline Status WriteFileAtomic(const std::filesystem::path& target, const Bytes& bytes) {
  return WriteFileAtomic(target, bytes.data(), bytes.size());
}

/// Renames a file written by other means (a download streamed to disk) over `target`, in the same
/// folder; kNow flushes it first, kLater leaves it to a FileSyncer and SyncFolder like a kLater write.
Status RenameInto(const std::filesystem::path& from, const std::filesystem::path& target,
                  Durability durability = Durability::kNow);

/// Writes all `size` bytes to the open descriptor `fd`, again after a signal or a short write.
/// On failure the detail is `what` and the system's reason ("cannot write /p/f: No space left on
/// device") and how much reached the descriptor is unknown. The caller owns `fd`; any thread.
Status WriteAllFd(int fd, const void* data, std::size_t size, std::string_view what);

/// Makes the entries of `folder` durable: the renames into it and the files made or removed in it
/// before. It does not flush the files' bytes (FileSyncer does, see file_syncer.h).
Status SyncFolder(const std::filesystem::path& folder);

/// Removes the temporary files an interrupted WriteFileAtomic left directly in `folder`; returns
/// how many. Call it before trusting a folder's listing after a crash.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

/// A storage that fails on demand, for tests of the disk-full and crash paths. While one lives,
/// each WriteFileAtomic asks it what to do with the target path, each SyncFolder with the
/// folder's path and each flush of a FileSyncer with the file's path (anything but kNone fails
/// the sync). Any thread.
enum class WriteFault : std::uint8_t {
  kNone,
  kFail,         // the write fails as on a full disk; nothing changes
  kCrashBefore,  // the temporary file is half written and left behind, as if power was lost
};
class ScopedWriteFaults {
 public:
  explicit ScopedWriteFaults(std::function<WriteFault(const std::filesystem::path&)> decide);
  ~ScopedWriteFaults();
  ScopedWriteFaults(const ScopedWriteFaults&) = delete;
  ScopedWriteFaults& operator=(const ScopedWriteFaults&) = delete;

  /// A power loss: every file written with Durability::kLater while this lives and not yet
  /// flushed by a FileSyncer is cut to half its bytes. Returns how many were cut.
  static int LoseUnsyncedWrites();
};

}  // namespace torvo::files
