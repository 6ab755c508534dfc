#pragma once
// Version files: the list of resource files of one place (built-in folder, persistent folder,
// resource server) with their checksums and sizes, and the shared types of the hot update.
//
// Format: UTF-8, lines split by LF, fields by commas, no quoting.
//   line 1:      ResVersion,IsResFull
//   lines 2...:  Name,MD5,Size[,Local[,mark]]     (mark "1": shipped in alternate form)

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class HotFixEvent { Complete = 0, Error = 1 };
enum class HotFixPathStatus { InSideReques = 1, LocalReques = 2, HttpWebReques = 3 };

/// Called once per fetch: Complete with the bytes, or Error with none (empty, absent=true).
using HotFixDownLoaderEvent = std::function<void(HotFixEvent, const std::string* bytes)>;
using HotFixCompletes = std::function<void()>;

struct HotFixFile {
  std::string Name;  // storage name
  std::string MD5;   // checksum text, compared exactly
  std::int32_t Size = 0;
  bool Local = false;
  bool IsMaJia = false;
};

/// A parsed version file; entries keep the order of their lines.
class HotFixVersion {
 public:
  std::int32_t ResVersion = 0;
  bool IsResFull = false;

  /// The entries in line order.
  const std::vector<HotFixFile>& Files() const { return files_; }
  /// False (and nothing changes) when the name is already there: the first line wins.
  bool Add(HotFixFile file);
  const HotFixFile* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  std::size_t Count() const { return files_.size(); }

 private:
  std::vector<HotFixFile> files_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct VersionParseResult {
  HotFixVersion version;
  bool anyMaJia = false;  // an entry carried the alternate-package mark
  std::string error;      // empty unless a line was bad; then ResVersion is 0 and not full
};

/// Reads a version file. A bad line stops the reading: the entries before it remain, the
/// version becomes 0 and not full, and `error` says which line and why. A storage name that
/// could leave its folder (empty, ".", "..", or holding "/", "\" or NUL) is a bad line.
VersionParseResult ParseHotFixVersion(std::string_view bytes);

/// The kept-entry line of a version file the client writes: Name,MD5,Size,Local[,1] + LF.
std::string KeptEntryLine(const HotFixFile& file);
/// The line of an entry fetched by the full update: Name,MD5,Size,Local + LF.
std::string FetchedEntryLine(const HotFixFile& file);
/// The line of an entry fetched in the background: Name,MD5,Size + LF.
std::string BackgroundEntryLine(const HotFixFile& file);
