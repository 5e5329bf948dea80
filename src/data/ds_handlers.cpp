/*
 * Copies stored values or text into a builtin's result; null text becomes an empty string.
 */
#include "data/ds_handlers.h"

#include "runtime/builtin_kit.h"
#include "runtime/memory_manager.h"

void Ds_ResultCopy(RValue& result, const RValue* v, uint32_t kindMask) {
  Result_Copy(result, v);
  result.kind &= kindMask;
}

void Ds_ResultTakeText(RValue& result, char* text) {
  Result_String(result, text != nullptr ? text : "");
  Memory_Free(text);
}
