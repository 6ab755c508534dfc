#pragma once
// One allocation for the assets of one load of all assets. A bundle of many small texts would
// otherwise pay a heap allocation and a free for each asset, more than the rest of its load.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "torvo/assets/bundle.h"

namespace torvo {

// Objects are bump-allocated from chunks sized for the expected count; freeing one only drops a
// count, and the chunks go when the last object made from them is freed and the load that made
// them has ended. So a block holds at most the size of one asset per entry for as long as any
// of them lives, which each text asset's hold on the whole bundle storage outweighs anyway.
// Allocation from one thread (the load); objects may be freed on any thread.
class AssetBundle::AssetBlock {
 public:
  // The load's own reference: ends the load's hold when it goes.
  class Handle {
   public:
    explicit Handle(std::size_t expected) : block_(std::make_unique<AssetBlock>(expected).release()) {}
    ~Handle() { block_->Release(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    AssetBlock* get() const { return block_; }

   private:
    AssetBlock* block_;
  };

  template <class T>
  struct Allocator {
    using value_type = T;
    explicit Allocator(AssetBlock* b) : block(b) {}
    template <class U>
    Allocator(const Allocator<U>& other) : block(other.block) {}  // NOLINT: rebinding is implicit
    T* allocate(std::size_t n) { return static_cast<T*>(block->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) { block->Release(); }
    template <class U>
    bool operator==(const Allocator<U>& other) const { return block == other.block; }
    AssetBlock* block;
  };

  explicit AssetBlock(std::size_t expected) : expected_(expected == 0 ? 1 : expected) {}

 private:
  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (chunks_.empty() || at + size > capacity_) {
      // Sized for the rest of the load, but below the size the heap would map fresh (and the
      // kernel zero) on every load.
      capacity_ = std::max(size + align, std::min(size * expected_ + align, kChunkBytes));
      chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(capacity_));
      const auto base = reinterpret_cast<std::uintptr_t>(chunks_.back().get());
      at = ((base + align - 1) & ~(align - 1)) - base;
    }
    used_ = at + size;
    count_.fetch_add(1, std::memory_order_relaxed);
    return chunks_.back().get() + at;
  }

  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) std::unique_ptr<AssetBlock> last(this);
  }

  static constexpr std::size_t kChunkBytes = 64 * 1024;
  std::size_t expected_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::atomic<std::size_t> count_{1};  // the load's own, plus one per live allocation
};

}  // namespace torvo
