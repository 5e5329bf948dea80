#include "data/ds_handlers.h"

#include "runtime/builtin.h"
#include "runtime/memory_manager.h"

void Ds_AddBuiltin(const char* name, void (*handler)(RValue&, CInstance*, CInstance*, int32_t, RValue*),
                   int32_t argc) {
  BuiltinFunction_Add(name, handler, argc, 1);
}

void Ds_ResultReal(RValue& result, double d) { Value_SetReal(&result, d); }

void Ds_ResultCopy(RValue& result, const RValue* v, uint32_t kindMask) {
  RValue held;
  held.v64 = 0;
  Value_Copy(&held, v);
  Value_Free(&result);
  result = held;
  if (result.Kind() == VALUE_ARRAY && result.arr != nullptr && result.arr->owner == &held) result.arr->owner = &result;
  result.kind &= kindMask;
}

void Ds_ResultTakeText(RValue& result, char* text) {
  Value_SetString(&result, text != nullptr ? text : "");
  Memory_Free(text);
}
