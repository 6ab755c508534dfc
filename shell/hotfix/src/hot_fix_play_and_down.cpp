/*
 * Fetches pending files one at a time and calls a completion once none is left. Load picks a name
 * from three queues, the loader's callback passes the result to HotFixDownLoaderEvent, and that
 * saves the file, answers whoever waits for it and calls Load again. _isPlayAndDown stays true
 * while this chain runs or sits out a retry pause, so a second start does not open a second chain.
 * Saved files gather in a SaveGroup, which a frame-end task flushes when due and OnCompletes
 * flushes by force.
 */
#include "hotfix/hot_fix_play_and_down.h"

#include <algorithm>

#include "hotfix/hot_fix_down_loader.h"
#include "hotfix/hot_fix_manager.h"
#include "launch/retry.h"
#include "save_group.h"
#include "torvo/files/files.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

namespace {
std::string PersistentFolder() { return torvo::World::Current().application().persistent_data_path(); }

void Erase(std::deque<std::string>& list, const std::string& name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

void AppendOnce(std::deque<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}
}  // namespace

HotFixPlayAndDown::HotFixPlayAndDown(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                                     std::vector<HotFixFile> list, HotFixCompletes completes)
    : _stringBuilder(std::move(stringBuilder)),
      _localVersionPath(PersistentFolder() + "/" + versionFileName),
      _completesFunc(std::move(completes)),
      _hotFixFileSumCount(static_cast<int>(list.size())),
      _group(std::make_unique<SaveGroup>(PersistentFolder(), _localVersionPath, _stringBuilder)),
      _retry(std::make_unique<RetryPause>()) {
  // The name is queued before f is moved from. _hotFixSequence1 keeps the order of the list and
  // names whatever is still to be saved.
  for (auto& f : list) {
    _totalSize += f.Size;
    _hotFixSequence1.push_back(f.Name);
    _hotFixFileList.emplace(f.Name, std::move(f));
  }
}

HotFixPlayAndDown::~HotFixPlayAndDown() = default;

double HotFixPlayAndDown::Now() const { return torvo::World::Current().time().realtime_since_startup(); }

void HotFixPlayAndDown::StartPlayAndDown(int level) {
  // Stored even while a chain runs: the new level takes effect at the next Load, after the current
  // file.
  _playAndDownLevel = level;
  OnPlayAndDown();
}

void HotFixPlayAndDown::OnPlayAndDown() {
  if (_isPlayAndDown) return;
  _isPlayAndDown = true;
  Load();
}

void HotFixPlayAndDown::SequenceHoxFixFile(const std::string& name) { AppendOnce(_hotFixSequence2, name); }

// Loaders asking for the same name share one fetch. The callback is stored before the chain
// starts, because Load may answer an unknown name with Error at once. At a level other than 1 or 2
// the request just stays queued.
void HotFixPlayAndDown::LoadHoxFixFile(const std::string& name, ::HotFixDownLoaderEvent evt) {
  AppendOnce(_hotFixSequence3, name);
  _hotFixEvent[name].push_back(std::move(evt));
  OnPlayAndDown();
}

// Level 2 drains sequence 3, then 2, then 1; level 1 serves sequence 3 alone. With 3 = {c}, 2 =
// {b} and 1 = {a, b, c}, level 2 fetches c, b, a, while level 1 fetches c and stops.
void HotFixPlayAndDown::Load() {
  const std::string* picked = nullptr;
  switch (_playAndDownLevel) {
    case 2:
      if (!_hotFixSequence3.empty()) {
        picked = &_hotFixSequence3.front();
      } else if (!_hotFixSequence2.empty()) {
        picked = &_hotFixSequence2.front();
      } else if (!_hotFixSequence1.empty()) {
        picked = &_hotFixSequence1.front();
      }
      break;
    case 1:
      if (_hotFixSequence3.empty()) {
        _isPlayAndDown = false;
      } else {
        picked = &_hotFixSequence3.front();
      }
      break;
    default:
      _isPlayAndDown = false;
      break;
  }
  if (!_isPlayAndDown) return;
  if (_hotFixSequence1.empty()) {
    OnCompletes();
    return;
  }
  // After a failed fetch the restarted chain waits its pause, however often it is started.
  if (Now() < _retryAt) {
    // One timer is enough. With _retryAt at 104 and the clock at 101, the task waits 3 seconds.
    if (!_retryWaiting) {
      _retryWaiting = true;
      if (auto manager = HotFixManager::GetInstance()) manager->StartTask(LoadAfter(weak_from_this(), _retryAt - Now()));
    }
    return;
  }
  auto it = picked ? _hotFixFileList.find(*picked) : _hotFixFileList.end();
  if (it == _hotFixFileList.end()) {
    // A name that is not pending cannot be fetched: drop it, and answer the loaders waiting for
    // it with Error so that their loads end instead of waiting for ever.
    torvo::Log::Error("HotFixPlayAndDown.Load: not a pending file: " + (picked ? *picked : std::string("(none)")));
    // Copied, because picked points into a queue that the erasures below change.
    std::string name = picked ? *picked : std::string();
    Erase(_hotFixSequence2, name);
    Erase(_hotFixSequence3, name);
    _isPlayAndDown = false;
    if (auto waiting = _hotFixEvent.find(name); waiting != _hotFixEvent.end()) {
      auto self = shared_from_this();  // a callback may drop the manager's reference
      // Moved out and erased before the calls, so a callback that asks for the same name again
      // starts a new entry instead of changing the vector being walked.
      auto callbacks = std::move(waiting->second);
      _hotFixEvent.erase(waiting);
      for (auto& callback : callbacks)
        if (callback) callback(HotFixEvent::Error, nullptr);
    }
    return;
  }
  // A copy, since the map entry is erased once the file is saved while its fields are still in
  // use.
  _hotFixFile = it->second;
  auto loader = HotFixDownLoader::Create(_hotFixFile.Name);
  loader->_version = _hotFixFile.MD5;
  loader->MaxBytes = std::max<std::int64_t>(_hotFixFile.Size, 0);
  auto manager = HotFixManager::GetInstance();
  if (manager && _hotFixFile.Size >= manager->StreamBytes)
    loader->StreamTo = PersistentFolder() + "/" + _hotFixFile.Name + ".tmp-download";
  // Weak references: a fetch does not keep this object alive, and one that ends after it has gone
  // is ignored.
  std::weak_ptr<HotFixPlayAndDown> weak = shared_from_this();
  std::weak_ptr<HotFixDownLoader> fetch = loader;
  loader->Load(HotFixPathStatus::HttpWebReques, [weak, fetch](HotFixEvent evt, const std::string* bytes) {
    auto self = weak.lock();
    if (!self) return;
    auto delivered = fetch.lock();
    // Set for each delivery; an empty path tells the handler that the content came in memory.
    self->_streamed = delivered && delivered->Streamed() ? delivered->StreamTo : std::string();
    self->HotFixDownLoaderEvent(evt, bytes);
  });
}

void HotFixPlayAndDown::Fail(int code) {
  // Cleared before the event, so that its receiver can start the chain again. Code 2 means a
  // failed fetch, code 1 a failed save, read-back or flush.
  _isPlayAndDown = false;
  if (_playAndDownEvent) _playAndDownEvent(code);
}

void HotFixPlayAndDown::HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes) {
  auto self = shared_from_this();  // a callback below may drop the manager's reference
  if (hotEvt == HotFixEvent::Error) {
    // Set before Fail, whose event may restart the chain at once and must then meet the pause.
    _retryAt = Now() + _retry->Next();
    Fail(2);
    return;
  }
  _retry->Reset();
  auto failed = [this](const torvo::Status& status) {
    torvo::Log::Error("HotFixPlayAndDown:" + status.detail());
    Fail(1);
  };
  // Lives to the end of the handler, because bytes may point into it while the callbacks run.
  std::optional<std::string> readBack;
  if (_streamed.empty()) {
    if (torvo::Status saved = SaveHotFixFile(*bytes); !saved) return failed(saved);
  } else {
    torvo::Status status = _group->SaveMoved(_hotFixFile.Name, _streamed, BackgroundEntryLine(_hotFixFile));
    if (!status) return failed(status);
    ScheduleFlush();
    // A loader waiting for a large file needs its bytes after all: read back once saved.
    if (_hotFixEvent.count(_hotFixFile.Name)) {
      auto text = torvo::files::ReadText(PersistentFolder() + "/" + _hotFixFile.Name);
      if (!text) return failed(text.status());
      readBack = std::move(*text);
      bytes = &*readBack;
    }
  }
  _size += _hotFixFile.Size;
  const std::string name = _hotFixFile.Name;
  Erase(_hotFixSequence1, name);
  Erase(_hotFixSequence2, name);
  Erase(_hotFixSequence3, name);
  _hotFixFileList.erase(name);
  if (auto waiting = _hotFixEvent.find(name); waiting != _hotFixEvent.end()) {
    // _isPlayAndDown is still true here, so a callback that requests another file merely queues
    // it, and the Load below picks it up.
    auto callbacks = std::move(waiting->second);
    _hotFixEvent.erase(waiting);
    for (auto& callback : callbacks)
      if (callback) callback(HotFixEvent::Complete, bytes);
  }
  Load();
}

