/*
 * Brings the resources on the device to the server's version, then starts the game through the
 * startLuaHost link. OnStart leads to a client version check, then to reading the local version
 * file and, if needed, the built-in one; OnCompareLocal picks the base and fetches the server's
 * list, and OnCompareHotFixNext splits the differences into files needed before play and files for
 * the background. The steps are chained by fetch callbacks that hold the manager weakly and share
 * the parsed versions, which OnLaunch releases. The raw server text waits in _hotBytes until
 * SaveNewVersion. The methods at the end forward to the background download and give neutral
 * answers when there is none.
 */
#include "hotfix/hot_fix_manager.h"

#include "bundles/ab_dl_manager.h"
#include "hotfix/hot_fix_down_loader.h"
#include "hotfix/hot_fix_links.h"
#include "hotfix/hot_fix_window.h"
#include "hotfix/hot_fix_work.h"
#include "hotfix/size_string.h"
#include "launch/retry.h"
#include "version_signature.h"
#include "torvo/core/package_settings.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "platform/sdk_manager.h"
#include "torvo/core/handle.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"
#include "torvo/crypto/md5_stream.h"
#include "torvo/files/files.h"

namespace {
std::string StorageName(const std::string& logical) { return ABDLManager::GetStringByMd5(logical); }

// Held by the current ShellServices instead of a static variable, so the manager is looked up anew
// for each set of services.
struct HotFixManagerSlot {
  torvo::Handle<HotFixManager> instance;
};
torvo::Handle<HotFixManager>& Slot() { return ShellServices::Current().Get<HotFixManagerSlot>().instance; }

// The package's key for server version files; empty when the package has none.
std::string PackagePublicKey(const std::string& builtin) {
  const std::filesystem::path file = std::filesystem::path(builtin) / "package-settings.json";
  if (!torvo::files::IsFile(file)) return {};
  auto settings = torvo::PackageSettings::Load(file);
  return settings ? settings->GetString("config", "VersionPublicKey") : std::string();
}

// Does nothing when the SDK manager or its MsdkApi is absent.
void QuitNow() {
  if (auto sdk = SDKManager::GetInstance(); sdk && sdk->MsdkApi) sdk->MsdkApi->QuitNow();
}
}  // namespace

HotFixManager::HotFixManager() = default;
HotFixManager::~HotFixManager() = default;

// Made on first use, so a run without a large checksummed download never creates the thread.
torvo::DigestThread& HotFixManager::Digests() {
  if (!_digests) _digests = std::make_unique<torvo::DigestThread>();
  return *_digests;
}

std::shared_ptr<HotFixManager> HotFixManager::Instance() { return Slot().Get(); }

// Unlike Instance, which may return null, this makes the manager when there is none and therefore
// needs a current World. The object is kept across scene loads because its downloads go on while
// the game changes scenes.
std::shared_ptr<HotFixManager> HotFixManager::GetInstance() {
  if (auto live = Instance()) return live;
  torvo::World& world = torvo::World::Current();
  auto object = world.CreateObject("HitFixManager");
  world.KeepAcrossLoads(*object);
  auto manager = object->AddComponent<HotFixManager>();
  Slot() = manager;
  return manager;
}

std::string HotFixManager::PersistentFile(const std::string& name) const {
  return world().application().persistent_data_path() + "/" + name;
}

void HotFixManager::OnStart() {
  // A run that was cut off may have left half-written files; they are not part of any version.
  torvo::files::RemoveStaleTemporaries(world().application().persistent_data_path());
  // With the hot update switched off no version file is read and the game starts at once.
  if (!AssetDataPath::IsHotFix()) {
    OnLaunch();
    return;
  }
  L::Log("Check HitFix!");
  HotFixWindow::ShowBubbleTips(L::Language(3), false);
  // The key and both names are set before OnCompareHotFix, since the whole chain of callbacks
  // reads them.
  _versionPublicKey = PackagePublicKey(world().application().streaming_assets_path());
  _versionFileName = StorageName("Version");
  _versionMaJia = StorageName(AssetDataPath::KeyMaJia() + "Version");
  OnCompareHotFix();
}

