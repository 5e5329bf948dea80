// The runtime tests' heap, linked in place of the memory manager's (memory_heap_double.cpp): the
// page heap unless a test hands in its own (malloc-compatible), so it can watch the sizes asked for
// or make the heap fail.
#pragma once
#include <cstddef>

using HeapAllocFn = void* (*)(size_t size);
// Null goes back to malloc.
void MemoryHeapDouble_Use(HeapAllocFn alloc);
