#pragma once
// Saving the files of an update run in groups. Each resource file is written (temporary file and
// rename) without a flush of its own; when the group is due, one sync of the folder makes all of
// its files durable together, and only then is the version file that names them written, once
// and atomically. So the version file on disk never names a file whose bytes a power loss could
// still take, and a crash costs at most the files of the last group. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "torvo/core/status.h"

class SaveGroup {
 public:
  /// `folder`: the persistent folder; `versionPath`: the version file in it; `text`: the version
  /// text under construction, shared with the other update runs.
  SaveGroup(std::string folder, std::string versionPath, std::shared_ptr<std::string> text);

  /// Writes one resource file of the open group and appends its version line to the text; the
  /// version file names it after the next Flush. On failure neither the file nor the line is
  /// added.
  [[nodiscard]] torvo::Status Save(const std::string& name, std::string_view bytes, std::string_view line);
  /// The same for a file already on disk (a download streamed to `temp` in the folder), which
  /// is renamed to its name.
  [[nodiscard]] torvo::Status SaveMoved(const std::string& name, const std::string& temp, std::string_view line);
  /// Files saved since the last Flush.
  int Pending() const { return pending_; }
  /// Whether the open group should be closed at `now` (seconds of real time): it has files and
  /// the last flush is older than the interval, which grows with that flush's cost so that
  /// rewriting the version file stays a small share of the run however long the list is.
  bool Due(double now) const;
  /// Closes the group: sync the folder, then write the version text. No effect without pending
  /// files. On failure the files stay unnamed and pending.
  [[nodiscard]] torvo::Status Flush(double now);

 private:
  std::string folder_;
  std::string versionPath_;
  std::shared_ptr<std::string> text_;
  int pending_ = 0;
  double lastFlush_ = 0;  // when the last group was closed
  double interval_ = 0;   // least time between two flushes
};
