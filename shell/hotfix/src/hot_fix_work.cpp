#include "hotfix/hot_fix_work.h"

#include <algorithm>
#include <cmath>

#include "hotfix/hot_fix_down_loader.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "hotfix/size_string.h"
#include "launch/l.h"
#include "launch/retry.h"
#include "save_group.h"
#include "launch/server_config.h"
#include "platform/sdk_manager.h"
#include "torvo/core/world.h"
#include "torvo/core/task.h"

namespace {
void QuitNow() {
  if (auto sdk = SDKManager::GetInstance(); sdk && sdk->MsdkApi) sdk->MsdkApi->QuitNow();
}

std::string PersistentFolder() { return torvo::World::Current().application().persistent_data_path(); }
}  // namespace

std::shared_ptr<HotFixWork> HotFixWork::Start(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                                              std::vector<HotFixFile> list, HotFixCompletes completes) {
  auto work = std::make_shared<HotFixWork>(versionFileName, std::move(stringBuilder), std::move(list), std::move(completes));
  // The pending callbacks own the run: a question the player never answers lets it go with the
  // window, a fetch keeps it until it delivers.
  HotFixWindow::ShowTipsTwoKey(L::Language(12, {work->_totalSize}), [self = work](bool yes) {
    if (!yes) {
      QuitNow();
      return;
    }
    HotFixWindow::SetSliderShow(true);
    self->Load();
  }, false);
  return work;
}

HotFixWork::HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                       std::vector<HotFixFile> list, HotFixCompletes completes)
    : _stringBuilder(std::move(stringBuilder)),
      _localVersionPath(PersistentFolder() + "/" + versionFileName),
      _hotFixFileList(std::move(list)),
      _completesFunc(std::move(completes)),
      // Nothing reads the files before the run ends, so they are written behind the fetches.
      _group(std::make_unique<SaveGroup>(PersistentFolder(), _localVersionPath, _stringBuilder, true)),
      _retry(std::make_unique<RetryPause>()) {
  for (const auto& f : _hotFixFileList) _totalSizeNum += f.Size;
  _totalSize = HotFixSizeString(_totalSizeNum);
}

HotFixWork::~HotFixWork() = default;

double HotFixWork::Now() const { return torvo::World::Current().time().realtime_since_startup(); }

void HotFixWork::Load() {
  if (_stopped) return;
  HotFixWindow::ShowBubbleTips(L::Language(13) + HotFixSizeString(_size) + "/" + _totalSize, false);
  // Files of zero bytes would make the fraction 0/0; the bar then stands full.
  HotFixWindow::SetSliderValue(_totalSizeNum > 0 ? static_cast<float>(_size / _totalSizeNum) : 1.0f);
  if (_head == _hotFixFileList.size()) {
    OnCompletes();
    return;
  }
  _hotFixFile = _hotFixFileList[_head];
  // A failed head is fetched again (the player said yes); the files behind it keep theirs.
  if (!_fetches.empty() && _fetches.front().state == FetchState::kFailed) {
    _fetches.front() = Fetch{};
    StartFetch(_head);
  }
  while (_fetches.size() < kAhead && _head + _fetches.size() < _hotFixFileList.size()) {
    _fetches.emplace_back();
    StartFetch(_head + _fetches.size() - 1);
  }
  Advance();
}

void HotFixWork::StartFetch(std::size_t index) {
  const HotFixFile& file = _hotFixFileList[index];
  auto loader = HotFixDownLoader::Create(file.Name);
  loader->_version = file.MD5;
  // The version file gives the size: a longer answer is not this file.
  loader->MaxBytes = std::max<std::int64_t>(file.Size, 0);
  auto manager = HotFixManager::GetInstance();
  if (manager && file.Size >= manager->StreamBytes) loader->StreamTo = PersistentFolder() + "/" + file.Name + ".tmp-download";
  std::weak_ptr<HotFixDownLoader> weak = loader;
  loader->Load(HotFixPathStatus::HttpWebReques, [self = shared_from_this(), index, weak](HotFixEvent evt, const std::string*) {
    auto delivered = weak.lock();
    std::string file = delivered && delivered->Streamed() ? delivered->StreamTo : std::string();
    self->OnFetched(index, evt, delivered ? delivered->TakeBytes() : std::nullopt, std::move(file));
  });
}

void HotFixWork::OnFetched(std::size_t index, HotFixEvent evt, std::optional<std::string> bytes, std::string file) {
  if (_stopped || index < _head || index - _head >= _fetches.size()) return;
  Fetch& fetch = _fetches[index - _head];
  if (evt == HotFixEvent::Complete && bytes) {
    fetch.state = FetchState::kReady;
    fetch.bytes = std::move(*bytes);
    fetch.file = std::move(file);
  } else {
    fetch.state = FetchState::kFailed;
  }
  if (index == _head) Advance();
}

