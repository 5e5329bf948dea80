/*
 * Wraps Action_Call for callers that hold plain C++ numbers or ready-made RValues. The arguments
 * go into one contiguous vector, the result starts cleared and is freed before returning.
 * Action_Real frees no arguments because they are plain reals, while Action_Values takes over the
 * values it is given and frees them after the call.
 */
#include <vector>

#include "actions/action_calls.h"
#include "runtime/convert.h"
#include "runtime/value.h"

double Action_Real(const ActionCallee& callee, std::initializer_list<double> args, double fallback, CInstance* self,
                   CInstance* other) {
  std::vector<RValue> values;
  values.reserve(args.size());
  for (double d : args) values.push_back(Action_Number(d));
  RValue result;
  Value_Clear(&result);
  Action_Call(callee, &result, self, other, static_cast<int32_t>(values.size()), values.data());
  double answer = fallback;
  const uint32_t kind = result.Kind();
  // Only these four numeric kinds are converted; a string answer, for instance, leaves fallback in
  // place.
  if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64) {
    answer = Value_GetReal(&result);
  }
  Value_Free(&result);
  return answer;
}

void Action_Values(const ActionCallee& callee, std::initializer_list<RValue> values, CInstance* self,
                   CInstance* other) {
  std::vector<RValue> args(values);
  RValue result;
  Value_Clear(&result);
  Action_Call(callee, &result, self, other, static_cast<int32_t>(args.size()), args.data());
  Value_Free(&result);
  for (RValue& v : args) Value_Free(&v);
}

RValue Action_Number(double d) {
  RValue v;
  Value_Clear(&v);
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

RValue Action_Text(const char* text) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text != nullptr ? text : "");
  return v;
}
