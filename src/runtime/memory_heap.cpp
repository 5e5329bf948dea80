// Alone in its file: a test program links its own heap in place of this one.
#include <cstdlib>

#include "runtime/memory_manager.h"

void* MemoryManager_HeapAlloc(size_t size) { return std::malloc(size); }

void* MemoryManager_HeapResize(void* block, size_t /*oldSize*/, size_t size) { return std::realloc(block, size); }
