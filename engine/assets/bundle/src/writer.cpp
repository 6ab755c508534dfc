/*
 * Collects entries in memory and lays them out as a bundle: header, entry table, then payloads
 * back to back in the order added. Add validates, optionally packs and checksums each entry, so
 * Finish only has to assign offsets and copy bytes. Finish leaves the entries untouched and can be
 * called again after further Adds.
 */
#include <lz4.h>

#include <cstring>

#include "format.h"
#include "torvo/assets/bundle.h"

namespace torvo {
using namespace bundle_format;

Status BundleWriter::Add(std::string name, AssetType type, std::span<const std::uint8_t> bytes, bool lz4) {
  auto fail = [&](std::string why) { return Status::InvalidArgument("bundle entry \"" + name + "\": " + why); };
  if (name.empty() || name.size() > kMaxNameBytes) return fail("name must have 1 to 1024 bytes");
  if (name.find('\0') != std::string::npos) return fail("name contains NUL");
  if (names_.contains(name)) return fail("name is used twice");
  if (entries_.size() >= kMaxEntries) return fail("too many entries");
  // The running total matches the sum Finish computes, so the table stays within the limit the
  // reader enforces.
  if (table_bytes_ + kEntryFixed + name.size() > kMaxTableBytes) return fail("entry table full");

  Pending p;
  p.entry.name = std::move(name);
  p.entry.type = type;
  p.entry.size = bytes.size();
  if (lz4) {
    // Tested before the size is narrowed to int; the reader refuses larger LZ4 entries as well.
    if (bytes.size() > kMaxLz4Size) return fail("too large for LZ4");
    const int src_size = static_cast<int>(bytes.size());
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(LZ4_compressBound(src_size)));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()),
                                       reinterpret_cast<char*>(packed.data()), src_size,
                                       static_cast<int>(packed.size()));
    // Packing is kept only when it saves space: 100 bytes that pack to 100 or more are stored raw
    // with the flag clear, and so is empty input.
    if (n > 0 && static_cast<std::size_t>(n) < bytes.size()) {
      packed.resize(static_cast<std::size_t>(n));
      p.stored = std::move(packed);
      p.entry.lz4 = true;
    }
  }
  if (!p.entry.lz4) p.stored.assign(bytes.begin(), bytes.end());
  p.entry.stored_size = p.stored.size();
  // Taken over the stored form, so a reader can detect damage before unpacking.
  p.entry.checksum = BundleChecksum(p.stored);
  // Reached only after every check has passed, so a refused Add leaves the totals, names and
  // entries as they were.
  table_bytes_ += kEntryFixed + p.entry.name.size();
  names_.insert(p.entry.name);
  entries_.push_back(std::move(p));
  return Status::Ok();
}

Status BundleWriter::Add(std::string name, AssetType type, std::string_view bytes, bool lz4) {
  return Add(std::move(name), type,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), lz4);
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
  std::size_t table_size = 0;
  std::size_t payload_size = 0;
  for (const auto& p : entries_) {
    table_size += kEntryFixed + p.entry.name.size();
    payload_size += p.stored.size();
  }
  const std::uint64_t payload_start = kHeaderSize + table_size;

  std::vector<std::uint8_t> table;
  table.reserve(table_size);
  // Offsets count from the start of the file, not of the payloads: with stored sizes 10 and 5, the
  // second entry lies at payload_start + 10. The payload loop below must keep this same order.
  std::uint64_t offset = payload_start;
  for (const auto& p : entries_) {
    const auto& e = p.entry;
    PutU16(table, static_cast<std::uint16_t>(e.name.size()));
    table.insert(table.end(), e.name.begin(), e.name.end());
    table.push_back(static_cast<std::uint8_t>(e.type));
    table.push_back(e.lz4 ? kEntryLz4 : 0);
    PutU64(table, offset);
    PutU64(table, e.stored_size);
    PutU64(table, e.size);
    PutU64(table, e.checksum);
    offset += e.stored_size;
  }

  std::vector<std::uint8_t> out(kHeaderSize);
  out.reserve(payload_start + payload_size);
  std::memcpy(out.data(), kMagic.data(), kMagic.size());
  SetU32(&out[8], kBundleFormatVersion);
  SetU32(&out[12], scene_ ? kFlagScene : 0);
  SetU32(&out[16], static_cast<std::uint32_t>(entries_.size()));
  SetU32(&out[20], static_cast<std::uint32_t>(table.size()));
  SetU64(&out[24], BundleChecksum(table));
  SetU64(&out[32], payload_start + payload_size);
  // Comes after the other fields because it sums the header bytes already written; a field changed
  // later would make the reader reject the bundle.
  SetU64(&out[40], BundleChecksum(std::span(out.data(), kHeaderChecked)));
  out.insert(out.end(), table.begin(), table.end());
  for (const auto& p : entries_) out.insert(out.end(), p.stored.begin(), p.stored.end());
  return out;
}

Status BundleWriter::WriteTo(const std::filesystem::path& file) const {
  return files::WriteFileAtomic(file, Finish());
}

}  // namespace torvo
