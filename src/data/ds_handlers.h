// What the ds builtin handlers share: the handler signature and the ways they write results.
#pragma once
#include <cstdint>

#include "runtime/value.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
#define DS_UNUSED_ARGS() \
  (void)result;          \
  (void)self;            \
  (void)other;           \
  (void)argc;            \
  (void)args

// Every ds builtin is registered with flag 1.
void Ds_AddBuiltin(const char* name, void (*handler)(RValue&, CInstance*, CInstance*, int32_t, RValue*),
                   int32_t argc);

void Ds_ResultReal(RValue& result, double d);
// A copy of the value; mask keeps the bits of the kind word that survive (marks are cut by most).
void Ds_ResultCopy(RValue& result, const RValue* v, uint32_t kindMask);
// A string holding the text; the text block (memory manager) is released.
void Ds_ResultTakeText(RValue& result, char* text);
