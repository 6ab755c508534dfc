#include "hotfix/hot_fix_play_and_down.h"

#include <algorithm>
#include <stdexcept>

#include "hotfix/hot_fix_down_loader.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"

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
      _hotFixFileSumCount(static_cast<int>(list.size())) {
  for (auto& f : list) {
    _totalSize += f.Size;
    _hotFixSequence1.push_back(f.Name);
    _hotFixFileList.emplace(f.Name, std::move(f));
  }
}

void HotFixPlayAndDown::StartPlayAndDown(int level) {
  _playAndDownLevel = level;
  OnPlayAndDown();
}

void HotFixPlayAndDown::OnPlayAndDown() {
  if (_isPlayAndDown) return;
  _isPlayAndDown = true;
  Load();
}

void HotFixPlayAndDown::SequenceHoxFixFile(const std::string& name) { AppendOnce(_hotFixSequence2, name); }

void HotFixPlayAndDown::LoadHoxFixFile(const std::string& name, ::HotFixDownLoaderEvent evt) {
  AppendOnce(_hotFixSequence3, name);
  _hotFixEvent[name].push_back(std::move(evt));
  OnPlayAndDown();
}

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
  auto it = picked ? _hotFixFileList.find(*picked) : _hotFixFileList.end();
  if (it == _hotFixFileList.end()) {
    // A name that is not pending cannot be fetched: drop it, and answer the loaders waiting for
    // it with Error so that their loads end instead of waiting for ever.
    torvo::Log::Error("HotFixPlayAndDown.Load: not a pending file: " + (picked ? *picked : std::string("(none)")));
    std::string name = picked ? *picked : std::string();
    Erase(_hotFixSequence2, name);
    Erase(_hotFixSequence3, name);
    _isPlayAndDown = false;
    if (auto waiting = _hotFixEvent.find(name); waiting != _hotFixEvent.end()) {
      auto self = shared_from_this();  // a callback may drop the manager's reference
      auto callbacks = std::move(waiting->second);
      _hotFixEvent.erase(waiting);
      for (auto& callback : callbacks)
        if (callback) callback(HotFixEvent::Error, nullptr);
    }
    return;
  }
  _hotFixFile = it->second;
  auto loader = HotFixDownLoader::Create(_hotFixFile.Name);
  loader->_version = _hotFixFile.MD5;
  std::weak_ptr<HotFixPlayAndDown> weak = shared_from_this();
  loader->Load(HotFixPathStatus::HttpWebReques, [weak](HotFixEvent evt, const std::string* bytes) {
    if (auto self = weak.lock()) self->HotFixDownLoaderEvent(evt, bytes);
  });
}

void HotFixPlayAndDown::Fail(int code) {
  _isPlayAndDown = false;
  if (_playAndDownEvent) _playAndDownEvent(code);
}

void HotFixPlayAndDown::HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes) {
  auto self = shared_from_this();  // a callback below may drop the manager's reference
  if (hotEvt == HotFixEvent::Error) {
    Fail(2);
    return;
  }
  try {
    SaveHotFixFile(*bytes);
    _size += _hotFixFile.Size;
    const std::string name = _hotFixFile.Name;
    Erase(_hotFixSequence1, name);
    Erase(_hotFixSequence2, name);
    Erase(_hotFixSequence3, name);
    _hotFixFileList.erase(name);
    if (auto waiting = _hotFixEvent.find(name); waiting != _hotFixEvent.end()) {
      auto callbacks = std::move(waiting->second);
      _hotFixEvent.erase(waiting);
      for (auto& callback : callbacks)
        if (callback) callback(HotFixEvent::Complete, bytes);
    }
  } catch (const std::exception& e) {
    torvo::Log::Error(std::string("HotFixPlayAndDown:") + e.what());
    Fail(1);
    return;
  }
  Load();
}

void HotFixPlayAndDown::SaveHotFixFile(const std::string& bytes) {
  auto result = torvo::files::WriteFileAtomic(PersistentFolder() + "/" + _hotFixFile.Name, bytes);
  if (!result) throw std::runtime_error(result.detail());
  std::string grown = *_stringBuilder + BackgroundEntryLine(_hotFixFile);
  result = torvo::files::WriteFileAtomic(_localVersionPath, grown);
  if (!result) throw std::runtime_error(result.detail());
  *_stringBuilder = std::move(grown);
}

void HotFixPlayAndDown::OnCompletes() {
  auto self = shared_from_this();  // the completion drops the manager's reference to us
  _isPlayAndDown = false;
  if (auto done = std::move(_completesFunc)) {
    _completesFunc = nullptr;
    done();
  }
}
