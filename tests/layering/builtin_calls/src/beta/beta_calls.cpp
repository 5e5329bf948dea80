// Three calls beside the routine, two that are not.
#include "alpha/alpha_builtins.h"
#include "alpha/alpha_model.h"
#include "runtime/builtin.h"

Spelled Pick();
BuiltinHandler PickHandler(int32_t which);

void ThroughAField(BuiltinFunction* record, RValue& result) {
  record->handler(result, nullptr, nullptr, 0, nullptr);
}

void ThroughAParameter(BuiltinHandler handler, RValue& result) {
  // "handler(" in a comment or a "handler(text)" literal is no call.
  handler(result, nullptr, nullptr, 0, nullptr);
}

void ThroughAWrittenPointer(RValue& result) {
  void (*spelled)(RValue&, CInstance*, CInstance*, int32_t, RValue*) = Pick();
  (*spelled)(result, nullptr, nullptr, 0, nullptr);
}

void NoCalls(RValue& result) {
  const BuiltinHandler chosen = PickHandler(Alpha_Count());
  Builtin_CallBody(chosen, result, nullptr, nullptr, 0, nullptr);
}
