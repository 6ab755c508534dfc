#pragma once
// Asset bundles: our own container of named assets, written by torvo-pack (BundleWriter) and
// opened by the engine (AssetBundle), plus the manifest asset that lists every bundle of a build
// with its dependencies (BundleManifest, in the bundle "streamingassets" as "AssetBundleManifest").
//
// Byte format, all integers little-endian:
//
//   offset  size  field
//   0       8     magic "TVBUNDLE"
//   8       4     format version, 1
//   12      4     bundle flags: bit 0 = scene bundle; the other bits are 0
//   16      4     entry count, at most kMaxEntries
//   20      4     entry table size in bytes, at most kMaxTableBytes
//   24      8     checksum of the entry table
//   32      8     total file size in bytes (a truncated or padded file is refused)
//   40      8     checksum of bytes 0..39
//   48            entry table: `entry count` entries back to back, each
//                   u16  name length, 1..kMaxNameBytes
//                   ...  name, UTF-8, no NUL; names are unique within a bundle
//                   u8   asset type tag (AssetType, asset.h)
//                   u8   entry flags: bit 0 = payload is an LZ4 block; the other bits are 0
//                   u64  payload offset from the start of the file
//                   u64  stored size (bytes in the file)
//                   u64  size of the asset's bytes (equals stored size unless LZ4)
//                   u64  checksum of the stored bytes
//   48 + table size      payloads, each inside [48 + table size, file size)
//
// The checksum is the container's own: eight Fletcher-style lanes over 64-bit little-endian
// words (the last one zero-padded), mixed with the length (src/checksum.cpp, BundleChecksum). It
// catches damage, not forgery; downloads are checked by their MD5. Opening checks the header,
// the table and every offset and size. An entry's payload checksum is checked once per open
// bundle: when a non-text (or LZ4) entry is loaded, or, for a plain text entry, on the first
// read of the asset's bytes (TextAsset::bytes, which then gives an empty view and writes an
// error line; loads of that entry fail from then on). LZ4 entries also check the exact
// decompressed size. A truncated, damaged or foreign file fails as damaged and never reads
// outside its bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/status.h"
#include "torvo/files/files.h"

namespace torvo {

inline constexpr std::uint32_t kBundleFormatVersion = 1;
inline constexpr std::uint32_t kMaxEntries = 1u << 20;
inline constexpr std::uint32_t kMaxTableBytes = 64u << 20;
inline constexpr std::uint32_t kMaxNameBytes = 1024;
/// Largest asset an LZ4 entry may expand to (1 GiB).
inline constexpr std::uint64_t kMaxLz4Size = 1ull << 30;

/// The container's checksum of a byte range (not a cryptographic digest).
std::uint64_t BundleChecksum(std::span<const std::uint8_t> bytes);

/// One row of the entry table, as stored.
struct BundleEntry {
  std::string name;
  AssetType type = AssetType::kText;
  bool lz4 = false;
  std::uint64_t offset = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
};

/// Builds a bundle in memory. Entries keep the order in which they were added.
class BundleWriter {
 public:
  void set_scene(bool scene) { scene_ = scene; }
  /// Copies the bytes. Invalid argument ("bundle entry "NAME": why") for an empty, over-long or
  /// repeated name, a full table, or an asset too large for LZ4 when `lz4` is asked for. An LZ4
  /// entry whose bytes do not shrink is stored plain.
  Status Add(std::string name, AssetType type, std::span<const std::uint8_t> bytes, bool lz4 = false);
  Status Add(std::string name, AssetType type, std::string_view bytes, bool lz4 = false);
  std::size_t size() const { return entries_.size(); }
  /// The whole file. Deterministic: the same entries give the same bytes.
  std::vector<std::uint8_t> Finish() const;
  /// Finish() written through files::WriteFileAtomic; the folder must exist.
  Status WriteTo(const std::filesystem::path& file) const;

