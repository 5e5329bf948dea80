// What the ds builtin handlers share beyond the builtin kit: the ways they hand back stored values.
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"
#include "runtime/value.h"

// A copy of the value; mask keeps the bits of the kind word that survive (marks are cut by most).
void Ds_ResultCopy(RValue& result, const RValue* v, uint32_t kindMask);
// A string holding the text; the text block (memory manager) is released.
void Ds_ResultTakeText(RValue& result, char* text);
