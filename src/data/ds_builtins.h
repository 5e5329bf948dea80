// Registration of the data structure builtins.
#pragma once
#include <cstdint>

// Registers ds_set_precision, ds_exists and the stack, queue, list, map, priority-queue and grid
// builtins, in that order (called once by the start-up registration of builtin groups).
void Ds_RegisterFunctions();
// Marks every value held by a data structure: a root of the collector (the data record hands it in).
void Ds_GCMarkRoots(uint32_t* bitset, int32_t bitCount);