 private:
  struct Pending {
    BundleEntry entry;
    std::vector<std::uint8_t> stored;
  };
  std::vector<Pending> entries_;
  std::unordered_set<std::string> names_;
  std::size_t table_bytes_ = 0;
  bool scene_ = false;
};

class AssetBundle;

/// A staged open (AssetBundle::OpenFileAsync / OpenBytesAsync). The work runs in the first
/// done() call of a later frame of the current World (at once when no World lives), so a task
/// can `co_await` the shared_ptr. Main thread only.
class BundleOpenRequest {
 public:
  explicit BundleOpenRequest(std::function<Result<std::shared_ptr<AssetBundle>>()> job);
  bool done() const;
  /// Finishes the open now when it has not run yet. Null when the bundle did not open.
  std::shared_ptr<AssetBundle> bundle() const;
  /// Why the bundle did not open (as OpenFile and OpenBytes say); success when it did.
  const Status& status() const;

 private:
  void Run() const;
  mutable std::function<Result<std::shared_ptr<AssetBundle>>()> job_;
  mutable std::shared_ptr<AssetBundle> bundle_;
  mutable Status status_;
  std::uint64_t start_frame_;
};

/// A staged asset load (AssetBundle::LoadAssetAsync / LoadAllAssetsAsync); same timing as
/// BundleOpenRequest. Holds its bundle until it has run.
class AssetLoadRequest {
 public:
  AssetLoadRequest(std::shared_ptr<AssetBundle> bundle, std::string name, bool all);
  bool done() const;
  /// The asset (for a load of all assets, the first one); null when it failed. Finishes now
  /// when the load has not run yet.
  std::shared_ptr<Asset> asset() const;
  /// Every asset loaded, in stored order (one at most for a single load).
  const std::vector<std::shared_ptr<Asset>>& all_assets() const;
  /// Why the load failed, or which entries a load of all left out; success when none did.
  const Status& status() const;

 private:
  void Run() const;
  mutable std::shared_ptr<AssetBundle> bundle_;
  std::string name_;
  bool all_;
  mutable std::vector<std::shared_ptr<Asset>> assets_;
  mutable Status status_;
  std::uint64_t start_frame_;
};

/// An open bundle. Held by shared_ptr; the bytes stay mapped (or owned) until Unload or the
/// last reference goes, and after that while a text asset loaded from them lives. Main thread
/// only.
/// What a load of all assets gives: the assets in stored order, and which entries were left out.
struct LoadedAssets {
  std::vector<std::shared_ptr<Asset>> assets;
  /// Success when every entry loaded; otherwise the first failure's code and every failed entry
  /// named in the detail ("; " between them).
  Status failures;
};

class AssetBundle final : public Object {
 public:
  /// Reads a file of a few pages whole and maps a larger one. Fails ("<file>: <reason>") when it
  /// cannot be read (not found, refused; invalid argument for a folder) or is not a valid bundle
  /// (damaged). A mapped file must not shrink while the bundle or its text assets live (files
  /// are replaced by renaming a new one over them, which leaves the mapped one intact).
  static Result<std::shared_ptr<AssetBundle>> OpenFile(const std::string& file);
  /// Takes the bytes. Damaged when they are not a valid bundle.
  static Result<std::shared_ptr<AssetBundle>> OpenBytes(std::vector<std::uint8_t> bytes, std::string name = "bytes");
  static std::shared_ptr<BundleOpenRequest> OpenFileAsync(std::filesystem::path file);
  static std::shared_ptr<BundleOpenRequest> OpenBytesAsync(std::vector<std::uint8_t> bytes);

  const char* type_name() const override { return "AssetBundle"; }
  bool is_scene() const { return scene_; }
  /// Entry names in stored order.
  const std::vector<std::string>& GetAllAssetNames() const;
  /// The entry table as stored; for tools (built on first use: loads do not need it).
  const std::vector<BundleEntry>& entries() const;

