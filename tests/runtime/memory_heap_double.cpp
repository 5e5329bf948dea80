#include "runtime/memory_heap_double.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/page_heap.h"
#include "runtime/memory_manager.h"

namespace {
std::atomic<HeapAllocFn> g_alloc{nullptr};
}  // namespace

void MemoryHeapDouble_Use(HeapAllocFn alloc) { g_alloc.store(alloc); }

void* MemoryManager_HeapAlloc(size_t size) {
  HeapAllocFn alloc = g_alloc.load(std::memory_order_relaxed);
  return alloc != nullptr ? alloc(size) : PageHeap_Alloc(size);
}

// With a test's heap in use a resize takes a new block from it and moves the bytes, so a failing
// heap fails resizes too.
void* MemoryManager_HeapResize(void* block, size_t oldSize, size_t size) {
  HeapAllocFn alloc = g_alloc.load(std::memory_order_relaxed);
  if (alloc == nullptr) return PageHeap_Resize(block, oldSize, size);
  void* moved = alloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, oldSize < size ? oldSize : size);
  PageHeap_Free(block);
  return moved;
}

// A test's heap hands out malloc's blocks, which the page heap frees as such.
void MemoryManager_HeapFree(void* block) { PageHeap_Free(block); }
