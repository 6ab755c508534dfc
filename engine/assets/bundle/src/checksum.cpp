#include <bit>
#include <cstring>

#include "torvo/assets/bundle.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TORVO_CHECKSUM_X86 1
#endif

namespace torvo {
namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= kMul;
  h ^= h >> 29;
  return h;
}

constexpr int kLanes = 8;
constexpr std::size_t kStripe = 8 * kLanes;

// Eight Fletcher-style lanes (a sum of words and a sum of those sums) over 64-bit words: any
// single flipped bit changes a lane's word sum. Lane i takes word i of every 64-byte stripe, so
// the lanes are independent and the vector paths below compute exactly the scalar sums.
struct Lanes {
  std::uint64_t a[kLanes] = {};
  std::uint64_t b[kLanes] = {};
};

void AddStripe(Lanes& l, const std::uint8_t* p) {
  for (int i = 0; i < kLanes; ++i) {
    l.a[i] += Word(p + 8 * i);
    l.b[i] += l.a[i];
  }
}

// The Stripes functions consume whole stripes from the front of [p, p + n) and return how many
// bytes they took.
#ifndef TORVO_CHECKSUM_X86
std::size_t StripesScalar(Lanes& l, const std::uint8_t* p, std::size_t n) {
  std::size_t done = 0;
  for (; n - done >= kStripe; done += kStripe) AddStripe(l, p + done);
  return done;
}
#else
// SSE2 is part of x86-64, so this needs no check; the words are little-endian as loaded.
std::size_t StripesSse2(Lanes& l, const std::uint8_t* p, std::size_t n) {
  __m128i a[4], b[4];
  for (int i = 0; i < 4; ++i) {
    a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.a + 2 * i));
    b[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.b + 2 * i));
  }
  std::size_t done = 0;
  for (; n - done >= kStripe; done += kStripe) {
    for (int i = 0; i < 4; ++i) {
      a[i] = _mm_add_epi64(a[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done + 16 * i)));
      b[i] = _mm_add_epi64(b[i], a[i]);
    }
  }
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l.a + 2 * i), a[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l.b + 2 * i), b[i]);
  }
  return done;
}

__attribute__((target("avx2"))) std::size_t StripesAvx2(Lanes& l, const std::uint8_t* p, std::size_t n) {
  __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a));
  __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a + 4));
  __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.b));
  __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.b + 4));
  std::size_t done = 0;
  for (; n - done >= kStripe; done += kStripe) {
    a0 = _mm256_add_epi64(a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done)));
    a1 = _mm256_add_epi64(a1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done + 32)));
    b0 = _mm256_add_epi64(b0, a0);
    b1 = _mm256_add_epi64(b1, a1);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l.a), a0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l.a + 4), a1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l.b), b0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(l.b + 4), b1);
  return done;
}

using StripesFn = std::size_t (*)(Lanes&, const std::uint8_t*, std::size_t);
StripesFn PickStripes() { return __builtin_cpu_supports("avx2") ? StripesAvx2 : StripesSse2; }
#endif

std::size_t Stripes(Lanes& l, const std::uint8_t* p, std::size_t n) {
#ifdef TORVO_CHECKSUM_X86
  static const StripesFn stripes = PickStripes();
  return stripes(l, p, n);
#else
  return StripesScalar(l, p, n);
#endif
}

std::uint64_t Finish(Lanes& l, const std::uint8_t* p, std::size_t n, std::size_t total) {
  if (n > 0) {
    std::uint8_t tail[kStripe] = {};
    std::memcpy(tail, p, n);
    AddStripe(l, tail);
  }
  std::uint64_t h = Mix(total + kMul);
  for (int i = 0; i < kLanes; ++i) h = Mix(Mix(h ^ l.a[i]) ^ l.b[i]);
  return h;
}

}  // namespace

std::uint64_t BundleChecksum(std::span<const std::uint8_t> bytes) {
  Lanes lanes;
  const std::size_t done = Stripes(lanes, bytes.data(), bytes.size());
  return Finish(lanes, bytes.data() + done, bytes.size() - done, bytes.size());
}

}  // namespace torvo
