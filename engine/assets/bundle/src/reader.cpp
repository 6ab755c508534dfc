#include <fcntl.h>
#include <lz4.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <algorithm>
#include <array>
#include <atomic>

#include "asset_block.h"
#include "format.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

namespace torvo {
using namespace bundle_format;

// Files up to this size are read whole into memory when opened: for a few pages a copy costs
// less than a mapping's setup and teardown. Larger ones are mapped: loads touch only the entry
// table, and the bytes stay clean file pages the system can drop and read again, not a second
// copy of the file in the process's own memory.
constexpr std::size_t kReadWholeBytes = 16u << 10;

// The bundle's bytes: a read-only file mapping, a buffer read whole or an owned array. Text
// assets view it in place,
// so each entry's checksum is checked once per storage, on first use (a load of a non-text
// entry, or the first read of a text asset's bytes) instead of on every load.
struct AssetBundle::Storage final : TextStorage {
  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() override {
    if (map != nullptr) munmap(map, map_size);
  }
  std::span<const std::uint8_t> bytes() const {
    if (map != nullptr) return {static_cast<const std::uint8_t*>(map), map_size};
    if (read != nullptr) return {read.get(), map_size};
    return owned;
  }

  enum : std::uint8_t { kUnchecked, kIntact, kDamaged };
  struct Check {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    std::uint32_t name_at = 0;  // the entry's name, inside the table
    std::uint16_t name_size = 0;
    mutable std::atomic<std::uint8_t> state{kUnchecked};
  };

  // `report` writes the error line for a damaged entry found now; loads that fail with an error
  // text of their own pass false.
  bool Intact(std::size_t index, bool report) const {
    if (index >= check_count) return false;
    const Check& c = checks[index];
    std::uint8_t state = c.state.load(std::memory_order_acquire);
    if (state == kUnchecked) {
      const bool ok = BundleChecksum(bytes().subspan(c.offset, c.size)) == c.checksum;
      std::uint8_t expected = kUnchecked;
      state = ok ? kIntact : kDamaged;
      if (c.state.compare_exchange_strong(expected, state, std::memory_order_acq_rel) && !ok && report) {
        const auto entry = bytes().subspan(c.name_at, c.name_size);
        Log::Error(where + ": " + std::string(entry.begin(), entry.end()) + ": payload checksum mismatch");
      }
      if (expected != kUnchecked) state = expected;
    }
    return state == kIntact;
  }
  bool Verify(std::size_t index) const override { return Intact(index, true); }

