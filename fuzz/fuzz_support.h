#pragma once
// Shared pieces of the fuzz targets: quiet logging and views of the fuzzer's input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>
#include <string_view>

#include "torvo/core/log.h"

namespace torvo::fuzz {

/// Error lines are the expected answer to bad input; printing each would drown the fuzzer's own
/// report and slow it down. Call once from LLVMFuzzerInitialize.
inline void QuietLog() { Log::SetConsoleEnabled(false); }

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }

/// A broken invariant: abort, so the fuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace torvo::fuzz