void HotFixWork::Advance() {
  if (_stopped || _asking || _fetches.empty()) return;
  Fetch& head = _fetches.front();
  if (head.state == FetchState::kRunning) return;
  if (head.state == FetchState::kFailed) {
    HotFixDownLoaderEvent(HotFixEvent::Error, nullptr);
    return;
  }
  if (!head.file.empty()) {
    HotFixDownLoaderEvent(HotFixEvent::Complete, nullptr);  // the bytes are in head.file
    return;
  }
  HotFixDownLoaderEvent(HotFixEvent::Complete, &head.bytes);
}

void HotFixWork::HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes) {
  if (_stopped) return;
  if (hotEvt == HotFixEvent::Error) {
    // What is saved so far becomes durable and named before the player is asked.
    FlushGroup(true);
    if (_stopped) return;
    _asking = true;
    HotFixWindow::ShowTipsTwoKey(L::Language(14), [self = shared_from_this()](bool yes) {
      if (!yes) {
        QuitNow();
        return;
      }
      if (!self->_asking) return;  // a second press of the same question
      self->_asking = false;
      // The first retry goes at once; later ones wait longer each time, so a failing server is
      // not asked again at the frame rate.
      double pause = self->_retry->Next();
      if (pause <= 0) {
        self->Load();
      } else if (auto manager = HotFixManager::GetInstance()) {
        manager->StartTask(RetryAfter(self, pause));
      }
    }, false);
    return;
  }
  if (torvo::Status saved = bytes ? SaveHotFixFile(*bytes) : SaveStreamedFile(_fetches.front().file); !saved) {
    StopForStorage(saved.detail());
    return;
  }
  SendSDKDownLoad();
  _size += _hotFixFile.Size;
  _fetches.pop_front();
  ++_head;
  _retry->Reset();
  if (auto manager = HotFixManager::GetInstance()) manager->CountSavedFile();
  ScheduleFlush();
  Load();
}

void HotFixWork::StopForStorage(const std::string& error) {
  _stopped = true;
  L::LogError("Vak.HotFixWork.SaveHotFixFile:" + error);
  HotFixWindow::ShowTipsOneKey(L::Language(8), [](bool) { QuitNow(); }, false);
}

torvo::Status HotFixWork::SaveHotFixFile(const std::string& bytes) {
  // The head's own bytes are handed to the writer without a copy: the fetch ends with the save.
  if (!_fetches.empty() && &bytes == &_fetches.front().bytes)
    return _group->Save(_hotFixFile.Name, std::move(_fetches.front().bytes), FetchedEntryLine(_hotFixFile));
  return _group->Save(_hotFixFile.Name, bytes, FetchedEntryLine(_hotFixFile));
}

torvo::Status HotFixWork::SaveStreamedFile(const std::string& temp) {
  return _group->SaveMoved(_hotFixFile.Name, temp, FetchedEntryLine(_hotFixFile));
}

void HotFixWork::FlushGroup(bool force) {
  if (_stopped || _group->Pending() == 0) return;
  if (!force && !_group->Due(Now())) return;
  if (torvo::Status status = _group->Flush(Now()); !status) StopForStorage(status.detail());
}

void HotFixWork::ScheduleFlush() {
  if (_flushScheduled) return;
  auto manager = HotFixManager::GetInstance();
  if (!manager) return;
  _flushScheduled = true;
  manager->StartTask(FlushAtFrameEnds(weak_from_this()));
}

torvo::Task HotFixWork::FlushAtFrameEnds(std::weak_ptr<HotFixWork> weak) {
  for (;;) {
    co_await torvo::EndOfFrame{};
    auto self = weak.lock();
    if (!self) co_return;
    if (self->_stopped || self->_group->Pending() == 0) {
      self->_flushScheduled = false;
      co_return;
    }
    self->FlushGroup(false);
  }
}

torvo::Task HotFixWork::RetryAfter(std::shared_ptr<HotFixWork> self, double seconds) {
  co_await torvo::WaitRealSeconds{seconds};
  self->Load();
}

void HotFixWork::SendSDKDownLoad() {
  float now = static_cast<float>(torvo::World::Current().time().time());
  if (now <= _lastSendTimer + 1) return;
  _lastSendTimer = now;
  double speed = std::floor(static_cast<float>(_size - _lastDownSize) * (1.0f / 1024.0f));
  _lastDownSize = _size;
  if (auto sdk = SDKManager::GetInstance(); sdk && sdk->MsdkApi)
    sdk->MsdkApi->AfSdk_Event("SendDown," + HotFixNumberText(_totalSizeNum) + "," + HotFixNumberText(_size) + "," +
                              HotFixNumberText(speed) + ",TotalResource," + std::to_string(ServerConfig::ResVersion()) +
                              ",");
}

void HotFixWork::OnCompletes() {
  // The last group is durable and named before the completion saves the server's version file.
  FlushGroup(true);
  if (_stopped) return;
  HotFixWindow::SetSliderShow(false);
  if (auto done = std::move(_completesFunc)) done();
}