  void* map = nullptr;
  std::size_t map_size = 0;                  // of `map` or `read`
  std::unique_ptr<std::uint8_t[]> read;      // not zero-filled: the read writes every byte
  std::vector<std::uint8_t> owned;
  std::string where;
  std::unique_ptr<Check[]> checks;
  std::size_t check_count = 0;
};

struct AssetBundle::Slot {
  std::uint64_t offset = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
  std::uint32_t name_at = 0;  // in the bundle's block of names
  std::uint32_t file_at = 0;  // in the file
  std::uint16_t name_size = 0;
  AssetType type = AssetType::kText;
  bool lz4 = false;
};

namespace {

using Slot = AssetBundle::Slot;

std::string Describe(std::string_view where, std::string_view why) {
  std::string s(where);
  s += ": ";
  s += why;
  return s;
}

// An open-addressing set over the names: a bundle of many entries opens in linear time.
const Slot* FindRepeatedName(const std::vector<Slot>& slots, const char* names) {
  if (slots.size() < 2) return nullptr;
  std::size_t capacity = 16;
  while (capacity < slots.size() * 2) capacity *= 2;
  std::vector<const Slot*> table(capacity, nullptr);
  const std::hash<std::string_view> hash;
  auto name = [names](const Slot& s) { return std::string_view(names + s.name_at, s.name_size); };
  for (const auto& e : slots) {
    std::size_t i = hash(name(e)) & (capacity - 1);
    while (table[i] != nullptr) {
      if (name(*table[i]) == name(e)) return &e;
      i = (i + 1) & (capacity - 1);
    }
    table[i] = &e;
  }
  return nullptr;
}

// Checks everything that a later load relies on, so that loads only index validated ranges.
// `head` is the start of a bundle of `size` bytes, at least its header and entry table (or the
// whole of a shorter file). `names` receives every name back to back; each slot's name_at places
// its own in them, and file_at where it lies in the file.
bool ParseBundle(std::span<const std::uint8_t> head, std::uint64_t size, std::vector<Slot>* slots,
                 std::unique_ptr<char[]>* names, bool* scene,
                 std::string* why) {
  const std::span<const std::uint8_t> bytes = head;
  if (size < kHeaderSize || bytes.size() < kHeaderSize) {
    *why = bytes.size() >= kMagic.size() && std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) == 0
               ? "truncated bundle header"
               : "not a bundle (too short)";
    return false;
  }
  Cursor c(bytes);
  if (c.Text(kMagic.size()) != kMagic) {
    *why = "not a bundle (bad magic)";
    return false;
  }
  const auto version = c.Uint(4);
  const auto flags = c.Uint(4);
  const auto count = c.Uint(4);
  const auto table_size = c.Uint(4);
  const auto table_sum = c.Uint(8);
  const auto file_size = c.Uint(8);
  const auto header_sum = c.Uint(8);
  if (BundleChecksum(bytes.first(kHeaderChecked)) != header_sum) {
    *why = "bundle header checksum mismatch";
    return false;
  }
  if (version != kBundleFormatVersion) {
    *why = "unsupported bundle format version " + std::to_string(version);
    return false;
  }
  if ((flags & ~std::uint64_t{kFlagScene}) != 0) {
    *why = "unknown bundle flags";
    return false;
  }
  if (file_size != size) {
    *why = "bundle size is " + std::to_string(size) + " bytes, header says " + std::to_string(file_size) +
           (size < file_size ? " (truncated)" : "");
    return false;
  }
  if (count > kMaxEntries || table_size > kMaxTableBytes || table_size > size - kHeaderSize ||
      table_size > bytes.size() - kHeaderSize || count * kEntryFixed > table_size) {
    *why = "bad entry table size";
    return false;
  }
  const auto table = bytes.subspan(kHeaderSize, table_size);
  if (BundleChecksum(table) != table_sum) {
    *why = "entry table checksum mismatch";
    return false;
  }
  const std::uint64_t payload_start = kHeaderSize + table_size;
  // What the fixed fields leave of the table: exactly the names when it is well formed.
  const std::uint64_t name_bytes = table_size - count * kEntryFixed;
  *names = std::make_unique_for_overwrite<char[]>(name_bytes == 0 ? 1 : name_bytes);
  std::uint64_t names_used = 0;
  Cursor t(table);
  slots->clear();
  slots->reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    Slot e;
    const auto name_len = t.Uint(2);
    const auto name = t.Text(name_len);
    const auto type = t.Uint(1);
    const auto eflags = t.Uint(1);
    e.offset = t.Uint(8);
    e.stored_size = t.Uint(8);
    e.size = t.Uint(8);
    e.checksum = t.Uint(8);
    const auto where = [i] { return "entry " + std::to_string(i); };
    if (!t.ok() || name_len > name_bytes - names_used) {
      *why = where() + ": entry table ends early";
      return false;
    }
    if (name_len == 0 || name_len > kMaxNameBytes || name.find('\0') != std::string_view::npos) {
      *why = where() + ": bad name";
      return false;
    }
    if ((eflags & ~std::uint64_t{kEntryLz4}) != 0) {
      *why = where() + ": unknown entry flags";
      return false;
    }
    e.name_at = static_cast<std::uint32_t>(names_used);
    e.name_size = static_cast<std::uint16_t>(name_len);
    e.file_at = static_cast<std::uint32_t>(name.data() - reinterpret_cast<const char*>(bytes.data()));
    std::memcpy(names->get() + names_used, name.data(), name_len);
    names_used += name_len;
    e.type = static_cast<AssetType>(type);
    e.lz4 = (eflags & kEntryLz4) != 0;
    if (e.offset < payload_start || e.offset > size || e.stored_size > size - e.offset) {
      *why = where() + " (" + std::string(name) + "): payload outside the file";
      return false;
    }
    // A size the payload cannot hold would still be allocated whole on every load.
    if (e.lz4 ? (e.size > kMaxLz4Size ||
                 e.stored_size > static_cast<std::uint64_t>(LZ4_compressBound(static_cast<int>(e.size))) ||
                 e.size > e.stored_size * kLz4MaxRatio)
              : e.size != e.stored_size) {
      *why = where() + " (" + std::string(name) + "): bad sizes";
      return false;
    }
    slots->push_back(e);
  }
  if (t.pos() != table.size()) {
    *why = "entry table has trailing bytes";
    return false;
  }
  if (const Slot* twice = FindRepeatedName(*slots, names->get())) {
    *why = "name \"" + std::string(names->get() + twice->name_at, twice->name_size) + "\" repeated";
    return false;
  }
  *scene = (flags & kFlagScene) != 0;
  return true;
}

