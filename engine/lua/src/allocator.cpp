/*
 * Serves Lua's memory requests from the C library, but holds on to large freed blocks so that
 * later large requests can reuse them. Allocate is the entry point Lua calls: it sends new blocks
 * to New, frees to Free and resizes to realloc. Kept blocks stand oldest first in kept_, with
 * count_ and kept_bytes_ in step. They go back to the C library to make room, when an allocation
 * fails, or after enough Tick calls with no large block kept or reused in between.
 */
#include "torvo/lua/allocator.h"

#include <cstdlib>

#include "torvo/core/huge_pages.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>  // the poisoning macros are no-ops without AddressSanitizer
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace torvo::lua {
namespace {

// The kept blocks are the first memory to give up when the C library has none left.
template <class Get>
void* OrAfterRelease(Allocator& self, Get get) {
  void* block = get();
  if (block == nullptr && self.kept_blocks() > 0) {
    self.Release();
    block = get();
  }
  return block;
}

}  // namespace

Allocator::~Allocator() { Release(); }

void* Allocator::Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
  auto& self = *static_cast<Allocator*>(ud);
  // Without a block, Lua passes a type tag in old_size, so it must not be read as a size here.
  if (block == nullptr) return new_size == 0 ? nullptr : self.New(new_size);
  if (new_size == 0) {
    self.Free(block, old_size);
    return nullptr;
  }
  if (new_size <= old_size) {
    // Lua counts on a shrink to succeed; after a failed realloc the old block is still valid and
    // large enough.
    void* shrunk = std::realloc(block, new_size);
    return shrunk ? shrunk : block;
  }
  void* resized = OrAfterRelease(self, [&] { return std::realloc(block, new_size); });
  if (resized) AdviseHugePages(resized, new_size);
  return resized;
}

void* Allocator::New(std::size_t size) {
  const auto fresh = [&] { return OrAfterRelease(*this, [&] { return std::malloc(size); }); };
  if (size < kLargeBlock) return fresh();
  std::size_t best = count_;
  for (std::size_t i = 0; i < count_; ++i) {
    const std::size_t kept = kept_[i].size;
    // The smallest block that fits wins, with at most a quarter of the request to spare: 8 MiB
    // accepts a kept 10 MiB but not 11 MiB.
    if (kept >= size && kept - size <= size / 4 && (best == count_ || kept < kept_[best].size)) best = i;
  }
  if (best == count_) {
    void* block = fresh();
    AdviseHugePages(block, size);
    return block;
  }
  const Kept taken = Take(best);
  idle_steps_ = 0;
  // The tail stays poisoned: Lua owns `size` bytes of it, and it is kept again as that many.
  ASAN_UNPOISON_MEMORY_REGION(taken.block, size);
  return taken.block;
}

void Allocator::Free(void* block, std::size_t size) {
  // A block above kMaxBytes would not fit even into an emptied list, so it skips the list.
  if (size < kLargeBlock || size > kMaxBytes) {
    std::free(block);
    return;
  }
  idle_steps_ = 0;
  // The oldest blocks make room.
  while (count_ > 0 && (count_ == kMaxBlocks || kept_bytes_ + size > kMaxBytes)) std::free(Take(0).block);
  ASAN_POISON_MEMORY_REGION(block, size);
  kept_[count_++] = {block, size};
  kept_bytes_ += size;
}

Allocator::Kept Allocator::Take(std::size_t index) {
  const Kept taken = kept_[index];
  for (std::size_t i = index + 1; i < count_; ++i) kept_[i - 1] = kept_[i];
  --count_;
  kept_bytes_ -= taken.size;
  return taken;
}

void Allocator::Release() {
  for (std::size_t i = 0; i < count_; ++i) std::free(kept_[i].block);
  count_ = 0;
  kept_bytes_ = 0;
  idle_steps_ = 0;
}

void Allocator::Tick() {
  if (count_ == 0) return;
  if (++idle_steps_ >= kIdleSteps) Release();
}

}  // namespace torvo::lua
