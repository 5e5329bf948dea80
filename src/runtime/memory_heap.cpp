// Alone in its file: a test program links its own heap in place of this one.
#include "platform/page_heap.h"
#include "runtime/memory_manager.h"

void* MemoryManager_HeapAlloc(size_t size) { return PageHeap_Alloc(size); }

void* MemoryManager_HeapResize(void* block, size_t oldSize, size_t size) {
  return PageHeap_Resize(block, oldSize, size);
}

void MemoryManager_HeapFree(void* block) { PageHeap_Free(block); }