// The bundles open in this process, in opening order: names that one bundle's assets refer to
// may live in another (a sprite here, its texture in a dependency).
struct OpenBundles {
  std::mutex mutex;
  std::vector<std::weak_ptr<AssetBundle>> list;
  std::size_t swept = 16;  // the list's size after the last sweep (at least 16)
};
OpenBundles& Open() {
  static OpenBundles open;
  return open;
}
std::vector<std::shared_ptr<AssetBundle>> OpenNow() {
  std::lock_guard lock(Open().mutex);
  std::vector<std::shared_ptr<AssetBundle>> out;
  for (const auto& w : Open().list)
    if (auto b = w.lock(); b && !b->unloaded()) out.push_back(std::move(b));
  return out;
}

// Entries may name each other; a chain this deep is a loop.
thread_local int decode_depth = 0;

// `head` as ParseBundle takes it; the storage's own bytes when empty.
Result<std::shared_ptr<AssetBundle>> Make(std::string name, std::shared_ptr<AssetBundle::Storage> storage,
                                          std::span<const std::uint8_t> head = {}) {
  RegisterManifestDecoder();
  std::vector<Slot> slots;
  std::unique_ptr<char[]> names;
  bool scene = false;
  std::string why;
  if (head.empty()) head = storage->bytes();
  if (!ParseBundle(head, storage->bytes().size(), &slots, &names, &scene, &why))
    return Status::Damaged(Describe(name, why));
  storage->where = name;
  storage->checks = std::make_unique<AssetBundle::Storage::Check[]>(slots.size());
  storage->check_count = slots.size();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto& c = storage->checks[i];
    c.offset = slots[i].offset;
    c.size = slots[i].stored_size;
    c.checksum = slots[i].checksum;
    c.name_at = slots[i].file_at;
    c.name_size = slots[i].name_size;
  }
  auto bundle = std::make_shared<AssetBundle>(std::move(name), std::move(storage), std::move(slots), std::move(names),
                                              scene);
  std::lock_guard lock(Open().mutex);
  // Swept when it has doubled since the last sweep: a sweep on every open made opening many
  // bundles quadratic.
  if (Open().list.size() >= 2 * Open().swept) {
    std::erase_if(Open().list, [](const std::weak_ptr<AssetBundle>& w) { return w.expired(); });
    Open().swept = std::max<std::size_t>(Open().list.size(), 16);
  }
  Open().list.push_back(bundle);
  return bundle;
}

std::string_view WithoutExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return name;
  return name.substr(0, dot);
}
// The name without folders and extension, which every loaded asset is given.
std::string_view ShortName(std::string_view name) {
  if (const void* slash = ::memrchr(name.data(), '/', name.size()))
    name.remove_prefix(static_cast<std::size_t>(static_cast<const char*>(slash) - name.data()) + 1);
  if (const void* dot = ::memrchr(name.data(), '.', name.size()))
    name = name.substr(0, static_cast<std::size_t>(static_cast<const char*>(dot) - name.data()));
  return name;
}