void HotFixManager::OnCompareHotFix() {
  // An installed client older than the server asks for cannot be brought up to date by resources:
  // the chain ends here, and the tip's button opens the client address and quits.
  if (AssetDataPath::ClientVersion() < ServerConfig::ClientVersion()) {
    if (!AssetDataPath::HotFixPlayAndDown()) {
      const std::string folder = world().application().persistent_data_path();
      for (const auto& name : torvo::files::ListFolder(folder)) {
        std::string path = folder + "/" + name;
        // Only plain files directly in the folder are deleted; subfolders stay.
        if (torvo::files::IsFile(path)) torvo::files::Delete(path);
      }
    }
    HotFixWindow::ShowTipsOneKey(L::Language(5), [](bool) {
      SDKManager::OpenURL(ServerConfig::Client().value_or(""));
      QuitNow();
    }, false);
    return;
  }
  auto loader = HotFixDownLoader::Create(_versionFileName);
  // The persistent folder is searched under _versionFileName first; if nothing is there, the
  // built-in copy is read under the alternate name.
  loader->PathMj = _versionMaJia;
  // A weak pointer, so a fetch under way does not keep the manager alive; the callback does
  // nothing once it is gone.
  std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
  loader->Load(HotFixPathStatus::LocalReques, [weak](HotFixEvent evt, const std::string* bytes) {
    if (auto self = weak.lock()) self->OnLocalVersion(evt, bytes);
  });
}

void HotFixManager::OnLocalVersion(HotFixEvent evt, const std::string* bytes) {
  // Without any local version there is no base to compare with, so the player can only quit.
  if (evt == HotFixEvent::Error) {
    HotFixWindow::ShowTipsOneKey(L::Language(7) + "!", [](bool) { QuitNow(); }, false);
    return;
  }
  _localVersion = ReadHotFixVersion(*bytes);
  // Tells which source answered: LocalReques prefers the persistent file, so if it is absent the
  // bytes were the built-in ones and no second read is needed.
  _hasUp = torvo::files::IsFile(PersistentFile(_versionFileName));
  if (!_hasUp) {
    OnCompareLocal();
    return;
  }
  // A persistent version exists, so the built-in one is read as well: a newly installed package
  // may carry newer resources than those downloaded earlier.
  auto loader = HotFixDownLoader::Create(_versionMaJia);
  std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
  loader->Load(HotFixPathStatus::InSideReques, [weak](HotFixEvent e, const std::string* inside) {
    auto self = weak.lock();
    if (!self) return;
    if (e == HotFixEvent::Error) {
      HotFixWindow::ShowTipsOneKey(L::Language(7), [](bool) { QuitNow(); }, false);
      return;
    }
    self->_inSideVersion = self->ReadHotFixVersion(*inside);
    self->OnCompareLocal();
  });
}

