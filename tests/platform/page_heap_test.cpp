#include "platform/page_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system_info.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Marks one byte per page and the last byte, so a check covers every page without reading them all.
void Mark(unsigned char* p, size_t size, unsigned seed) {
  for (size_t i = 0; i < size; i += 4096) p[i] = static_cast<unsigned char>(i / 4096 * 31 + seed);
  p[size - 1] = static_cast<unsigned char>(seed ^ 0x5A);
}

void ExpectMarks(const unsigned char* p, size_t size, unsigned seed) {
  for (size_t i = 0; i < size - 1; i += 4096) {
    ASSERT_EQ(p[i], static_cast<unsigned char>(i / 4096 * 31 + seed)) << "byte " << i;
  }
  ASSERT_EQ(p[size - 1], static_cast<unsigned char>(seed ^ 0x5A));
}

// Each growth keeps the old bytes, whether the block stays plain, moves onto pages, grows inside its
// mapping or has its mapping moved by the kernel.
TEST(PageHeapTest, ResizeKeepsTheBytesAcrossEveryKindOfGrowth) {
  const struct {
    size_t from, to;
    bool pagesAfter;
  } cases[] = {
      {1000, 64 * 1024, false},
      {1 * kMiB, kPageHeapMinBlock - 1, false},
      {1 * kMiB, kPageHeapMinBlock, true},
      {20 * kMiB, 40 * kMiB, true},
      {kPageHeapMinBlock + 1, kPageHeapMinBlock + 4096, true},
      {40 * kMiB, 41 * kMiB, true},
      {40 * kMiB, 130 * kMiB, true},
      {40 * kMiB, 1000, true},  // a page block never moves back to malloc
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    auto* p = static_cast<unsigned char*>(PageHeap_Alloc(c.from));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PageHeap_IsPageBlock(p), c.from >= kPageHeapMinBlock);
    Mark(p, c.from, 7);
    auto* q = static_cast<unsigned char*>(PageHeap_Resize(p, c.from, c.to));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(PageHeap_IsPageBlock(q), c.pagesAfter);
    if (c.to >= c.from) {
      ExpectMarks(q, c.from, 7);
      q[c.to - 1] = 1;  // the whole new size is writable
    } else {
      EXPECT_EQ(q, p);
      EXPECT_EQ(q[0], 7);
    }
    PageHeap_Free(q);
  }
}

// A freed page block keeps its mapping, and the next large block of a size it fits takes it back.
TEST(PageHeapTest, FreedBlocksAreKeptAndTakenBack) {
  void* first = PageHeap_Alloc(40 * kMiB);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xAB, 40 * kMiB);
  const PageHeapKept before = PageHeap_Kept();
  PageHeap_Free(first);
  EXPECT_FALSE(PageHeap_IsPageBlock(first));
  // The mapping may be a larger one kept earlier that this block took.
  const PageHeapKept kept = PageHeap_Kept();
  EXPECT_GE(kept.bytes, before.bytes + 40 * kMiB);
  EXPECT_EQ(kept.blocks, before.blocks + 1);

  void* again = PageHeap_Alloc(39 * kMiB);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PageHeap_IsPageBlock(again));
  EXPECT_EQ(PageHeap_Kept().bytes, before.bytes) << "the same mapping, not a fresh one";
  std::memset(again, 0x11, 39 * kMiB);
  PageHeap_Free(again);

  // A malloc block moving onto pages takes a kept mapping too.
  void* plain = PageHeap_Alloc(kMiB);
  const PageHeapKept beforeMove = PageHeap_Kept();
  void* moved = PageHeap_Resize(plain, kMiB, 35 * kMiB);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(PageHeap_IsPageBlock(moved));
  EXPECT_EQ(PageHeap_Kept().blocks, beforeMove.blocks - 1);
  PageHeap_Free(moved);
}

TEST(PageHeapTest, KeptBlocksStayWithinTheirLimits) {
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(PageHeap_Alloc(60 * kMiB));
  for (void* b : blocks) {
    ASSERT_NE(b, nullptr);
    PageHeap_Free(b);
    const PageHeapKept kept = PageHeap_Kept();
    EXPECT_LE(kept.blocks, 4);
    EXPECT_LE(kept.bytes, kPageHeapKeepBytes);
  }
  EXPECT_GE(PageHeap_Kept().bytes, 4 * 60 * kMiB) << "the largest ones stay";

  // A block larger than the whole allowance goes straight back to the system.
  const PageHeapKept before = PageHeap_Kept();
  void* huge = PageHeap_Alloc(kPageHeapKeepBytes + kMiB);
  ASSERT_NE(huge, nullptr);
  PageHeap_Free(huge);
  EXPECT_LE(PageHeap_Kept().bytes, before.bytes);
}

// Live page blocks count as heap in use, each rounded up to whole pages; kept ones do not.
TEST(PageHeapTest, BytesInUseCountLivePageBlocks) {
  const uint64_t before = PageHeap_BytesInUse();
  const uint64_t heapBefore = Platform_HeapBytesInUse();
  void* p = PageHeap_Alloc(kPageHeapMinBlock + 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageHeap_BytesInUse() - before, kPageHeapMinBlock + 4096);
  EXPECT_GE(Platform_HeapBytesInUse(), heapBefore + kPageHeapMinBlock);
  p = PageHeap_Resize(p, kPageHeapMinBlock + 1, kPageHeapMinBlock + 5000);
  EXPECT_EQ(PageHeap_BytesInUse() - before, kPageHeapMinBlock + 8192);
  PageHeap_Free(p);
  EXPECT_EQ(PageHeap_BytesInUse(), before);
}

// Past the table of live page blocks, large blocks come from malloc and still resize and free.
TEST(PageHeapTest, ManyLiveLargeBlocksFallBackToMalloc) {
  std::vector<unsigned char*> blocks;
  int onPages = 0;
  for (int i = 0; i < 70; ++i) {
    auto* b = static_cast<unsigned char*>(PageHeap_Alloc(kPageHeapMinBlock));
    ASSERT_NE(b, nullptr) << i;
    b[0] = static_cast<unsigned char>(i);
    onPages += PageHeap_IsPageBlock(b) ? 1 : 0;
    blocks.push_back(b);
  }
  EXPECT_LT(onPages, 70);
  EXPECT_GT(onPages, 0);
  for (auto*& b : blocks) {
    const unsigned char mark = b[0];
    b = static_cast<unsigned char*>(PageHeap_Resize(b, kPageHeapMinBlock, kPageHeapMinBlock + kMiB));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0], mark);
  }
  for (unsigned char* b : blocks) PageHeap_Free(b);
}

}  // namespace

namespace {

void** g_heldAtExit = nullptr;

// A block reachable only through a live page block is not a leak: under the sanitizers the leak
// check at exit must look inside page blocks too.
TEST(PageHeapTest, BlocksHeldByALivePageBlockAreReachable) {
  g_heldAtExit = static_cast<void**>(PageHeap_Alloc(40 * kMiB));
  ASSERT_NE(g_heldAtExit, nullptr);
  g_heldAtExit[12345] = std::malloc(100);
  void** grown = static_cast<void**>(PageHeap_Resize(g_heldAtExit, 40 * kMiB, 140 * kMiB));
  ASSERT_NE(grown, nullptr);
  g_heldAtExit = grown;
  g_heldAtExit[(140 * kMiB) / sizeof(void*) - 1] = std::malloc(100);
}

}  // namespace
