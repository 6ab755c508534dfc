// The VM's allocator: realloc semantics for small and large blocks, reuse of freed large blocks
// within the caps, and the occasions that give them back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "torvo/lua/allocator.h"
#include "torvo/lua/lua.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVO_TEST_ASAN 1
#endif
#endif
#ifdef TORVO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace torvo::lua {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

void* New(Allocator& a, std::size_t size) { return Allocator::Allocate(&a, nullptr, LUA_TSTRING, size); }
void Free(Allocator& a, void* block, std::size_t size) { EXPECT_EQ(Allocator::Allocate(&a, block, size, 0), nullptr); }

void Fill(void* block, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
}

bool Holds(const void* block, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != static_cast<unsigned char>(i * 7 + 3)) return false;
  return true;
}

// Kept blocks and the unasked tail of a reused one must stay out of bounds for AddressSanitizer.
void ExpectPoisoned([[maybe_unused]] const void* at) {
#ifdef TORVO_TEST_ASAN
  EXPECT_TRUE(__asan_address_is_poisoned(at));
#endif
}

TEST(LuaAllocatorTest, ResizesKeepTheBytesTheyShare) {
  struct Case {
    std::size_t from, to;
  };
  const std::vector<Case> cases = {
      {100, 200},          {200, 100},          {100, 2 * kMiB},    {2 * kMiB, 3 * kMiB},
      {3 * kMiB, 2 * kMiB}, {2 * kMiB, 100},     {kMiB - 1, kMiB},   {kMiB, kMiB - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Allocator a;
    void* block = New(a, c.from);
    ASSERT_NE(block, nullptr);
    Fill(block, c.from);
    void* resized = Allocator::Allocate(&a, block, c.from, c.to);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(Holds(resized, std::min(c.from, c.to)));
    std::memset(resized, 0, c.to);  // the whole new size is the caller's (ASan checks the bounds)
    Free(a, resized, c.to);
  }
}

TEST(LuaAllocatorTest, AFreedLargeBlockServesTheNextThatFitsIt) {
  struct Case {
    const char* what;
    std::size_t freed, asked;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"the same size", 2 * kMiB, 2 * kMiB, true},
      {"a little smaller", 2 * kMiB + 100, 2 * kMiB, true},
      {"a quarter smaller", 5 * kMiB, 4 * kMiB, true},
      {"larger than kept", 2 * kMiB, 2 * kMiB + 1, false},
      {"far smaller than kept", 8 * kMiB, 2 * kMiB, false},
      {"a small block", 512 * kKiB, 512 * kKiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Allocator a;
    void* freed = New(a, c.freed);
    Free(a, freed, c.freed);
    EXPECT_EQ(a.kept_blocks(), c.freed >= Allocator::kLargeBlock ? 1u : 0u);
    if (a.kept_blocks() == 1) ExpectPoisoned(static_cast<char*>(freed) + c.freed / 2);
    void* got = New(a, c.asked);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got == freed, c.reused);
    if (c.reused) {
      EXPECT_EQ(a.kept_blocks(), 0u);
      EXPECT_EQ(a.kept_bytes(), 0u);
      if (c.freed > c.asked) ExpectPoisoned(static_cast<char*>(got) + c.asked);
    }
    std::memset(got, 1, c.asked);
    Free(a, got, c.asked);
  }
}

TEST(LuaAllocatorTest, KeepsTheNewestBlocksWithinTheCaps) {
  Allocator a;
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(New(a, 2 * kMiB));
  for (void* b : blocks) Free(a, b, 2 * kMiB);
  EXPECT_EQ(a.kept_blocks(), Allocator::kMaxBlocks);
  EXPECT_EQ(a.kept_bytes(), 2 * 2 * kMiB);
  const std::set<void*> reused = {New(a, 2 * kMiB), New(a, 2 * kMiB)};
  EXPECT_EQ(reused, (std::set<void*>{blocks[1], blocks[2]}));
  for (void* b : reused) Free(a, b, 2 * kMiB);

  // The byte cap: a newer block pushes out an older one that would take the total past it, and
  // a block larger than the cap is never kept.
  a.Release();
  const std::size_t big = Allocator::kMaxBytes / 2 + kMiB;
  void* first = New(a, big);
  void* second = New(a, big);
  Free(a, first, big);
  Free(a, second, big);
  EXPECT_EQ(a.kept_blocks(), 1u);
  EXPECT_EQ(New(a, big), second);
  Free(a, second, big);
  void* huge = New(a, Allocator::kMaxBytes + 1);
  Free(a, huge, Allocator::kMaxBytes + 1);
  EXPECT_EQ(a.kept_bytes(), big);
}

TEST(LuaAllocatorTest, IdleTicksAndReleaseGiveTheBlocksBack) {
  Allocator a;
  Free(a, New(a, 2 * kMiB), 2 * kMiB);
  for (int i = 1; i < Allocator::kIdleSteps; ++i) a.Tick();
  EXPECT_EQ(a.kept_blocks(), 1u);
  void* again = New(a, 2 * kMiB);  // a reuse starts the idle count again
  Free(a, again, 2 * kMiB);
  for (int i = 1; i < Allocator::kIdleSteps; ++i) a.Tick();
  EXPECT_EQ(a.kept_blocks(), 1u);
  a.Tick();
  EXPECT_EQ(a.kept_blocks(), 0u);

  Free(a, New(a, 2 * kMiB), 2 * kMiB);
  a.Release();
  EXPECT_EQ(a.kept_bytes(), 0u);
}

// The State keeps a script's large strings' blocks through the script's own collections and
// gives them back on the host's full collection or after idle frames.
TEST(LuaAllocatorTest, StateReleasesKeptBlocksOnFullCollectionAndIdleSteps) {
  State state;
  const auto make_and_drop = [&] {
    state.Run("local s = string.rep('x', 2 << 20) s = nil collectgarbage()", "big");
  };
  make_and_drop();
  EXPECT_GE(state.stats().kept_bytes, 2 * kMiB);
  state.CollectGarbage();
  EXPECT_EQ(state.stats().kept_bytes, 0u);

  make_and_drop();
  for (int i = 1; i < Allocator::kIdleSteps; ++i) state.Step();
  EXPECT_GE(state.stats().kept_bytes, 2 * kMiB);
  state.Step();
  EXPECT_EQ(state.stats().kept_bytes, 0u);
}

}  // namespace
}  // namespace torvo::lua
