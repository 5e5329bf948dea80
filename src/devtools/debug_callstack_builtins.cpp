/*
 * Walks the linked stack trace frames twice, once to count them and once to write each frame's
 * text into the result array, then puts a real 0 at the index after the last; an empty trace gives
 * just that 0.
 */
#include "devtools/debug_callstack_builtins.h"

#include <string>

#include "runtime/error.h"
#include "runtime/value.h"

RZL_BUILTIN(F_DebugGetCallstack) {
  int32_t count = 0;
  for (StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous) ++count;
  Result_NewArray(result);
  int32_t i = 0;
  for (StackTraceFrame* f = g_StackTraceHead; f != nullptr && i < count; f = f->previous, ++i) {
    std::string text = f->name != nullptr ? f->name : "";
    // The stored line counts from 0, so 41 is printed as ":42"; a negative line adds nothing.
    if (f->line >= 0) text += ":" + std::to_string(static_cast<int64_t>(f->line) + 1);
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    Value_CreateString(&v, text.c_str());
    Array_SetElement(&result, &v, ArrayIndex_Make(0, i));
    Value_Free(&v);
  }
  RValue zero;
  zero.v64 = 0;
  zero.flags = 0;
  zero.kind = VALUE_REAL;
  Array_SetElement(&result, &zero, ArrayIndex_Make(0, count));
}

void DebugCallstack_RegisterBuiltins() {
  static constexpr BuiltinRow kRows[] = {{"debug_get_callstack", F_DebugGetCallstack, 0, 0}};
  Builtin_AddRows(kRows);
}