// The stored bytes of an entry (BundleEntry or Slot), checked and unpacked.
template <class Entry, class Fail>
Result<std::vector<std::uint8_t>> ReadStored(std::span<const std::uint8_t> all, const Entry& entry, const Fail& fail) {
  if (entry.offset > all.size() || entry.stored_size > all.size() - entry.offset ||
      (entry.lz4 && (entry.size > kMaxLz4Size || entry.stored_size > 0x7fffffff)))
    return fail("entry outside the bundle");
  const auto stored = all.subspan(entry.offset, entry.stored_size);
  if (BundleChecksum(stored) != entry.checksum) return fail("payload checksum mismatch");
  if (!entry.lz4) return std::vector<std::uint8_t>(stored.begin(), stored.end());
  std::vector<std::uint8_t> out(entry.size);
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(stored.size()), static_cast<int>(out.size()));
  if (n < 0 || static_cast<std::uint64_t>(n) != entry.size) return fail("damaged LZ4 payload");
  return out;
}

}  // namespace

AssetBundle::AssetBundle(std::string name, std::shared_ptr<const Storage> storage, std::vector<Slot> slots,
                         std::unique_ptr<char[]> names, bool scene)
    : Object(std::move(name)),
      storage_(std::move(storage)),
      slots_(std::move(slots)),
      names_block_(std::move(names)),
      scene_(scene) {}

std::string_view AssetBundle::NameOf(const Slot& slot) const {
  return {names_block_.get() + slot.name_at, slot.name_size};
}

const std::vector<std::string>& AssetBundle::GetAllAssetNames() const {
  if (names_.size() != slots_.size()) {
    names_.reserve(slots_.size());
    for (const auto& e : slots_) names_.emplace_back(NameOf(e));
  }
  return names_;
}

const std::vector<BundleEntry>& AssetBundle::entries() const {
  if (entries_.size() != slots_.size()) {
    entries_.reserve(slots_.size());
    for (const auto& e : slots_)
      entries_.push_back({std::string(NameOf(e)), e.type, e.lz4, e.offset, e.stored_size, e.size, e.checksum});
  }
  return entries_;
}

AssetBundle::~AssetBundle() = default;

