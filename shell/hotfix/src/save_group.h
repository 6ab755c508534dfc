#pragma once
// Saving the files of an update run in groups. Each resource file is written (temporary file and
// rename) and handed to a FileSyncer, whose threads start writing it back while the update goes
// on; when the group is due, its files are flushed together and the folder is synced, and only
// then is the version file that names them written, once and atomically. So the version file on
// disk never names a file whose bytes a power loss could still take, and a crash costs at most the
// files of the last group.
//
// Written behind (the full update before play, which reads none of its files before the end),
// the files are written in the order they were saved on a thread of the group's own, so the frame
// loop fetches the next files meanwhile; a write's failure is then returned by a later Save or by
// Flush. Otherwise each Save writes at once (the background download, whose loaders read a file
// as soon as it is saved). The operations are called on the main thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "torvo/core/status.h"
#include "torvo/files/file_syncer.h"

class SaveGroup {
 public:
  /// `folder`: the persistent folder; `versionPath`: the version file in it; `text`: the version
  /// text under construction, shared with the other update runs; `writeBehind`: see above.
  SaveGroup(std::string folder, std::string versionPath, std::shared_ptr<std::string> text, bool writeBehind = false);
  /// Waits for the writes behind still running (their files stay unnamed).
  ~SaveGroup();

  /// Writes one resource file of the open group and appends its version line to the text; the
  /// version file names it after the next Flush. On failure neither the file nor the line is
  /// added. Written behind, the bytes are taken (the first form copies them) and the write may
  /// still fail: then no later Flush names any file.
  [[nodiscard]] torvo::Status Save(const std::string& name, std::string_view bytes, std::string_view line);
  [[nodiscard]] torvo::Status Save(const std::string& name, std::string&& bytes, std::string_view line);
  /// The same for a file already on disk (a download streamed to `temp` in the folder), which
  /// is renamed to its name.
  [[nodiscard]] torvo::Status SaveMoved(const std::string& name, const std::string& temp, std::string_view line);
  /// Files saved since the last Flush.
  int Pending() const { return pending_; }
  /// Whether the open group should be closed at `now` (seconds of real time): it has files and
  /// the last flush is older than the interval, which grows with that flush's cost so that
  /// rewriting the version file stays a small share of the run however long the list is.
  bool Due(double now) const;
  /// Closes the group: wait for the writes behind and its files' flushes, sync the folder, then
  /// write the version text. No effect without pending files. On failure the files stay unnamed
  /// and pending; after a file's write behind or flush failed, every later Flush fails too.
  [[nodiscard]] torvo::Status Flush(double now);

 private:
  struct Write {
    std::string path;
    std::string_view view;  // the bytes in the caller's hands; none (a null view): `bytes` has them
    std::string bytes;      // the bytes, owned (moved in, or copied to be written behind)
    std::string from;       // a file to rename instead of bytes to write
  };
  /// Writes (or renames) one file and hands it to the syncer.
  torvo::Status WriteNow(const std::string& path, std::string_view bytes, const std::string& from);
  /// Writes the file now or queues it behind, then adds its line.
  torvo::Status Enter(Write write, std::string_view line);
  void WriteBehind();
  /// Blocks until the writes behind queued so far are done; their first failure, or Ok.
  torvo::Status WaitForWrites();

  std::string folder_;
  std::string versionPath_;
  std::shared_ptr<std::string> text_;
  torvo::files::FileSyncer syncer_;
  torvo::Status failure_;  // a write behind or a flush that failed: nothing is named any more
  int pending_ = 0;
  double lastFlush_ = 0;  // when the last group was closed
  double interval_ = 0;   // least time between two flushes

  // The writes behind. Save waits while the queue holds many bytes, so a slow disk bounds the
  // memory held by what the network has already delivered.
  const bool writeBehind_;
  std::mutex mutex_;
  std::condition_variable queued_;  // a write was queued, or stopping
  std::condition_variable done_;    // a write ended
  std::deque<Write> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool stopping_ = false;
  torvo::Status writeFailure_;
  std::thread writer_;
};
