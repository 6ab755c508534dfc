#pragma once
// HotFixWork: the full update before play. Asks the player to confirm the download size, then
// fetches the listed files and saves them strictly in list order, with progress in the update
// window and a download report to the SDK at most once a second. Several fetches run ahead of
// the file in progress (in list order), so the network never waits for the disk; the files are
// made durable in groups, and the version file is rewritten once per group, after the group's
// bytes are durable. Its pending callbacks (a question shown, a fetch under way) keep it alive.
// Main thread only.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hotfix/hot_fix_version.h"
#include "torvo/core/status.h"
#include "torvo/core/task.h"

class SaveGroup;
class RetryPause;

class HotFixWork : public std::enable_shared_from_this<HotFixWork> {
 public:
  /// Starts the run: shows the size question (text 12).
  static std::shared_ptr<HotFixWork> Start(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                                           std::vector<HotFixFile> list, HotFixCompletes completes);
  HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
             std::vector<HotFixFile> list, HotFixCompletes completes);
  ~HotFixWork();

  /// Fetches files from the head of the list on (several ahead) or finishes.
  void Load();
  /// Result of the head file's fetch: save it and go on, or ask whether to retry.
  void HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes);
  /// Saves the file and adds its line to the version text (the version file names it once its
  /// group is durable); fails on a storage failure. The file is written behind, on the save
  /// group's thread: a failure to write it is returned by a later save or the group's close.
  torvo::Status SaveHotFixFile(const std::string& bytes);
  void SendSDKDownLoad();
  void OnCompletes();

  /// Fetches in flight or waiting to be saved at most, counting the head.
  static constexpr std::size_t kAhead = 8;

  double _size = 0;
  double _totalSizeNum = 0;
  std::string _totalSize;
  float _lastSendTimer = 0;
  double _lastDownSize = 0;

 private:
  enum class FetchState { kRunning, kReady, kFailed };
  struct Fetch {
    FetchState state = FetchState::kRunning;
    std::string bytes;
    std::string file;  // a large file streamed to disk: its bytes are here instead
  };

  void StartFetch(std::size_t index);
  void OnFetched(std::size_t index, HotFixEvent evt, std::optional<std::string> bytes, std::string file);
  /// Handles the head file's result once it is there.
  void Advance();
  /// Closes the open group when it is due (once per frame, at its end) or at once when `now`.
  void FlushGroup(bool force);
  void ScheduleFlush();
  static torvo::Task FlushAtFrameEnds(std::weak_ptr<HotFixWork> weak);
  static torvo::Task RetryAfter(std::shared_ptr<HotFixWork> self, double seconds);
  void StopForStorage(const std::string& error);
  /// The head file, streamed to disk, renamed to its name and added to the version text.
  torvo::Status SaveStreamedFile(const std::string& temp);
  double Now() const;

  std::shared_ptr<std::string> _stringBuilder;
  std::string _localVersionPath;
  std::vector<HotFixFile> _hotFixFileList;
  /// Index of the head: the files before it are saved.
  std::size_t _head = 0;
  /// The fetches of files _head, _head + 1, ...
  std::deque<Fetch> _fetches;
  HotFixCompletes _completesFunc;
  HotFixFile _hotFixFile;
  std::unique_ptr<SaveGroup> _group;
  std::unique_ptr<RetryPause> _retry;
  bool _flushScheduled = false;
  bool _stopped = false;
  bool _asking = false;
};