namespace {

// Reads `n` bytes at `offset`, or fewer at the end of the file; the count read, or -errno.
std::int64_t ReadAt(int fd, std::uint8_t* out, std::size_t n, std::size_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -errno;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

Result<std::shared_ptr<AssetBundle>> AssetBundle::OpenFile(const std::string& where) {
  const int fd = ::open(where.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, where);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Status::InvalidArgument(Describe(where, "not a regular file"));
  auto storage = std::make_shared<Storage>();
  storage->map_size = static_cast<std::size_t>(st.st_size);
  const auto shrank = [&] { return Status::Damaged(Describe(where, "the file shrank while it was read")); };
  if (storage->map_size > 0 && storage->map_size <= kReadWholeBytes) {
    storage->read = std::make_unique_for_overwrite<std::uint8_t[]>(storage->map_size);
    const std::int64_t got = ReadAt(fd, storage->read.get(), storage->map_size, 0);
    if (got < 0) return Status::FromErrno(static_cast<int>(-got), where);
    if (static_cast<std::size_t>(got) != storage->map_size) return shrank();
    return Make(where, std::move(storage));
  }
  if (storage->map_size == 0) return Make(where, std::move(storage));
  // Pages come in on first touch, so loading one asset of a large bundle reads little. The header
  // and entry table are read rather than touched through the mapping: a load that reads no
  // payload then takes no page fault at all.
  void* map = ::mmap(nullptr, storage->map_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return Status::FromErrno(errno, where);
  storage->map = map;
  // Enough for the header and a table of a few entries; a longer table is read after it.
  std::array<std::uint8_t, 512> first;
  std::int64_t got = ReadAt(fd, first.data(), first.size(), 0);  // a mapped file is larger
  if (got < 0) return Status::FromErrno(static_cast<int>(-got), where);
  if (static_cast<std::size_t>(got) != first.size()) return shrank();
  std::span<const std::uint8_t> head(first);
  // The table's size is checked against the file's by the parse.
  std::uint64_t table_size = 0;
  for (int i = 0; i < 4; ++i) table_size |= std::uint64_t{head[20 + i]} << (8 * i);
  const std::uint64_t need = std::min<std::uint64_t>(kHeaderSize + table_size, storage->map_size);
  std::vector<std::uint8_t> longer;
  if (need > head.size()) {
    longer.resize(need);
    got = ReadAt(fd, longer.data(), longer.size(), 0);
    if (got < 0) return Status::FromErrno(static_cast<int>(-got), where);
    if (static_cast<std::uint64_t>(got) != need) return shrank();
    head = longer;
  }
  return Make(where, std::move(storage), head);
}

Result<std::shared_ptr<AssetBundle>> AssetBundle::OpenBytes(std::vector<std::uint8_t> bytes, std::string name) {
  auto storage = std::make_shared<Storage>();
  storage->owned = std::move(bytes);
  return Make(std::move(name), std::move(storage));
}

std::shared_ptr<BundleOpenRequest> AssetBundle::OpenFileAsync(std::filesystem::path file) {
  return std::make_shared<BundleOpenRequest>(
      [file = std::move(file)] { return OpenFile(file); });
}

std::shared_ptr<BundleOpenRequest> AssetBundle::OpenBytesAsync(std::vector<std::uint8_t> bytes) {
  return std::make_shared<BundleOpenRequest>(
      [bytes = std::move(bytes)]() mutable { return OpenBytes(std::move(bytes)); });
}

std::size_t AssetBundle::FindEntry(std::string_view name, std::optional<AssetType> type) const {
  auto fits = [&](const Slot& e) { return !type || e.type == *type; };
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (NameOf(slots_[i]) == name && fits(slots_[i])) return i;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!fits(slots_[i])) continue;
    const std::string_view full = NameOf(slots_[i]);
    if (ShortName(full) == name || WithoutExtension(full) == name) return i;
    if (full.starts_with("Assets/") && WithoutExtension(full.substr(7)) == name) return i;
  }
  return slots_.size();
}

std::shared_ptr<Asset> AssetBundle::Lookup(std::string_view name, std::optional<AssetType> type) {
  if (!storage_) return nullptr;
  // A reference that does not decode reads as missing; the referring asset's decoder says so.
  if (const std::size_t i = FindEntry(name, type); i < slots_.size()) return Decode(i).value_or(nullptr);
  return nullptr;
}

Result<std::vector<std::uint8_t>> AssetBundle::ReadEntry(const BundleEntry& entry) const {
  const auto fail = [&](std::string_view why) { return Status::Damaged(Describe(name() + ": " + entry.name, why)); };
  if (!storage_) return Status::Refused(Describe(name() + ": " + entry.name, "bundle was unloaded"));
  return ReadStored(storage_->bytes(), entry, fail);
}

Result<std::shared_ptr<Asset>> AssetBundle::Decode(std::size_t index, AssetBlock* block) {
  const Slot& entry = slots_[index];
  const auto fail = [&](std::string_view why) {
    return Status::Damaged(Describe(name() + ": " + std::string(NameOf(entry)), why));
  };
  if (!storage_) return Status::Refused(Describe(name() + ": " + std::string(NameOf(entry)), "bundle was unloaded"));
  if (loaded_.size() != slots_.size()) loaded_.resize(slots_.size());
  // Text is its bytes as they lie in the bundle: the asset views them and holds the storage, so
  // it outlives an Unload(false) without a copy, and its check waits for the first read of its
  // bytes, so a load reads none of them (a mapped bundle's pages come in only when a script
  // reads them). An entry known to be damaged fails.
  const bool shared_text = entry.type == AssetType::kText && !entry.lz4;
  if (shared_text && storage_->checks[index].state.load(std::memory_order_acquire) == Storage::kDamaged)
    return fail("payload checksum mismatch");
  if (auto cached = loaded_[index].lock(); cached && !cached->destroyed()) return cached;

  std::shared_ptr<Asset> asset;
  const std::string_view asset_name = ShortName(NameOf(entry));
  if (shared_text) {
    const auto stored = storage_->bytes().subspan(entry.offset, entry.stored_size);
    const std::string_view text(reinterpret_cast<const char*>(stored.data()), stored.size());
    if (block)
      asset = std::allocate_shared<TextAsset>(AssetBlock::Allocator<TextAsset>(block), std::string(asset_name),
                                              storage_, index, text);
    else
      asset = std::make_shared<TextAsset>(std::string(asset_name), storage_, index, text);
  } else {
    std::span<const std::uint8_t> bytes;
    std::vector<std::uint8_t> unpacked;
    if (entry.lz4) {
      auto read = ReadStored(storage_->bytes(), entry, fail);
      if (!read) return read.status();
      unpacked = std::move(*read);
      bytes = unpacked;
    } else {
      bytes = storage_->bytes().subspan(entry.offset, entry.stored_size);
      if (!storage_->Intact(index, false)) return fail("payload checksum mismatch");
    }
    if (decode_depth >= 8) return fail("assets refer to each other in a loop");
    ++decode_depth;
    Result<std::shared_ptr<Asset>> decoded = Status::Damaged("cannot decode");
    // This bundle first, then the other open ones, then the built-in resources. Held weakly: a
    // template keeps the lookup for its instances and must not keep the bundle open.
    const std::weak_ptr<AssetBundle> weak = SharedFrom(this);
    AssetLookup lookup = [weak](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
      const auto self = weak.lock();
      if (self)
        if (auto a = self->Lookup(name, type)) return a;
      for (const auto& other : OpenNow())
        if (other != self)
          if (auto a = other->Lookup(name, type)) return a;
      return Resources::Shared().Load(name, type);
    };
    {
      AssetLookupScope scope(lookup);
      decoded = DecodeAsset(entry.type, std::string(asset_name), bytes);
    }
    --decode_depth;
    if (!decoded) return fail(decoded.status().detail().empty() ? "cannot decode" : decoded.status().detail());
    asset = std::move(*decoded);
    // A template names its assets by what this bundle holds; its instances are made later.
    if (auto tpl = std::dynamic_pointer_cast<Template>(asset)) tpl->lookup = std::move(lookup);
  }
  loaded_[index] = asset;
  return asset;
}

Result<std::shared_ptr<Asset>> AssetBundle::LoadAsset(std::string_view name, std::optional<AssetType> type) {
  if (!storage_) return Status::Refused(Describe(this->name(), "bundle was unloaded"));
  const std::size_t index = FindEntry(name, type);
  if (index == slots_.size()) return Status::NotFound(Describe(this->name(), "no asset \"" + std::string(name) + "\""));
  return Decode(index);
}

LoadedAssets AssetBundle::LoadAllAssets() {
  LoadedAssets out;
  if (!storage_) {
    out.failures = Status::Refused(Describe(name(), "bundle was unloaded"));
    return out;
  }
  out.assets.reserve(slots_.size());
  const AssetBlock::Handle block(slots_.size());
  std::string errors;
  StatusCode first = StatusCode::kOk;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (auto a = Decode(i, block.get())) {
      out.assets.push_back(std::move(*a));
    } else {
      if (first == StatusCode::kOk) first = a.status().code();
      if (!errors.empty()) errors += "; ";
      errors += a.status().detail();
    }
  }
  if (first != StatusCode::kOk) out.failures = Status(first, std::move(errors));
  return out;
}

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAssetAsync(std::string name) {
  return std::make_shared<AssetLoadRequest>(SharedFrom(this), std::move(name), false);
}

std::shared_ptr<AssetLoadRequest> AssetBundle::LoadAllAssetsAsync() {
  return std::make_shared<AssetLoadRequest>(SharedFrom(this), std::string(), true);
}

void AssetBundle::Unload(bool unload_all_loaded_objects) {
  storage_.reset();
  auto loaded = std::move(loaded_);
  loaded_.clear();
  if (!unload_all_loaded_objects || !World::HasCurrent()) return;
  for (auto& weak : loaded)
    if (auto asset = weak.lock()) World::Current().DestroyImmediate(asset);
}

}  // namespace torvo
