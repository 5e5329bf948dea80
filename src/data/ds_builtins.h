// Registration of the data structure builtins.
#pragma once

// Registers ds_set_precision, ds_exists and the stack, queue, list, map, priority-queue and grid
// builtins, in that order (called once by the start-up registration of builtin groups).
void Ds_RegisterFunctions();
