#include "hotfix/hot_fix_work.h"

#include <cmath>
#include <stdexcept>

#include "hotfix/hot_fix_down_loader.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "hotfix/size_string.h"
#include "launch/l.h"
#include "launch/server_config.h"
#include "platform/sdk_manager.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"

namespace {
void QuitNow() {
  if (auto sdk = SDKManager::GetInstance(); sdk && sdk->MsdkApi) sdk->MsdkApi->QuitNow();
}

std::string PersistentFolder() { return torvo::World::Current().application().persistent_data_path(); }

void Write(const std::string& path, const std::string& bytes) {
  auto result = torvo::files::WriteFileAtomic(path, bytes);
  if (!result) throw std::runtime_error(result.detail());
}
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
      _completesFunc(std::move(completes)) {
  for (const auto& f : _hotFixFileList) _totalSizeNum += f.Size;
  _totalSize = HotFixSizeString(_totalSizeNum);
}

void HotFixWork::Load() {
  HotFixWindow::ShowBubbleTips(L::Language(13) + HotFixSizeString(_size) + "/" + _totalSize, false);
  // Files of zero bytes would make the fraction 0/0; the bar then stands full.
  HotFixWindow::SetSliderValue(_totalSizeNum > 0 ? static_cast<float>(_size / _totalSizeNum) : 1.0f);
  if (_hotFixFileList.empty()) {
    OnCompletes();
    return;
  }
  _hotFixFile = _hotFixFileList.front();
  auto loader = HotFixDownLoader::Create(_hotFixFile.Name);
  loader->_version = _hotFixFile.MD5;
  loader->Load(HotFixPathStatus::HttpWebReques, [self = shared_from_this()](HotFixEvent evt, const std::string* bytes) {
    self->HotFixDownLoaderEvent(evt, bytes);
  });
}

void HotFixWork::HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes) {
  if (hotEvt == HotFixEvent::Error) {
    HotFixWindow::ShowTipsTwoKey(L::Language(14), [self = shared_from_this()](bool yes) {
      if (yes) {
        self->Load();
      } else {
        QuitNow();
      }
    }, false);
    return;
  }
  try {
    SaveHotFixFile(*bytes);
    SendSDKDownLoad();
    _size += _hotFixFile.Size;
    _hotFixFileList.erase(_hotFixFileList.begin());
  } catch (const std::exception& e) {
    L::LogError(std::string("Vak.HotFixWork.SaveHotFixFile:") + e.what());
    HotFixWindow::ShowTipsOneKey(L::Language(8), [](bool) { QuitNow(); }, false);
    return;
  }
  if (auto manager = HotFixManager::GetInstance()) manager->CountSavedFile();
  Load();
}

void HotFixWork::SaveHotFixFile(const std::string& bytes) {
  Write(PersistentFolder() + "/" + _hotFixFile.Name, bytes);
  std::string grown = *_stringBuilder + FetchedEntryLine(_hotFixFile);
  Write(_localVersionPath, grown);
  // The shared text grows only once the file on disk lists the entry.
  *_stringBuilder = std::move(grown);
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
  HotFixWindow::SetSliderShow(false);
  if (auto done = std::move(_completesFunc)) done();
}