void HotFixManager::OnCompareLocal() {
  // Also entered again from the retry button; after OnLaunch has released the versions such a call
  // does nothing.
  if (!_localVersion) return;
  const HotFixVersion* base = &*_localVersion;
  // With 40 downloaded and 52 built in, the downloaded files would hide newer ones: they are
  // deleted with their version file, and the built-in list becomes the base. A retry takes this
  // branch again and finds nothing left to delete.
  if (_hasUp && _inSideVersion && _localVersion->ResVersion < _inSideVersion->ResVersion) {
    for (const auto& file : _localVersion->Files()) {
      std::string path = PersistentFile(file.Name);
      if (torvo::files::IsFile(path)) torvo::files::Delete(path);
    }
    torvo::files::Delete(PersistentFile(_versionFileName));
    base = &*_inSideVersion;
  }
  // Any difference counts, so a server that goes back from 57 to 56 also starts an update. Version
  // 57 marked "False" is an update that was cut short and is compared again although the numbers
  // agree.
  if (base->ResVersion != ServerConfig::ResVersion() || !base->IsResFull) {
    torvo::Log::Info("Vak.HotFixManager.OnCompareLocal:" + AssetDataPath::PersistentDataPath() + "\nresVer" +
                     std::to_string(base->ResVersion) + "!=" + std::to_string(ServerConfig::ResVersion()) + "||!" +
                     (base->IsResFull ? "True" : "False"));
    auto loader = HotFixDownLoader::Create(_versionFileName);
    // The version number becomes the address suffix; it is not a checksum, so the loader does not
    // compare the body with it.
    loader->_version = std::to_string(ServerConfig::ResVersion());
    std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
    // The base is copied: a retry after a failed fetch chooses it again from the start.
    loader->Load(HotFixPathStatus::HttpWebReques, [weak, baseCopy = *base](HotFixEvent e, const std::string* bytes) {
      auto self = weak.lock();
      if (!self) return;
      if (e == HotFixEvent::Error) {
        self->ServerVersionFailed();
        return;
      }
      if (self->_versionPublicKey.empty()) {
        self->UseServerVersion(*bytes, baseCopy);
        return;
      }
      // The version file decides which downloaded scripts run: it is used only when its
      // signature, beside it on the server, verifies under the package's key.
      auto signature = HotFixDownLoader::Create(self->_versionFileName);
      signature->_version = std::to_string(ServerConfig::ResVersion()) + ".sig";
      signature->MaxBytes = 4096;
      // The version text is copied into the callback because `bytes` is lent only for the outer
      // call.
      signature->Load(HotFixPathStatus::HttpWebReques,
                      [weak, baseCopy, text = *bytes](HotFixEvent e2, const std::string* sig) {
        auto self = weak.lock();
        if (!self) return;
        // A missing signature and one that does not verify end alike: the list is not used and the
        // player is offered a retry.
        torvo::Status status = e2 == HotFixEvent::Error
                                   ? torvo::Status::NotFound("no signature beside the version file")
                                   : VerifyVersionSignature(self->_versionPublicKey, text, *sig);
        if (!status) {
          L::LogError("Vak.HotFixManager.VerifyVersion:" + ServerConfig::Resource().value_or("") + "/" +
                      self->_versionFileName + "_" + std::to_string(ServerConfig::ResVersion()) + ">" + status.detail());
          self->ServerVersionFailed();
          return;
        }
        self->UseServerVersion(text, baseCopy);
      });
    });
    return;
  }
  // Nothing to download: the alternate-form names come from the base. On the update path
  // OnCompareHotFixNext collects them from the kept entries.
  if (_isMaJiaLeft)
    for (const auto& file : base->Files())
      if (file.IsMaJia) ListMaJia.push_back(file.Name);
  OnLaunch();
}

// The button starts again at OnCompareLocal, which chooses the base and fetches the server's list
// anew; which button was pressed does not matter.
void HotFixManager::ServerVersionFailed() {
  std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
  HotFixWindow::ShowTipsOneKey(L::Language(6), [weak](bool) {
    if (auto again = weak.lock()) again->OnCompareLocal();
  }, false);
}

void HotFixManager::UseServerVersion(const std::string& bytes, const HotFixVersion& base) {
  // Kept byte for byte, since SaveNewVersion writes this text and not one rebuilt from the parsed
  // entries.
  _hotBytes = bytes;
  _httpWebVersion = ReadHotFixVersion(bytes);
  OnCompareHotFixNext(base, _httpWebVersion->ResVersion);
}