  /// Decodes one asset through DecodeAsset; a plain text entry's asset views the bundle's bytes
  /// and holds them (an LZ4 one owns its decompressed copy), and is checked on the first read of
  /// its bytes. `name` is an entry name or, failing that, the first entry whose name without
  /// folder and extension (or without "Assets/" and extension) equals it; `type`, when set,
  /// narrows the search. The asset's own name is the entry name without folders and extension.
  /// While a loaded asset lives (and is not destroyed) loading it again gives the same object.
  /// Names an entry refers to (a sprite's texture) are looked up in this bundle, then in the
  /// other open bundles in the order they were opened, then in the built-in resources. Fails
  /// when there is no such entry (not found), its bytes are damaged or known to be (damaged) or
  /// the bundle was unloaded (refused).
  Result<std::shared_ptr<Asset>> LoadAsset(std::string_view name, std::optional<AssetType> type = std::nullopt);
  /// Every asset in stored order; entries that fail are left out and named. Plain text entries
  /// are not read here (see LoadAsset). The text assets made here share one allocation, freed
  /// when the last of them goes.
  LoadedAssets LoadAllAssets();
  std::shared_ptr<AssetLoadRequest> LoadAssetAsync(std::string name);
  std::shared_ptr<AssetLoadRequest> LoadAllAssetsAsync();

  /// Releases the bytes; later loads fail. Text assets still alive keep the storage they view
  /// (mapping included) until they go. With `unload_all_loaded_objects`, every asset loaded
  /// from this bundle that is still alive is destroyed through the current World (IsNull then
  /// reads true); without a World they are only let go. Safe to call twice.
  void Unload(bool unload_all_loaded_objects);
  bool unloaded() const { return storage_ == nullptr; }

  /// The bytes of one entry (decompressed), checked; for tools. Damaged when the entry does not
  /// lie in this bundle's bytes or fails its checks; refused once the bundle was unloaded.
  Result<std::vector<std::uint8_t>> ReadEntry(const BundleEntry& entry) const;

  struct Storage;
  /// One entry as loads use it, its name in the bundle's block of names (reader.cpp).
  struct Slot;
  /// Made by OpenFile and OpenBytes, which check the entries against the storage first. `names`
  /// holds every entry's name back to back, as the slots place them.
  AssetBundle(std::string name, std::shared_ptr<const Storage> storage, std::vector<Slot> slots,
              std::unique_ptr<char[]> names, bool scene);
  ~AssetBundle() override;

 private:
  class AssetBlock;
  Result<std::shared_ptr<Asset>> Decode(std::size_t index, AssetBlock* block = nullptr);
  std::shared_ptr<Asset> Lookup(std::string_view name, std::optional<AssetType> type);
  /// The slot's index, or slots_.size() when no entry answers to `name`.
  std::size_t FindEntry(std::string_view name, std::optional<AssetType> type) const;
  std::string_view NameOf(const Slot& slot) const;

  std::shared_ptr<const Storage> storage_;
  std::vector<Slot> slots_;
  std::unique_ptr<char[]> names_block_;
  mutable std::vector<std::string> names_;     // built on first use
  mutable std::vector<BundleEntry> entries_;  // built on first use
  bool scene_;
  std::vector<std::weak_ptr<Asset>> loaded_;  // by entry index
};

/// Every bundle of a build with its dependencies (AssetType::kManifest). Its payload is JSON:
///   {"bundles": {"<name>": {"direct": ["<name>", ...], "all": ["<name>", ...]}, ...}}
/// "direct" lists the bundles named by the bundle itself, "all" every bundle reachable from it
/// (itself excluded), in breadth-first order. Bundle names are the lower-case logical paths.
class BundleManifest final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kManifest;
  struct Bundle {
    std::string name;
    std::vector<std::string> direct;
    std::vector<std::string> all;
  };
  explicit BundleManifest(std::string name, std::vector<Bundle> bundles = {});
  const char* type_name() const override { return "AssetBundleManifest"; }

  /// Damaged ("manifest NAME: why") when the JSON is not of the form above.
  static Result<std::shared_ptr<BundleManifest>> Parse(std::string name, std::span<const std::uint8_t> bytes);
  /// The payload; bundles in stored order.
  std::string ToJson() const;

  /// Bundle names in stored order.
  std::vector<std::string> GetAllAssetBundles() const;
  /// Empty for a name the manifest does not list.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
  const std::vector<Bundle>& bundles() const { return bundles_; }

 private:
  const Bundle* Find(std::string_view bundle) const;
  std::vector<Bundle> bundles_;
};

/// Registers BundleManifest's decoder for AssetType::kManifest. Opening any bundle does it too;
/// call it before DecodeAsset(kManifest, ...) outside a bundle. Idempotent.
void RegisterManifestDecoder();

}  // namespace torvo
