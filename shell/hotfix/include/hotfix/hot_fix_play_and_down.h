#pragma once
// HotFixPlayAndDown: the files not needed before play, fetched one at a time during play. The
// order puts first the files a bundle loader waits for, then those the scripts asked for soon,
// then the rest; the level (0 stop, 1 only what loaders wait for, 2 everything) says how far a
// chain goes. Main thread only.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hotfix/hot_fix_version.h"
#include "launch/event_utils.h"
#include "torvo/core/status.h"
#include "torvo/core/task.h"

class SaveGroup;
class RetryPause;

class HotFixPlayAndDown : public std::enable_shared_from_this<HotFixPlayAndDown> {
 public:
  HotFixPlayAndDown(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                    std::vector<HotFixFile> list, HotFixCompletes completes);
  ~HotFixPlayAndDown();

  void LuaPlayAndDownEvent(EventUtils::EventWithInt evt) { _playAndDownEvent = std::move(evt); }
  void StartPlayAndDown(int level);
  void OnPlayAndDown();
  void SequenceHoxFixFile(const std::string& name);
  void LoadHoxFixFile(const std::string& name, ::HotFixDownLoaderEvent evt);

  bool IsHotFixFile(const std::string& name) const { return _hotFixFileList.count(name) > 0; }
  bool IsComplete() const { return _hotFixFileList.empty(); }
  int GetHotFixPlayAndDownLeftCount() const { return static_cast<int>(_hotFixFileList.size()); }
  int GetHotFixPlayAndDowneSumCount() const { return _hotFixFileSumCount; }
  double Size() const { return _size; }
  double TotalSize() const { return _totalSize; }
  bool IsPlayAndDown() const { return _isPlayAndDown; }
  int Level() const { return _playAndDownLevel; }

  void Load();
  void HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes);
  /// Writes the file and adds its line to the version text; the version file names it once its
  /// group is durable (at the end of a frame, or before the completion). Fails on a storage failure.
  torvo::Status SaveHotFixFile(const std::string& bytes);
  void OnCompletes();

 private:
  void Fail(int code);
  /// Closes the open group when due, or at once with `force`; false when that failed.
  bool FlushGroup(bool force);
  void ScheduleFlush();
  static torvo::Task FlushAtFrameEnds(std::weak_ptr<HotFixPlayAndDown> weak);
  static torvo::Task LoadAfter(std::weak_ptr<HotFixPlayAndDown> weak, double seconds);
  double Now() const;


  std::shared_ptr<std::string> _stringBuilder;
  std::string _localVersionPath;
  HotFixCompletes _completesFunc;
  HotFixFile _hotFixFile;
  int _hotFixFileSumCount = 0;
  std::unordered_map<std::string, HotFixFile> _hotFixFileList;
  std::unordered_map<std::string, std::vector<::HotFixDownLoaderEvent>> _hotFixEvent;
  std::deque<std::string> _hotFixSequence1;
  std::deque<std::string> _hotFixSequence2;
  std::deque<std::string> _hotFixSequence3;
  bool _isPlayAndDown = false;
  int _playAndDownLevel = 1;
  EventUtils::EventWithInt _playAndDownEvent;
  double _size = 0;
  double _totalSize = 0;
  std::unique_ptr<SaveGroup> _group;
  std::unique_ptr<RetryPause> _retry;
  /// Real time before which a chain restarted after a failed fetch waits.
  double _retryAt = 0;
  bool _retryWaiting = false;
  bool _flushScheduled = false;
  /// The file the current fetch streamed its bytes to; empty when they came in memory.
  std::string _streamed;
};