// Example: the base has A, B and C, the server has A unchanged, B with another MD5, and D. A is
// kept, downloaded copies of B and C are deleted, and B and D are fetched.
void HotFixManager::OnCompareHotFixNext(const HotFixVersion& resFileByName, int /*resVersion*/) {
  const HotFixVersion& server = *_httpWebVersion;
  HotFixVersion kept;
  for (const auto& file : resFileByName.Files()) {
    const HotFixFile* there = server.Find(file.Name);
    if (there && there->MD5 == file.MD5) {
      // The base's entry is kept, not the server's, so its Local flag and alternate-form mark
      // describe the copy that is on the device.
      kept.Add(file);
      if (file.IsMaJia) ListMaJia.push_back(file.Name);
    } else {
      // Reaches only downloaded copies; files in the built-in folder are left alone.
      std::string path = PersistentFile(file.Name);
      if (torvo::files::IsFile(path)) torvo::files::Delete(path);
    }
  }
  std::vector<HotFixFile> update;
  std::vector<HotFixFile> background;
  for (const auto& file : server.Files()) {
    if (kept.Contains(file.Name)) continue;
    // Without play-and-download everything is fetched before play; with it, only entries marked
    // Local are, and the rest go to the background.
    if (!AssetDataPath::HotFixPlayAndDown() || file.Local) {
      update.push_back(file);
    } else {
      background.push_back(file);
    }
  }
  // Starts as "57,False": if the run is cut off, the next start sees a version that is not full
  // and compares again. The text is shared, so HotFixWork adds its fetched lines to the same
  // string that the background download receives afterwards.
  auto text = std::make_shared<std::string>(std::to_string(server.ResVersion) + ",False\n");
  for (const auto& file : kept.Files()) *text += KeptEntryLine(file);

  std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
  if (!update.empty()) {
    torvo::Log::Info("Start HitFix!");
    HotFixWork::Start(_versionFileName, text, std::move(update), [weak, text, background]() mutable {
      auto self = weak.lock();
      if (!self) return;
      torvo::Log::Info("End HitFix!");
      if (background.empty()) {
        self->SaveNewVersion();
      } else {
        // Comes before OnLaunch, so that the game finds the pending list as soon as it asks
        // IsHotFixFile or IsHoxFixComplete.
        self->StartBackground(text, std::move(background));
      }
      self->OnLaunch();
    });
    return;
  }
  if (background.empty()) {
    SaveNewVersion();
  } else {
    StartBackground(text, std::move(background));
  }
  // Last on purpose: OnLaunch resets _httpWebVersion, which `server` refers to.
  OnLaunch();
}

void HotFixManager::StartBackground(std::shared_ptr<std::string> text, std::vector<HotFixFile> list) {
  torvo::Log::Info("Start HotFixPlayAndDown!");
  std::weak_ptr<HotFixManager> weak = std::static_pointer_cast<HotFixManager>(shared_from_this());
  // The finished callback holds the manager weakly, as the manager owns this object and a strong
  // pointer would form a cycle.
  _hotFixPlayAndDown = std::make_shared<HotFixPlayAndDown>(_versionFileName, std::move(text), std::move(list), [weak] {
    if (auto self = weak.lock()) {
      self->SaveNewVersion();
      torvo::Log::Info("End HotFixPlayAndDown!");
    }
  });
}

// A bad file is logged, not reported to the caller: it yields version 0 and not full, which makes
// OnCompareLocal ask the server. The alternate-package flag is only ever set here, so one marked
// file among those read is enough.
HotFixVersion HotFixManager::ReadHotFixVersion(const std::string& hotBytes) {
  VersionParseResult r = ParseHotFixVersion(hotBytes);
  if (r.anyMaJia) _isMaJiaLeft = true;
  if (!r.error.empty()) L::LogError("Vak.HotFixManager.ReadHotFixVersion.版本文件被写坏:" + r.error);
  return std::move(r.version);
}

void HotFixManager::SaveNewVersion() {
  // Replaces the "False" text of the update with the server's own list. When alternate-form
  // entries were seen the file is left as it is, because the kept lines carry marks that the
  // server text would overwrite.
  if (!_isMaJiaLeft && _hotBytes) {
    auto result = torvo::files::WriteFileAtomic(PersistentFile(_versionFileName), *_hotBytes);
    // A failed write is only logged; play goes on, and the next start compares again with whatever
    // file is there.
    if (!result) L::LogError("Vak.HotFixManager.SaveNewVersion:" + result.detail());
  }
  _hotBytes.reset();
  _hotFixPlayAndDown.reset();  // it holds itself while it calls us
}

