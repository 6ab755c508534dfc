#pragma once
// HotFixManager: brings the resource files up to the server's version before the Lua host starts.
// It reads and compares the version files of the persistent folder, the built-in folder and the
// resource server, runs the full update of the files play needs at once, leaves the rest to the
// background download, saves the new version file and hands over to the stage after it (the Lua
// host, through HotFixLinks). It is the bundle loaders' PendingDownloads. A component on the kept
// scene object "HitFixManager"; one per run of the shell's state. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundles/bundle_links.h"
#include "hotfix/hot_fix_play_and_down.h"
#include "hotfix/hot_fix_version.h"
#include "launch/event_utils.h"
#include "torvo/core/component.h"

class RepeatedLines;
namespace torvo {
class DigestThread;
}

class HotFixManager final : public torvo::Component, public PendingDownloads {
 public:
  HotFixManager();
  ~HotFixManager() override;
  const char* type_name() const override { return "HotFixManager"; }

  /// The live instance, or a new kept object "HitFixManager" with the component.
  static std::shared_ptr<HotFixManager> GetInstance();
  /// The live instance, or null; makes nothing.
  static std::shared_ptr<HotFixManager> Instance();

  std::shared_ptr<HotFixPlayAndDown> _hotFixPlayAndDown;
  std::string _versionFileName;
  std::string _versionMaJia;
  std::optional<HotFixVersion> _localVersion;
  std::optional<HotFixVersion> _inSideVersion;
  std::optional<HotFixVersion> _httpWebVersion;
  bool _hasUp = false;
  std::vector<std::string> ListMaJia;
  std::optional<std::string> _hotBytes;
  bool _isMaJiaLeft = false;

  /// Begins the run (before the first frame).
  void OnStart() override;

  void OnCompareHotFix();
  void OnCompareLocal();
  void OnCompareHotFixNext(const HotFixVersion& resFileByName, int resVersion);
  /// Parses a version file; a bad line is logged and gives version 0, not full.
  HotFixVersion ReadHotFixVersion(const std::string& hotBytes);
  void SaveNewVersion();
  void OnLaunch();
  /// Whether the file of this storage name is loaded in alternate-package form.
  bool IsMaJia(const std::string& sMd5) const override;
  static std::string GetSizeString(double size);

  // --- the background download, forwarded ------------------------------------------------------
  void LuaPlayAndDownEvent(EventUtils::EventWithInt evt);
  void StartPlayAndDown(int level);
  bool IsHotFixFile(const std::string& path) const override;
  void LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent evt);
  /// LoadHoxFixFile for the bundle loaders: the bytes, or null on failure.
  void LoadPendingFile(const std::string& name, std::function<void(const std::string* bytes)> done) override;
  void SequenceHoxFixFile(const std::string& name) override;
  bool IsHoxFixComplete() const override;
  int GetHotFixPlayAndDowneSumCount() const;
  int GetHotFixPlayAndDownLeftCount() const;
  double HoxFixSize() const;
  double HoxFixTotalSize() const;
  bool IsHoxFixPlayAndDown() const;

  /// Seconds without a received byte after which a fetch from the resource server fails and
  /// takes its caller's retry path.
  double StallSeconds = 30.0;
  /// Resource files listed at this size or more are streamed to disk as they arrive, never held
  /// in memory whole.
  std::int64_t StreamBytes = 4ll << 20;
  /// Resource files listed at this size or more are checksummed on the digest thread as their
  /// bytes arrive; smaller ones when complete, where a thread hop would cost more than it saves.
  std::int64_t HashAsArrivingBytes = 64 << 10;
  /// The thread that checksums downloads as they arrive; started on first use, joined with the
  /// manager.
  torvo::DigestThread& Digests();

  /// Writes a fetch's error line (always written); a line equal to the one before is collapsed.
  void LogRepeated(const std::string& line);

  /// Files the full update saved in this run, for the player's summary.
  int SavedFileCount() const { return _savedFiles; }
  void CountSavedFile() { ++_savedFiles; }

 private:
  void OnLocalVersion(HotFixEvent evt, const std::string* bytes);
  /// The server version file could not be had (or not trusted): text 6, whose button retries.
  void ServerVersionFailed();
  void UseServerVersion(const std::string& bytes, const HotFixVersion& base);
  void StartBackground(std::shared_ptr<std::string> text, std::vector<HotFixFile> list);
  std::string PersistentFile(const std::string& name) const;
  int _savedFiles = 0;
  /// The package's public key for server version files (Base64); empty: they are not checked.
  std::string _versionPublicKey;
  std::unique_ptr<RepeatedLines> _repeatedLines;
  std::unique_ptr<torvo::DigestThread> _digests;
};
