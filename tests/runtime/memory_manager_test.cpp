/*
 * Checks the runtime's allocator from the outside, then the growable text buffer and the event
 * log. Requests go either to pools of fixed-size cells or to heap blocks with a header in front,
 * and the tests follow both through allocation, resizing and release, including across threads.
 * Pools, totals and the heap override are shared by the whole process, so tests compare against
 * counts taken at their own start and put the heap back to null when done. Thread caches hide
 * cells from a pool's counts, so the cache is flushed before those are compared. Cases that end
 * the process run in a child, whose output the parent reads from a file.
 */
#include "runtime/memory_manager.h"
#include "doubles/desktop_boxes_double.h"
#include "runtime/event_log.h"
#include "runtime/memory_heap_double.h"
#include "runtime/text_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console.h"

namespace {

// A file that is missing or cannot be opened reads as an empty string, so a comparison with ""
// passes both for an absent file and for an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixed prefix keeps these files apart from those of other tests in the shared temporary
// directory. The caller removes the file.
std::string TempPath(const char* name) {
  return testing::TempDir() + "memory_manager_test_" + name;
}

// The location passed on is that of this helper, so the blocks it makes all carry the same file
// and line. Without clear the contents are unspecified, and tests that need zeros must ask for
// them.
void* Alloc(size_t size, bool clear = false) { return MemoryManager::Allocate(size, __FILE__, __LINE__, clear); }

// Valid for headed blocks alone: it steps back one header (16 bytes) from the body. For a pool
// cell it would read whatever lies before the cell, so callers first make sure FindPool gave null.
const MemoryBlockHeader* HeaderOf(const void* p) { return static_cast<const MemoryBlockHeader*>(p) - 1; }

// Nothing here sets the manager up, so both conditions must already hold when the first test runs.
// NewHandlerEndsTheProcess later calls this same handler.
TEST(MemoryManagerTest, PoolsAreOnBeforeStaticConstructors) {
  EXPECT_TRUE(MemoryManager::PoolsEnabled());
  EXPECT_NE(std::get_new_handler(), nullptr);
}

// Which pool (cell size) or header serves each request size.
TEST(MemoryManagerTest, RequestSizesRouteToPoolsOrHeadedBlocks) {
  struct Case {
    size_t size;
    size_t cell;  // 0: a headed block
  };
  // Sizes up to 256 round up to the next power of two, with 8 as the smallest cell, so 9 takes a
  // 16-byte cell and 129 a 256-byte one. Above that only exactly 16384 is pooled: 16383 and 16385
  // on either side of it both get headers.
  const Case cases[] = {{1, 8},     {8, 8},     {9, 16},   {16, 16},  {17, 32},       {32, 32},
                        {33, 64},   {64, 64},   {65, 128}, {128, 128}, {129, 256},    {256, 256},
                        {257, 0},   {1000, 0},  {16383, 0}, {16384, 16384}, {16385, 0}};
  EXPECT_EQ(Alloc(0), nullptr);
  // An address that came from no pool must give null rather than the nearest pool.
  int onStack = 0;
  EXPECT_EQ(MemoryManager::FindPool(&onStack), nullptr);
  EXPECT_EQ(MemoryManager::FindPool(nullptr), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto* p = static_cast<unsigned char*>(Alloc(c.size));
    ASSERT_NE(p, nullptr);
    // Writing the whole requested size before looking at the header shows that the body does not
    // overlap it.
    std::memset(p, 0xA5, c.size);
    CBucketBase* pool = MemoryManager::FindPool(p);
    if (c.cell == 0) {
      EXPECT_EQ(pool, nullptr);
      EXPECT_TRUE(MemoryManager::IsOwnBlock(p));
      EXPECT_EQ(HeaderOf(p)->size, c.size);
      EXPECT_EQ(HeaderOf(p)->magic1, kMemoryMagic1);
      EXPECT_EQ(HeaderOf(p)->magic2, kMemoryMagic2);
      EXPECT_EQ(HeaderOf(p)->reserved, 0u);
    } else {
      ASSERT_NE(pool, nullptr);
      EXPECT_EQ(pool->CellSize(), c.cell);
      EXPECT_FALSE(MemoryManager::IsOwnBlock(p));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u) << "cells sit on multiples of their size";
      // The lookup works for any address inside a cell, here its last byte, not just for the
      // address that was handed out.
      EXPECT_EQ(MemoryManager::FindPool(p + c.cell - 1), pool);
    }
    MemoryManager::Release(p);
  }
}

