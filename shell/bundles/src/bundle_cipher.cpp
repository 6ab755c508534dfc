#include "bundles/bundle_cipher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "launch/shell_services.h"
#include "torvo/core/huge_pages.h"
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

// The key repeated to at least kPatternBytes, so each run is a plain XOR of whole arrays that the
// compiler vectorises.
std::string Pattern(const std::string& key) {
  std::string pattern;
  const std::size_t copies = std::max<std::size_t>(1, kPatternBytes / key.size());
  pattern.reserve(key.size() * copies);
  for (std::size_t c = 0; c < copies; ++c) pattern += key;
  return pattern;
}

// XORs `n` bytes of `in` into `out` (which must not overlap it) with the pattern from `*phase`;
// the phase carries the key position from one call to the next.
void XorRuns(unsigned char* out, const unsigned char* in, std::size_t n, const std::string& pattern, std::size_t* phase) {
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern.data());
  for (std::size_t o = 0; o < n;) {
    const std::size_t run = std::min(n - o, pattern.size() - *phase);
    XorInto(out + o, in + o, pat + *phase, run);
    o += run;
    *phase += run;
    if (*phase == pattern.size()) *phase = 0;
  }
}

#if defined(__SSE2__)
// An output this large cannot stay in the caches, and an ordinary store reads every line of it
// from memory before writing it: the stream stores write the lines whole instead.
constexpr std::size_t kStreamBytes = 4u << 20;

// XorRuns for a large `out`, with stores that bypass the caches; the whole lines of `out` go
// that way, its ragged ends through XorRuns.
void XorRunsStreamed(unsigned char* out, const unsigned char* in, std::size_t n, const std::string& pattern,
                     std::size_t* phase) {
  constexpr std::size_t kLine = 64;
  const std::size_t head = (kLine - reinterpret_cast<std::uintptr_t>(out) % kLine) % kLine;
  XorRuns(out, in, head, pattern, phase);
  // The pattern followed by its own first line, so a line's key is one unaligned read at any phase.
  std::string wrapped = pattern;
  wrapped.append(pattern, 0, kLine);
  const auto* pat = reinterpret_cast<const unsigned char*>(wrapped.data());
  const std::size_t period = pattern.size();
  std::size_t at = *phase;
  std::size_t i = head;
  for (; i + kLine <= n; i += kLine) {
    for (std::size_t v = 0; v < kLine; v += 16) {
      const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + v));
      const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pat + at + v));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + v), _mm_xor_si128(text, key));
    }
    at += kLine;
    if (at >= period) at -= period;
  }
  _mm_sfence();
  *phase = at;
  XorRuns(out + i, in + i, n - i, pattern, phase);
}
#endif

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
  const std::string pattern = Pattern(key);
  const auto* src = reinterpret_cast<const unsigned char*>(bt.data()) + skip;
  // Written once, through a cache-sized chunk: the result is never zero-filled first.
  std::string out;
  out.reserve(n);
  torvo::AdviseHugePages(out.data(), n);
  std::array<unsigned char, kChunkBytes> chunk;
  std::size_t phase = 0;
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(chunk.size(), n - done);
    XorRuns(chunk.data(), src + done, m, pattern, &phase);
    out.append(reinterpret_cast<const char*>(chunk.data()), m);
    done += m;
  }
  return out;
}

std::size_t BundleCipher::DecipheredSize(std::size_t size, bool isMaJia) {
  const std::size_t skip = isMaJia ? Keys().maJia.size() : 0;
  return skip >= size ? 0 : size - skip;
}

void BundleCipher::DecipherInto(std::string_view bt, bool isMaJia, char* out) {
  const std::size_t n = DecipheredSize(bt.size(), isMaJia);
  if (n == 0) return;
  const auto* src = reinterpret_cast<const unsigned char*>(bt.data()) + (bt.size() - n);
  const std::string& key = Keys().bundle;
  if (key.empty()) {
    std::memcpy(out, src, n);
    return;
  }
  torvo::AdviseHugePages(out, n);
  std::size_t phase = 0;
#if defined(__SSE2__)
  if (n >= kStreamBytes) {
    XorRunsStreamed(reinterpret_cast<unsigned char*>(out), src, n, Pattern(key), &phase);
    return;
  }
#endif
  XorRuns(reinterpret_cast<unsigned char*>(out), src, n, Pattern(key), &phase);
}

void BundleCipher::DecipherInPlace(std::vector<std::uint8_t>& bytes, bool isMaJia) {
  const std::size_t skip = isMaJia ? Keys().maJia.size() : 0;
  if (skip >= bytes.size()) {
    bytes.clear();
    return;
  }
  const std::string& key = Keys().bundle;
  if (!key.empty()) {
    const std::string pattern = Pattern(key);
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
