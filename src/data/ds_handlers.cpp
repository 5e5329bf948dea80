#include "data/ds_handlers.h"

#include "runtime/memory_manager.h"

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