// The header's size field is 32 bits: a request whose size + 16 does not fit (or equals 0xFFFFFFFF)
// gives null without touching the heap.
TEST(MemoryManagerTest, SizesBeyondTheHeaderGiveNull) {
  // Static because a lambda that converts to a plain function pointer cannot capture a local. It
  // keeps its value between runs, hence the explicit reset.
  static size_t asked;
  asked = 0;
  MemoryHeapDouble_Use([](size_t n) -> void* {
    asked = n;
    return std::malloc(64);  // enough for the header; the test never touches the body
  });
  // The largest size that fits: 0xFFFFFFEE + 16 = 0xFFFFFFFE, one below the refused value
  // 0xFFFFFFFF.
  void* p = Alloc(0xFFFFFFEEu);
  // The override is taken out before the assertion, since a failed ASSERT returns at once and
  // would leave this heap in place for later tests.
  MemoryHeapDouble_Use(nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(asked, 0xFFFFFFFEu);
  EXPECT_EQ(HeaderOf(p)->size, 0xFFFFFFEEu);
  MemoryManager::Release(p);

  // Zero now means that the heap was not asked, because a headed request would ask for at least
  // its 16 header bytes.
  asked = 0;
  MemoryHeapDouble_Use([](size_t n) -> void* {
    asked = n;
    return nullptr;
  });
  // The first size is one past the limit, as 0xFFFFFFEF + 16 = 0xFFFFFFFF. The last two catch
  // arithmetic that wraps: 1 << 32 becomes 0 when cut to 32 bits, and SIZE_MAX + 16 wraps round to
  // 15.
  for (size_t size : {size_t{0xFFFFFFEFu}, size_t{0xFFFFFFFFu}, size_t{1} << 32, SIZE_MAX}) {
    EXPECT_EQ(Alloc(size), nullptr) << size;
    EXPECT_EQ(MemoryManager::Reallocate(nullptr, size, __FILE__, __LINE__), nullptr) << size;
  }
  MemoryHeapDouble_Use(nullptr);
  EXPECT_EQ(asked, 0u);
}

// Drains a shared pool's free list (and this thread's cache of it) so that the next take opens a
// fresh block: its cells come highest first, one cell apart, and their unused bytes still hold the
// 0x78 fill. Cells in the thread's cache count as used until it is flushed.
TEST(MemoryManagerTest, FreshPoolBlockHandsOutItsHighestCellFirst) {
  struct Case {
    size_t size;
    int32_t cellsPerBlock;
  };
  // Each row gives the exact number of cells one new block adds to its pool, and the free counts
  // below are computed from it.
  const Case cases[] = {{8, 16383},   {16, 16383},  {32, 8191},     {64, 8191},
                        {128, 4095},  {256, 4095},  {16384, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // One cell is taken just to find its pool. It stays in held, so usedBefore counts it as used.
    std::vector<void*> held{Alloc(c.size)};
    CBucketBase* pool = MemoryManager::FindPool(held[0]);
    ASSERT_NE(pool, nullptr);
    MemoryManager_FlushThreadCache();
    EXPECT_EQ(MemoryManager_ThreadCachedCells(pool), 0);
    const int32_t usedBefore = pool->m_used;
    // Free cells can sit in the pool or in this thread's cache, and a take may move several from
    // one to the other. Only the sum drops by exactly one per allocation, so the drain loop and
    // the check after it use the sum.
    auto available = [&] { return pool->m_free + MemoryManager_ThreadCachedCells(pool); };
    while (available() > 0) held.push_back(Alloc(c.size));
    ASSERT_EQ(pool->m_free, 0);

    auto* first = static_cast<unsigned char*>(Alloc(c.size));
    // The pool was empty, so this take had to open a block: all its cells but the one just taken
    // are available.
    EXPECT_EQ(available(), c.cellsPerBlock - 1);
    auto* second = static_cast<unsigned char*>(Alloc(c.size));
    auto* third = static_cast<unsigned char*>(Alloc(c.size, true));
    EXPECT_EQ(second, first - c.size);
    EXPECT_EQ(third, second - c.size);
    for (unsigned char* cell : {first, second}) {
      // The check starts after the first pointer's worth of bytes, which are not expected to keep
      // the fill. With 8-byte pointers the 8-byte row therefore has nothing to compare.
      for (size_t i = sizeof(void*); i < c.size; ++i) ASSERT_EQ(cell[i], 0x78) << "byte " << i;
    }
    // A cleared cell is zero over its full length, including the leading bytes skipped above and
    // the 0x78 fill.
    for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(third[i], 0) << "cleared byte " << i;

    held.insert(held.end(), {first, second, third});
    for (void* p : held) MemoryManager::Release(p);
    MemoryManager_FlushThreadCache();
    // One less than before, because held[0] was in use when usedBefore was read and has now been
    // released too.
    EXPECT_EQ(pool->m_used, usedBefore - 1);
    // The new block's cells plus those held before it was opened; the 3 takes off first, second
    // and third, which belong to the new block. With 10 free cells at the start, held ends with 1
    // + 10 + 3 = 14 entries and the pool with 16383 + 11 free cells in the 8-byte row.
    EXPECT_EQ(pool->m_free, c.cellsPerBlock + static_cast<int32_t>(held.size()) - 3);
    pool->Verify();  // every free cell lies in one of the pool's blocks, or the process stops
  }
}

// This pool has its own take and give calls, and the general lookups do not know its cells:
// FindPool gives null and IsOwnBlock false. Its cells must therefore go back through
// PropertyCellPool_Give.
TEST(MemoryManagerTest, PropertyCellPoolIsPrivateAndOutsideTheRangeTable) {
  // Growing first makes the next two takes come from a fresh block, which the address order and
  // the fill check below depend on.
  PropertyCellPool_Grow();
  auto* a = static_cast<unsigned char*>(PropertyCellPool_Take());
  auto* b = static_cast<unsigned char*>(PropertyCellPool_Take());
  EXPECT_EQ(b, a - 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(a[i], 0x78);
  EXPECT_EQ(MemoryManager::FindPool(a), nullptr);
  EXPECT_FALSE(MemoryManager::IsOwnBlock(a));

  // A cell outside the pool's blocks is refused and does not reach the free list.
  alignas(16) unsigned char foreign[32] = {};
  PropertyCellPool_Give(foreign);
  PropertyCellPool_Give(a);
  PropertyCellPool_Give(b);
  // The free list is last in, first out: b was given back last and so comes out first.
  EXPECT_EQ(PropertyCellPool_Take(), b);
  EXPECT_EQ(PropertyCellPool_Take(), a);
  PropertyCellPool_Give(a);
  PropertyCellPool_Give(b);
}

// Whether a block stays put depends on its capacity, not on the size first asked for: a cell's
// capacity is its cell size, a headed block's is the size in its header.
TEST(MemoryManagerTest, ReallocateKeepsBlocksThatAreLargeEnough) {
  void* cell = Alloc(20);
  EXPECT_EQ(MemoryManager::Reallocate(cell, 30, __FILE__, __LINE__), cell) << "the 32-byte cell has room";
  EXPECT_EQ(MemoryManager::Reallocate(cell, 32, __FILE__, __LINE__), cell);
  // A size of 0 does not free a block that exists. The caller still owns it and must release it.
  EXPECT_EQ(MemoryManager::Reallocate(cell, 0, __FILE__, __LINE__), cell) << "blocks never shrink";
  MemoryManager::Release(cell);

  void* headed = Alloc(500);
  EXPECT_EQ(MemoryManager::Reallocate(headed, 500, __FILE__, __LINE__), headed);
  EXPECT_EQ(MemoryManager::Reallocate(headed, 10, __FILE__, __LINE__), headed);
  // The header still says 500 after the request for 10, so the block can later go back up to 500
  // without moving.
  EXPECT_EQ(HeaderOf(headed)->size, 500u);
  MemoryManager::Release(headed);
}

// Covers moves from cell to cell, cell to headed block and headed to headed, plus one request
// (1000 to 64) that already fits and must return the same pointer.
TEST(MemoryManagerTest, ReallocateGrowthKeepsOldBytesAndZeroesNewOnes) {
  struct Case {
    size_t from, to;
  };
  const Case cases[] = {{20, 100}, {8, 16384}, {256, 257}, {300, 1000}, {16384, 20000}, {1000, 64},
                        {1 << 20, 40u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    auto* p = static_cast<unsigned char*>(Alloc(c.from));
    CBucketBase* pool = MemoryManager::FindPool(p);
    const size_t oldCapacity = pool != nullptr ? pool->CellSize() : c.from;
    // The whole capacity is dirtied first, so any slack behind the requested bytes holds 0xEE and
    // not zeros that happen to be there.
    std::memset(p, 0xEE, oldCapacity);
    // Neighbouring bytes differ, so a copy shifted by a few bytes would be noticed.
    for (size_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    auto* q = static_cast<unsigned char*>(MemoryManager::Reallocate(p, c.to, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    if (c.to <= oldCapacity) {
      EXPECT_EQ(q, p);
    } else {
      // A cell cannot grow where it is; a headed block may.
      if (pool != nullptr) {
        EXPECT_NE(q, p);
      }
      for (size_t i = 0; i < c.from; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
      // Zeroing is checked from the old capacity, not the old size. For 20 to 100 the cell holds
      // 32 bytes: 0 to 19 must be kept, 20 to 31 are left unchecked, and 32 to 99 must be zero.
      for (size_t i = oldCapacity; i < c.to; ++i) ASSERT_EQ(q[i], 0) << i;
      if (MemoryManager::FindPool(q) == nullptr) {
        EXPECT_EQ(HeaderOf(q)->size, c.to);
      }
    }
    MemoryManager::Release(q);
  }
}

// Growing a headed block (in place or not) moves the totals by the added bytes and drops the
// owner's tag: the grown block is not the block the owner tagged.
TEST(MemoryManagerTest, GrowingAHeadedBlockCountsTheAddedBytesAndDropsItsTag) {
  // The starting sizes are all served with a header, because cells do not count in the totals. The
  // steps run from a single byte to many megabytes.
  const struct {
    size_t from, to;
  } cases[] = {{300, 301}, {1000, 5000}, {20000, 1 << 20}, {1 << 20, 40u << 20}, {40u << 20, 100u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    void* p = Alloc(c.from);
    MemoryManager::SetBlockTag(p, 0x1234);
    // The totals are read after the first allocation, so the difference is the growth alone: 300
    // to 301 must add exactly 1 byte and no block.
    const int64_t bytes = MemoryManager::TotalBytes();
    const int64_t blocks = MemoryManager::TotalBlocks();
    void* q = MemoryManager::Reallocate(p, c.to, __FILE__, __LINE__);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MemoryManager::TotalBytes() - bytes, static_cast<int64_t>(c.to - c.from));
    EXPECT_EQ(MemoryManager::TotalBlocks(), blocks);
    EXPECT_EQ(MemoryManager::BlockTag(q), 0u);
    EXPECT_EQ(MemoryManager::BlockCapacity(q), c.to);
    MemoryManager::Release(q);
  }
}

// With a null block Reallocate acts as an allocation, but one that zeroes the body, unlike
// Allocate without its clear flag. Null with size 0 gives null.
TEST(MemoryManagerTest, ReallocateOfNothingGivesZeroedBlocks) {
  EXPECT_EQ(MemoryManager::Reallocate(nullptr, 0, __FILE__, __LINE__), nullptr);
  // Large blocks come back from kept pages that still hold their old bytes.
  for (size_t size : {size_t{50}, size_t{1000}, size_t{16384}, size_t{40} << 20}) {
    SCOPED_TRACE(size);
    // Dirty a block of this size first so that the fresh one is likely to reuse it.
    void* dirty = Alloc(size);
    std::memset(dirty, 0xCD, size);
    MemoryManager::Release(dirty);
    auto* p = static_cast<unsigned char*>(MemoryManager::Reallocate(nullptr, size, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
    MemoryManager::Release(p);
  }
}

// The size is refused because it does not fit the header, before any heap is involved, so the call
// returns null and the caller keeps the old block and must still release it. A heap that fails
// ends the process instead.
TEST(MemoryManagerTest, ReallocateThatCannotGrowLeavesTheBlockAlone) {
  auto* p = static_cast<char*>(Alloc(300));
  std::strcpy(p, "still here");
  EXPECT_EQ(MemoryManager::Reallocate(p, 0xFFFFFFFFu, __FILE__, __LINE__), nullptr);
  EXPECT_STREQ(p, "still here");
  EXPECT_TRUE(MemoryManager::IsOwnBlock(p));
  MemoryManager::Release(p);
}

TEST(MemoryManagerTest, ReallocateOfAForeignBlockReportsAndReturnsNull) {
  alignas(16) unsigned char buffer[64] = {};
  // Starting 32 bytes in keeps a look at the 16 header bytes before the pointer inside the array,
  // where it finds zeros.
  unsigned char* foreign = buffer + 32;
  std::memset(foreign, 0x5A, 32);
  testing::internal::CaptureStdout();
  void* r = MemoryManager::Reallocate(foreign, 1000, __FILE__, __LINE__);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, nullptr);
  EXPECT_THAT(out, testing::HasSubstr("Why are we reallocing a block that we didn't alloc?!\n"));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(foreign[i], 0x5A);
}

// A cell is valid memory of the manager and yet not an own block by this test: IsOwnBlock answers
// for headed and aligned blocks, FindPool for cells.
TEST(MemoryManagerTest, OwnBlocksAreHeadedOrAligned) {
  EXPECT_FALSE(MemoryManager::IsOwnBlock(nullptr));
  void* headed = Alloc(4000);
  void* cell = Alloc(40);
  EXPECT_TRUE(MemoryManager::IsOwnBlock(headed));
  EXPECT_FALSE(MemoryManager::IsOwnBlock(cell));
  alignas(16) unsigned char plain[64] = {};
  EXPECT_FALSE(MemoryManager::IsOwnBlock(plain + 32));
  MemoryManager::Release(headed);
  MemoryManager::Release(cell);

  // An aligned block: the word before it holds the top bit and the distance back to the address
  // behind a valid header. Release leaves it alone and Reallocate hands it back as it is.
  alignas(16) unsigned char area[256] = {};
  MemoryBlockHeader header{100, kMemoryMagic1, kMemoryMagic2, 0};
  std::memcpy(area, &header, sizeof header);
  // The layout is a header at area + 0, its body at area + 16 and the aligned address at area +
  // 80. The word at area + 76 holds the distance 64, which leads back from 80 to 16, right behind
  // the header.
  unsigned char* aligned = area + 16 + 64;
  const uint32_t word = 0x80000000u | 64u;
  std::memcpy(aligned - 4, &word, sizeof word);
  EXPECT_TRUE(MemoryManager::IsOwnBlock(aligned));
  // Asking for 5000 bytes neither grows the block nor reports an error, so a caller cannot tell
  // from the pointer that it gained no room.
  EXPECT_EQ(MemoryManager::Reallocate(aligned, 5000, __FILE__, __LINE__), aligned);
  MemoryManager::Release(aligned);  // would crash if it reached free()

  // A back-offset of 8192 or more, or one that leads to no header, is not an aligned block.
  for (uint32_t bad : {0x80000000u | 8192u, 0x80000000u | 32u}) {
    // The distance 32 leads to area + 48, where the 16 bytes in front are zeros and not a header.
    std::memcpy(aligned - 4, &bad, sizeof bad);
    EXPECT_FALSE(MemoryManager::IsOwnBlock(aligned)) << std::hex << bad;
  }
}

// The totals count the requested bytes without the headers: 1000 + 70000 adds 71000, and the
// 100-byte cell adds nothing. Releasing null is allowed and changes nothing.
TEST(MemoryManagerTest, TotalsCountHeadedBlocksOnly) {
  MemoryManager::Release(nullptr);
  const int64_t bytes = MemoryManager::TotalBytes();
  const int64_t blocks = MemoryManager::TotalBlocks();
  void* cell = Alloc(100);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
  void* a = Alloc(1000);
  void* b = Alloc(70000);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 71000);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocks + 2);

  testing::internal::CaptureStdout();
  MemoryManager::PrintTotal();
  std::string out = testing::internal::GetCapturedStdout();
  char expected[128];
  // The total is printed as an int and again as at least eight hex digits; 71000 alone would read
  // 71000(0x00011558).
  std::snprintf(expected, sizeof expected, "Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes + 71000),
                static_cast<unsigned long>(bytes + 71000));
  EXPECT_EQ(out, expected);

  MemoryManager::Release(b);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 1000);
  MemoryManager::Release(a);
  MemoryManager::Release(cell);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocks);
}

TEST(MemoryManagerTest, ShorthandsAllocateReallocateAndRelease) {
  // Ten bytes hold the nine letters and the terminator exactly. Growing to 600 leaves the cell for
  // a headed block, so the text must be copied and the last byte zeroed.
  auto* p = static_cast<char*>(Memory_Alloc(10));
  std::strcpy(p, "abcdefghi");
  p = static_cast<char*>(Memory_Realloc(p, 600));
  EXPECT_STREQ(p, "abcdefghi");
  EXPECT_EQ(p[599], 0);
  Memory_PushTag("string copy");
  Memory_PopTag();
  Memory_Free(p);
  Memory_Free2(Memory_Alloc(24));
  MemoryManager::NextFrame();
  MemoryManager::MarkMainLoop();
}

// Several threads allocating, growing and releasing at once; every block keeps its owner's bytes.
TEST(MemoryManagerTest, ConcurrentAllocateReallocateRelease) {
  const int64_t blocks = MemoryManager::TotalBlocks();
  const int64_t bytes = MemoryManager::TotalBytes();
  auto work = [](unsigned seed, bool* ok) {
    std::mt19937 rng(seed);
    const size_t sizes[] = {1, 8, 12, 24, 48, 100, 200, 256, 300, 1000, 16384};
    struct Live {
      unsigned char* p;
      size_t size;
    };
    std::vector<Live> live;
    // The seeds 101 to 104 give each thread its own mark, so memory handed to two threads at once
    // shows up as a wrong byte.
    const auto mark = static_cast<unsigned char>(seed);
    auto intact = [&](const Live& l) {
      for (size_t i = 0; i < l.size; ++i)
        if (l.p[i] != mark) return false;
      return true;
    };
    for (int op = 0; op < 20000 && *ok; ++op) {
      unsigned choice = rng() % 4;
      // Half of the draws allocate while fewer than 64 blocks are live. At the limit those draws
      // fall through to the release branch, which keeps the set bounded.
      if (live.size() < 64 && (choice < 2 || live.empty())) {
        size_t size = sizes[rng() % std::size(sizes)];
        auto* p = static_cast<unsigned char*>(Alloc(size));
        std::memset(p, mark, size);
        live.push_back({p, size});
      } else if (choice == 2 && !live.empty()) {
        Live& l = live[rng() % live.size()];
        // The size grows by 0 to 399 bytes and never shrinks, so all l.size old bytes must still
        // be there after the call.
        size_t size = l.size + rng() % 400;
        auto* q = static_cast<unsigned char*>(MemoryManager::Reallocate(l.p, size, __FILE__, __LINE__));
        // The old block stays valid when a resize gives null, so l.p is left as it is and the
        // final loop releases it.
        if (q == nullptr) {
          *ok = false;
          break;
        }
        l.p = q;
        // Must run before the refill and before l.size changes, because it checks the old bytes at
        // their new place.
        if (!intact(l)) *ok = false;
        std::memset(q, mark, size);
        l.size = size;
      } else if (!live.empty()) {
        size_t i = rng() % live.size();
        if (!intact(live[i])) *ok = false;
        MemoryManager::Release(live[i].p);
        // The last entry fills the gap, which avoids shifting the rest; the order of live blocks
        // does not matter.
        live[i] = live.back();
        live.pop_back();
      }
    }
    for (const Live& l : live) {
      if (!intact(l)) *ok = false;
      MemoryManager::Release(l.p);
    }
  };
  // One flag per thread, read after the joins, so the flags need no lock.
  bool ok[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, 101 + t, &ok[t]);
  for (std::thread& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocks);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
}

// Cells taken on one thread and given back on another, while other threads do the same, end up back
// in their pools once the threads have ended: a thread's cached cells go back when it exits, and
// releases made after that (from later thread-local destructors) go straight to the pools.
TEST(MemoryManagerTest, CellsCrossThreadsAndReturnToTheirPoolsAtThreadExit) {
  // Each size is served by a pool; 1 and 8 share the 8-byte one, so it appears twice in pools,
  // which does no harm to the comparison.
  const size_t sizes[] = {1, 8, 16, 30, 64, 100, 256, 16384};
  std::vector<CBucketBase*> pools;
  for (size_t size : sizes) {
    void* p = Alloc(size);
    pools.push_back(MemoryManager::FindPool(p));
    ASSERT_NE(pools.back(), nullptr) << size;
    MemoryManager::Release(p);
  }
  // Without this flush the cells just released would still count as used, and usedBefore would be
  // too high.
  MemoryManager_FlushThreadCache();
  std::vector<int32_t> usedBefore;
  for (CBucketBase* pool : pools) usedBefore.push_back(pool->m_used);

  struct Cell {
    unsigned char* p;
    size_t size;
    unsigned char mark;
  };
  std::mutex queueLock;
  std::condition_variable queueReady;
  std::deque<Cell> queue;
  // Guarded by queueLock, like the queue. Together they tell a consumer whether an empty queue is
  // final or may still fill.
  int producersLeft = 2;
  bool ok[4] = {true, true, true, true};

  auto produce = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 20000; ++i) {
      const size_t size = sizes[rng() % std::size(sizes)];
      const auto mark = static_cast<unsigned char>(rng());
      auto* p = static_cast<unsigned char*>(Alloc(size));
      std::memset(p, mark, size);
      // Some cells die on the producing thread, so both sides keep a mixed cache.
      if (rng() % 4 == 0) {
        MemoryManager::Release(p);
        continue;
      }
      std::lock_guard<std::mutex> lock(queueLock);
      queue.push_back({p, size, mark});
      queueReady.notify_one();
    }
    // The count changes under the lock and everyone is woken, since a consumer waiting on an empty
    // queue must see that the last producer has ended or it would wait forever.
    std::lock_guard<std::mutex> lock(queueLock);
    --producersLeft;
    queueReady.notify_all();
  };
  auto consume = [&](bool* good) {
    for (;;) {
      Cell cell;
      {
        std::unique_lock<std::mutex> lock(queueLock);
        queueReady.wait(lock, [&] { return !queue.empty() || producersLeft == 0; });
        // The wait ends with an empty queue only when no producer is left, so consumers drain
        // every queued cell before they stop.
        if (queue.empty()) return;
        cell = queue.front();
        queue.pop_front();
      }
      // The bytes are checked outside the lock: once popped, the cell belongs to this thread
      // alone.
      for (size_t i = 0; i < cell.size; ++i)
        if (cell.p[i] != cell.mark) *good = false;
      MemoryManager::Release(cell.p);
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(produce, 7);
  threads.emplace_back(produce, 8);
  threads.emplace_back(consume, &ok[0]);
  threads.emplace_back(consume, &ok[1]);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);

  // A thread-local whose destructor runs after the thread's cache has been given back: it was made
  // before the thread first used the manager, so it is destroyed after the cache.
  struct LateReleaser {
    std::vector<void*> cells;
    ~LateReleaser() {
      for (void* p : cells) MemoryManager::Release(p);
      // Allocating must work this late as well, not just releasing.
      for (size_t size : {size_t{16}, size_t{200}}) MemoryManager::Release(Alloc(size));
    }
  };
  std::thread([&] {
    static thread_local LateReleaser late;
    late.cells.reserve(200);
    // Going round the eight sizes gives 25 cells of each, all still held when the thread ends.
    for (int i = 0; i < 200; ++i) late.cells.push_back(Alloc(sizes[i % std::size(sizes)]));
    // These cells are released while the thread is running, so its cache has something to give
    // back at exit.
    for (int i = 0; i < 10; ++i) MemoryManager::Release(Alloc(48));
  }).join();

  MemoryManager_FlushThreadCache();
  for (size_t i = 0; i < pools.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    // Equal counts mean that no cell was lost or left in a finished thread's cache, whichever
    // thread released it.
    EXPECT_EQ(pools[i]->m_used, usedBefore[i]);
    pools[i]->Verify();
  }
}

TEST(TextBufferTest, ReserveGrowsByHalfAgainOrToFitTheRequest) {
  struct Case {
    int32_t capacity, length, n, expected;
  };
  // The new capacity is one and a half times the old one if that holds length + n, otherwise one
  // and a half times that sum, rounded down. From 15 with 10 + 10 it is 22; from 4 with 3 + 10, 6
  // is too small and 13 gives 19. In the 100, 99, 1 row the sum equals the capacity and the buffer
  // grows all the same.
  const Case cases[] = {{0, 0, 10, 15}, {15, 10, 10, 22}, {4, 3, 10, 19}, {100, 99, 1, 150}, {16, 16, 100, 174}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.length << " + " << c.n);
    TextBuffer b;
    if (c.capacity > 0) {
      b.m_text = static_cast<char*>(std::malloc(static_cast<size_t>(c.capacity)));
      std::memset(b.m_text, 'q', static_cast<size_t>(c.capacity));
      b.m_capacity = c.capacity;
      b.m_length = c.length;
    }
    TextBuffer_Reserve(&b, c.n);
    EXPECT_EQ(b.m_capacity, c.expected);
    EXPECT_EQ(b.m_length, c.length);
    // The check covers the whole old capacity, not just the first m_length bytes.
    for (int32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(b.m_text[i], 'q') << "old bytes are kept";
    TextBuffer_Free(&b);
    EXPECT_EQ(b.m_text, nullptr);
    EXPECT_EQ(b.m_capacity, 0);
    EXPECT_EQ(b.m_length, 0);
  }
}

// Appending null leaves an empty buffer without any text. AppendF returns the total length and not
// the number of characters added: "abc" plus the six of "[42:x]" gives 9, and an empty format
// result gives the unchanged 12.
TEST(TextBufferTest, AppendAndAppendFBuildOneTerminatedText) {
  TextBuffer b;
  TextBuffer_Append(&b, nullptr);
  EXPECT_EQ(b.m_text, nullptr);
  TextBuffer_Append(&b, "abc");
  EXPECT_EQ(TextBuffer_AppendF(&b, "[%d:%s]", 42, "x"), 9);
  TextBuffer_Append(&b, "");
  TextBuffer_Append(&b, "def");
  EXPECT_STREQ(b.m_text, "abc[42:x]def");
  EXPECT_EQ(b.m_length, 12);
  EXPECT_EQ(TextBuffer_AppendF(&b, "%s", ""), 12);
  TextBuffer_Free(&b);
}

// Every length around the growth boundaries: the formatted text must arrive whole, never cut by one.
TEST(TextBufferTest, AppendFOfLongTextsKeepsEveryCharacter) {
  for (size_t prefix : {size_t{0}, size_t{5}, size_t{17}}) {
    for (size_t n = 0; n < 300; ++n) {
      SCOPED_TRACE(testing::Message() << prefix << " + " << n);
      TextBuffer b;
      std::string expected(prefix, 'p');
      TextBuffer_Append(&b, expected.c_str());
      std::string piece(n, 'x');
      // A distinct last character makes a text that lost its end easy to tell from a complete one.
      if (n > 0) piece.back() = 'Z';
      expected += piece;
      ASSERT_EQ(TextBuffer_AppendF(&b, "%s", piece.c_str()), static_cast<int32_t>(expected.size()));
      ASSERT_EQ(std::string(b.m_text), expected);
      // Strictly less, because the terminator needs a byte beyond m_length.
      ASSERT_LT(b.m_length, b.m_capacity);
      TextBuffer_Free(&b);
    }
  }
  TextBuffer b;
  std::string big(200000, 'w');
  // Each round adds 200000 letters and one digit, so the digits sit at 200000, 400001 and 600002,
  // and a lost or doubled character would move them.
  for (int i = 0; i < 3; ++i) TextBuffer_AppendF(&b, "%s%d", big.c_str(), i);
  EXPECT_EQ(b.m_length, 3 * 200001);
  EXPECT_EQ(std::strlen(b.m_text), 3u * 200001u);
  EXPECT_EQ(b.m_text[200000], '0');
  EXPECT_EQ(b.m_text[3 * 200001 - 1], '2');
  TextBuffer_Free(&b);
}

// Builds the expected bytes of one record: the four letters, the text length as four bytes with
// the lowest first, then the text without a terminator. A length of 511 is written as FF 01 00 00.
std::string EventRecord(const std::string& text) {
  std::string r = "EVNT";
  auto n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) r += static_cast<char>((n >> (8 * i)) & 0xFF);
  return r + text;
}

// Writes before opening and after closing are dropped, and opening and closing alone adds no
// bytes.
TEST(EventLogTest, ClosedLogWritesNothing) {
  const std::string path = TempPath("closed.evt");
  std::remove(path.c_str());
  EventLog_Write("SwitchRoom to %s", "room0");
  EventLog_Open(path.c_str(), 0);
  EventLog_Close();
  EventLog_Write("SwitchRoom to %s", "room1");
  EXPECT_EQ(ReadFile(path), "");
  std::remove(path.c_str());
}

TEST(EventLogTest, OpenLogAppendsRecordsBufferedOrAtOnce) {
  const std::string longText(700, 'L');
  // The first record takes 4 + 4 + 22 = 30 bytes and the second 519. So 8 holds neither, 64 holds
  // just the first and 4096 all of them, yet the file must come out the same.
  for (int32_t capacity : {0, 8, 64, 4096}) {
    SCOPED_TRACE(capacity);
    const std::string path = TempPath("open.evt");
    std::remove(path.c_str());
    EventLog_Open(path.c_str(), capacity);
    EventLog_Write("SwitchRoom to %s", "rm_title");
    if (capacity == 0) {
      // Checked for capacity 0 alone, where a record must be in the file before the log is closed.
      EXPECT_EQ(ReadFile(path), EventRecord("SwitchRoom to rm_title"));
    }
    EventLog_Write("%s", longText.c_str());
    EventLog_Write("%s", "");
    EventLog_Close();
    // The 700-character text is cut to 511, and an empty text still makes a record of 8 bytes.
    EXPECT_EQ(ReadFile(path), EventRecord("SwitchRoom to rm_title") + EventRecord(std::string(511, 'L')) +
                                  EventRecord(""));
    std::remove(path.c_str());
  }
}

// The out-of-memory handler: message box unless headless, the size on standard output, exit -1.
class OutOfMemoryDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    // Naming the file after the test lets parent and child arrive at the same path and keeps the
    // tests from sharing one.
    path_ = TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  // In the child: standard output goes to the file the parent reads afterwards.
  void RedirectStdout() const { ASSERT_NE(std::freopen(path_.c_str(), "w", stdout), nullptr); }
  // Writes to standard error because that is the stream EXPECT_EXIT matches in the child; standard
  // output is redirected to the file.
  static int32_t Box(const char* text, const char* caption) {
    std::fprintf(stderr, "box:%s:%s\n", caption, text);
    return 1;
  }
  std::string path_;
};

// An exit status of -1 reaches the parent as 255, its low eight bits. The recorder and the
// headless setting are changed in the child, so later tests do not see them.
TEST_F(OutOfMemoryDeathTest, HandlerShowsTheBoxPrintsTheSizeAndExits) {
  EXPECT_EXIT(
      {
        RedirectStdout();
        DesktopBoxes_RecordMessageBoxes(Box);
        g_ConsoleSettings.headless = false;
        MemoryManager_OutOfMemory(123);
      },
      testing::ExitedWithCode(255), "box:Fatal Memory Error:Out of Memory!");
  EXPECT_EQ(ReadFile(path_), "Out of Memory allocating 123 bytes\n");
}

TEST_F(OutOfMemoryDeathTest, HeadlessShowsNoBox) {
  EXPECT_EXIT(
      {
        RedirectStdout();
        DesktopBoxes_RecordMessageBoxes(Box);
        g_ConsoleSettings.headless = true;
        MemoryManager_OutOfMemory(7);
      },
      testing::ExitedWithCode(255), testing::Not(testing::HasSubstr("box:")));
  EXPECT_EQ(ReadFile(path_), "Out of Memory allocating 7 bytes\n");
}

// 300 bytes is above the largest small cell, so the request goes to the heap and meets the
// failure. The size reported is the one asked for, without the 16 header bytes.
TEST_F(OutOfMemoryDeathTest, FailingHeapEndsTheProcess) {
  EXPECT_EXIT(
      {
        RedirectStdout();
        MemoryHeapDouble_Use([](size_t) -> void* { return nullptr; });
        MemoryManager::Allocate(300, __FILE__, __LINE__, false);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(ReadFile(path_), "Out of Memory allocating 300 bytes\n");
}

// The block must exist before the heap is replaced, otherwise the first call would end the
// process. The message gives the full new size of 5000, not the 4600 bytes added.
TEST_F(OutOfMemoryDeathTest, FailingHeapEndsTheProcessWhenABlockGrows) {
  EXPECT_EXIT(
      {
        RedirectStdout();
        void* p = MemoryManager::Allocate(400, __FILE__, __LINE__, false);
        MemoryHeapDouble_Use([](size_t) -> void* { return nullptr; });
        MemoryManager::Reallocate(p, 5000, __FILE__, __LINE__);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(ReadFile(path_), "Out of Memory allocating 5000 bytes\n");
}

// A new handler takes no arguments and cannot know the size that failed, so the message says 0
// bytes.
TEST_F(OutOfMemoryDeathTest, NewHandlerEndsTheProcess) {
  EXPECT_EXIT(
      {
        RedirectStdout();
        std::get_new_handler()();
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(ReadFile(path_), "Out of Memory allocating 0 bytes\n");
}

}  // namespace
