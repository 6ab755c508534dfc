#pragma once
// FileSyncer: makes the bytes of groups of files durable on a few threads of its own. A file added
// starts going to the disk at once on one of the threads, while the caller goes on; Wait then
// flushes every file added since the last Wait, several at once, so that the file system commits
// them together: a group costs about one commit, not one per file, and only these files are
// flushed, not whatever else the disk holds dirty.
// The folder entries (the renames that named the files) are made durable by SyncFolder.
// Add and Wait are called from one thread, the owner's; the destructor flushes what is still
// queued and joins the threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "torvo/core/status.h"

namespace torvo::files {

class FileSyncer {
 public:
  /// `threads`: how many flushes may wait on the disk at once (at least 1); started on first Add.
  explicit FileSyncer(int threads = 8);
  ~FileSyncer();
  FileSyncer(const FileSyncer&) = delete;
  FileSyncer& operator=(const FileSyncer&) = delete;

  /// Adds the file at `path` to the group and starts writing its bytes back; a file written by
  /// WriteFileAtomic or RenameInto with Durability::kLater is durable once the next Wait returned
  /// Ok.
  void Add(std::filesystem::path path);
  /// Flushes every file of the group and blocks until they are durable; the group is empty
  /// afterwards. The first failure since the last Wait (a file could not be opened or flushed),
  /// or Ok.
  [[nodiscard]] Status Wait();

 private:
  struct Job {
    std::filesystem::path path;
    bool flush = false;  // else only start the write-back
  };
  void Work();

  const int threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a file was queued, or stopping
  std::condition_variable idle_;  // the last flush in progress ended
  std::deque<Job> queue_;
  std::vector<std::filesystem::path> group_;  // added since the last Wait
  std::size_t running_ = 0;  // jobs taken from the queue and not yet done
  Status failure_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace torvo::files
