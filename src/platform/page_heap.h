// The heap under the memory manager's headed blocks: the C library's malloc, except that blocks of
// kPageHeapMinBlock bytes and more live on whole pages mapped here. The C library maps blocks that
// large afresh on every malloc and unmaps them on free, so a structure built again and again faults
// in every page again each time. Freed page blocks are kept (up to kPageHeapKeepBytes) with their
// pages still mapped, and the next large block or growth takes one back; the kernel may reclaim a
// kept block's pages under memory pressure, and such pages read back as zeroes.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kPageHeapMinBlock = size_t{32} << 20;
constexpr size_t kPageHeapKeepBytes = size_t{256} << 20;

// malloc, or a page block from kPageHeapMinBlock on. Null when neither can be had. The bytes of a
// block taken back from the kept ones are not cleared.
void* PageHeap_Alloc(size_t size);
// Grows or shrinks a block of this heap (oldSize bytes) like realloc, keeping its first
// min(oldSize, size) bytes: a page block grows in place within its mapping, else the kernel moves
// its pages without copying them; a malloc block reaching kPageHeapMinBlock moves onto pages. Null
// leaves the block as it was.
void* PageHeap_Resize(void* block, size_t oldSize, size_t size);
// Gives back a block of this heap (null does nothing).
void PageHeap_Free(void* block);

// Bytes of live page blocks (each rounded up to whole pages); the kept ones are not counted.
uint64_t PageHeap_BytesInUse();
// What the kept blocks hold: their count and their mapped bytes.
struct PageHeapKept {
  int32_t blocks = 0;
  uint64_t bytes = 0;
};
PageHeapKept PageHeap_Kept();
// Whether the block is a live page block (a test seam).
bool PageHeap_IsPageBlock(const void* block);