void HotFixManager::OnLaunch() {
  _localVersion.reset();
  _inSideVersion.reset();
  _httpWebVersion.reset();
  HotFixWindow::ShowBubbleTips(L::Language(4), false);
  // The link may be unset; then only the tip is shown.
  if (auto& next = ShellServices::Current().Get<HotFixLinks>().startLuaHost) next();
}

bool HotFixManager::IsMaJia(const std::string& sMd5) const {
  // Without an alternate key no name is treated as alternate, whatever the list holds.
  if (AssetDataPath::KeyMaJia().empty()) return false;
  for (const auto& name : ListMaJia)
    if (name == sMd5) return true;
  // Names missing from the list get a second chance in IsMaJiaUnlisted.
  return IsMaJiaUnlisted();
}

void HotFixManager::LogRepeated(const std::string& line) {
  if (!_repeatedLines) _repeatedLines = std::make_unique<RepeatedLines>();
  _repeatedLines->Write(torvo::LogLevel::kLog, line);
}

std::string HotFixManager::GetSizeString(double size) { return HotFixSizeString(size); }

void HotFixManager::LuaPlayAndDownEvent(EventUtils::EventWithInt evt) {
  if (_hotFixPlayAndDown) _hotFixPlayAndDown->LuaPlayAndDownEvent(std::move(evt));
}
void HotFixManager::StartPlayAndDown(int level) {
  // The local copy keeps the object alive: if the call finishes the download, SaveNewVersion
  // resets the member meanwhile.
  if (auto p = _hotFixPlayAndDown) p->StartPlayAndDown(level);
}
bool HotFixManager::IsHotFixFile(const std::string& path) const {
  return _hotFixPlayAndDown && _hotFixPlayAndDown->IsHotFixFile(path);
}
void HotFixManager::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt) {
  // Copied for the same reason as in StartPlayAndDown. With no background download `evt` is not
  // called.
  if (auto p = _hotFixPlayAndDown) p->LoadHoxFixFile(name, std::move(evt));
}
void HotFixManager::LoadPendingFile(const std::string& name, std::function<void(const std::string* bytes)> done) {
  LoadHoxFixFile(name, [done = std::move(done)](HotFixEvent evt, const std::string* bytes) {
    // Folds event and bytes into one pointer: null means the fetch failed.
    done(evt == HotFixEvent::Complete ? bytes : nullptr);
  });
}
void HotFixManager::SequenceHoxFixFile(const std::string& name) {
  if (_hotFixPlayAndDown) _hotFixPlayAndDown->SequenceHoxFixFile(name);
}
// No background object means nothing is pending: either none was needed, or SaveNewVersion has
// released it after the last file.
bool HotFixManager::IsHoxFixComplete() const { return !_hotFixPlayAndDown || _hotFixPlayAndDown->IsComplete(); }
int HotFixManager::GetHotFixPlayAndDowneSumCount() const {
  return _hotFixPlayAndDown ? _hotFixPlayAndDown->GetHotFixPlayAndDowneSumCount() : 0;
}
int HotFixManager::GetHotFixPlayAndDownLeftCount() const {
  return _hotFixPlayAndDown ? _hotFixPlayAndDown->GetHotFixPlayAndDownLeftCount() : 0;
}
double HotFixManager::HoxFixSize() const { return _hotFixPlayAndDown ? _hotFixPlayAndDown->Size() : 0; }
double HotFixManager::HoxFixTotalSize() const { return _hotFixPlayAndDown ? _hotFixPlayAndDown->TotalSize() : 0; }
// Turns false once the finished download is released, while IsHoxFixComplete then stays true.
bool HotFixManager::IsHoxFixPlayAndDown() const { return _hotFixPlayAndDown && _hotFixPlayAndDown->IsPlayAndDown(); }
