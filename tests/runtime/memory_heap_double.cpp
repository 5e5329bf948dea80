#include "runtime/memory_heap_double.h"

#include <atomic>
#include <cstdlib>

#include "runtime/memory_manager.h"

namespace {
std::atomic<HeapAllocFn> g_alloc{nullptr};
}  // namespace

void MemoryHeapDouble_Use(HeapAllocFn alloc) { g_alloc.store(alloc); }

void* MemoryManager_HeapAlloc(size_t size) {
  HeapAllocFn alloc = g_alloc.load(std::memory_order_relaxed);
  return alloc != nullptr ? alloc(size) : std::malloc(size);
}
