#pragma once
// The allocator behind every State: the C library's malloc, realloc and free, plus a small cache
// of freed large blocks. A script that makes a string of megabytes again and again (a deciphered
// script bundle, a file read whole) would otherwise have the kernel zero and fault in every page
// of a fresh mapping twice per call (the string and the buffer it is built in), which costs
// several times the work that fills them.
//
// Memory policy:
//   - Blocks under kLargeBlock bytes go to malloc, realloc and free unchanged.
//   - A freed block of at least kLargeBlock bytes is kept for reuse instead of freed, the most
//     recent first: at most kMaxBlocks blocks and kMaxBytes bytes together (an older block makes
//     room for a newer one; a block larger than kMaxBytes is never kept).
//   - A new block of at least kLargeBlock bytes is the smallest kept block that holds it and is
//     at most a quarter larger than asked; otherwise a fresh one from malloc, advised huge pages.
//   - Kept blocks go back to the system on Release(): State calls it after a full collection
//     it is asked for (State::CollectGarbage), from State::Step once no large block has been
//     freed or reused for kIdleSteps steps, and when it closes; and before the allocator asks the
//     C library once more for a block it has refused.
// Under AddressSanitizer a kept block, and the part of a reused block beyond what was asked, are
// poisoned, so a use after free or an overrun in them is still reported.
//
// Thread: the owning State's thread (Lua calls it from there only); not copyable or movable,
// since the VM holds its address.

#include <array>
#include <cstddef>

namespace torvo::lua {

class Allocator {
 public:
  static constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
  static constexpr std::size_t kMaxBlocks = 2;
  static constexpr std::size_t kMaxBytes = std::size_t{80} << 20;
  static constexpr int kIdleSteps = 300;

  Allocator() = default;
  /// Frees the kept blocks; blocks handed out and not yet freed stay the caller's.
  ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  /// A lua_Alloc with `ud` an Allocator*: `block` null allocates `new_size` bytes (`old_size` is
  /// then the kind of object, ignored); `new_size` 0 frees and returns null; otherwise resizes,
  /// keeping the first min(old_size, new_size) bytes. A shrink never fails (it keeps the block
  /// when the C library refuses); a grow returns null and leaves the block as it was on failure.
  static void* Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size);

  /// Frees every kept block.
  void Release();
  /// One housekeeping tick (State::Step): releases the kept blocks after kIdleSteps ticks in which
  /// no large block was freed or reused.
  void Tick();

  /// The blocks kept for reuse and their bytes together, for diagnostics and tests.
  std::size_t kept_blocks() const { return count_; }
  std::size_t kept_bytes() const { return kept_bytes_; }

 private:
  struct Kept {
    void* block;
    std::size_t size;
  };
  void* New(std::size_t size);
  void Free(void* block, std::size_t size);
  /// Removes kept block `index` from the list (still allocated) and gives it.
  Kept Take(std::size_t index);

  std::array<Kept, kMaxBlocks> kept_{};  // oldest first
  std::size_t count_ = 0;
  std::size_t kept_bytes_ = 0;
  int idle_steps_ = 0;
};

}  // namespace torvo::lua