torvo::Status HotFixPlayAndDown::SaveHotFixFile(const std::string& bytes) {
  torvo::Status status = _group->Save(_hotFixFile.Name, bytes, BackgroundEntryLine(_hotFixFile));
  if (status) ScheduleFlush();
  return status;
}

// Returns false only when a flush was tried and failed; nothing pending or not yet due counts as
// success.
bool HotFixPlayAndDown::FlushGroup(bool force) {
  if (_group->Pending() == 0 || (!force && !_group->Due(Now()))) return true;
  torvo::Status status = _group->Flush(Now());
  if (!status) torvo::Log::Error("HotFixPlayAndDown:" + status.detail());
  return status.ok();
}

void HotFixPlayAndDown::ScheduleFlush() {
  if (_flushScheduled) return;
  auto manager = HotFixManager::GetInstance();
  if (!manager) return;
  _flushScheduled = true;
  manager->StartTask(FlushAtFrameEnds(weak_from_this()));
}

torvo::Task HotFixPlayAndDown::FlushAtFrameEnds(std::weak_ptr<HotFixPlayAndDown> weak) {
  for (;;) {
    co_await torvo::EndOfFrame{};
    // Locked anew each frame and released at the end of the pass, so the task does not keep the
    // object alive between frames.
    auto self = weak.lock();
    if (!self) co_return;
    if (self->_group->Pending() == 0) {
      self->_flushScheduled = false;
      co_return;
    }
    if (!self->FlushGroup(false)) {
      self->_flushScheduled = false;
      self->Fail(1);
      co_return;
    }
  }
}

torvo::Task HotFixPlayAndDown::LoadAfter(std::weak_ptr<HotFixPlayAndDown> weak, double seconds) {
  co_await torvo::WaitRealSeconds{seconds};
  auto self = weak.lock();
  if (!self) co_return;
  // Cleared first, so Load can arm another wait if the clock is still short of _retryAt. The chain
  // may have stopped meanwhile, for instance through a failed flush.
  self->_retryWaiting = false;
  if (self->_isPlayAndDown) self->Load();
}

void HotFixPlayAndDown::OnCompletes() {
  auto self = shared_from_this();  // the completion drops the manager's reference to us
  // The last group is durable and named before the completion saves the server's version file.
  if (!FlushGroup(true)) {
    Fail(1);
    return;
  }
  _isPlayAndDown = false;
  // Taken out and cleared before the call, so the completion runs at most once.
  if (auto done = std::move(_completesFunc)) {
    _completesFunc = nullptr;
    done();
  }
}
