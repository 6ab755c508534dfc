#include "bundles/bundle_cipher.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "launch/shell_services.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"

namespace {

struct CipherKeys {
  std::string bundle;
  std::string maJia;
};
CipherKeys& Keys() { return ShellServices::Current().Get<CipherKeys>(); }

constexpr std::size_t kPatternBytes = 2048;
constexpr std::size_t kChunkBytes = 16 * 1024;

void XorInto(unsigned char* __restrict out, const unsigned char* __restrict in, const unsigned char* __restrict key,
             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = in[i] ^ key[i];
}

// A fresh multi-megabyte result is otherwise faulted in one small page at a time, which costs
// several times the deciphering itself. Only advice: where it is refused nothing changes.
void AdviseHugePages(const char* data, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = 2u << 20;
  if (n < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + page - 1) & ~(page - 1);
  const std::uintptr_t end = (at + n) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)n;
#endif
}

}  // namespace

void BundleCipher::LoadKeys(const torvo::PackageSettings& settings) {
  SetKeys(settings.GetString("config", "BundleKey"), settings.GetString("build", "KeyMaJia"));
}

void BundleCipher::SetKeys(std::string bundleKey, std::string keyMaJia) {
  if (bundleKey.size() != 33)
    torvo::Log::Warning("GameUtils: the bundle key has " + std::to_string(bundleKey.size()) + " characters, not 33");
  Keys() = {std::move(bundleKey), std::move(keyMaJia)};
}

const std::string& BundleCipher::BundleKey() { return Keys().bundle; }
const std::string& BundleCipher::KeyMaJia() { return Keys().maJia; }

std::string BundleCipher::ABDecryption(const std::string& bt, bool isMaJia) {
  std::size_t skip = isMaJia ? Keys().maJia.size() : 0;
  if (skip >= bt.size()) return {};
  const std::string& key = Keys().bundle;
  if (key.empty()) return bt.substr(skip);
  const std::size_t n = bt.size() - skip;
  // The key repeated to at least kPatternBytes, so the inner loop is a plain XOR of three arrays
  // that the compiler vectorises; the phase carries the key position from one run to the next.
  std::string pattern;
  const std::size_t copies = std::max<std::size_t>(1, kPatternBytes / key.size());
  pattern.reserve(key.size() * copies);
  for (std::size_t c = 0; c < copies; ++c) pattern += key;
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern.data());
  const auto* src = reinterpret_cast<const unsigned char*>(bt.data()) + skip;
  // Written once, through a cache-sized chunk: the result is never zero-filled first.
  std::string out;
  out.reserve(n);
  AdviseHugePages(out.data(), n);
  std::array<unsigned char, kChunkBytes> chunk;
  std::size_t phase = 0;
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(chunk.size(), n - done);
    for (std::size_t o = 0; o < m;) {
      const std::size_t run = std::min(m - o, pattern.size() - phase);
      XorInto(chunk.data() + o, src + done + o, pat + phase, run);
      o += run;
      phase += run;
      if (phase == pattern.size()) phase = 0;
    }
    out.append(reinterpret_cast<const char*>(chunk.data()), m);
    done += m;
  }
  return out;
}

void BundleCipher::DecipherInPlace(std::vector<std::uint8_t>& bytes, bool isMaJia) {
  const std::size_t skip = isMaJia ? Keys().maJia.size() : 0;
  if (skip >= bytes.size()) {
    bytes.clear();
    return;
  }
  const std::string& key = Keys().bundle;
  if (!key.empty()) {
    // The key repeated to at least kPatternBytes, as in ABDecryption, so each run vectorises.
    std::string pattern;
    const std::size_t copies = std::max<std::size_t>(1, kPatternBytes / key.size());
    pattern.reserve(key.size() * copies);
    for (std::size_t c = 0; c < copies; ++c) pattern += key;
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern.data());
    unsigned char* data = bytes.data() + skip;
    const std::size_t n = bytes.size() - skip;
    for (std::size_t done = 0; done < n;) {
      const std::size_t run = std::min(n - done, pattern.size());
      for (std::size_t i = 0; i < run; ++i) data[done + i] ^= pat[i];
      done += run;
    }
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
}

std::string& BundleCipher::AbKey(std::string& bt) {
  const std::string& k = Keys().maJia;
  if (k.empty()) return bt;
  for (std::size_t i = 0; i < bt.size(); ++i) bt[i] = static_cast<char>(bt[i] ^ k[i % k.size()]);
  return bt;
}
