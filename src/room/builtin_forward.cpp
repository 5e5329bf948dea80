/*
 * Resolves a builtin's name to an id on each call and passes the arguments as pointers into the
 * caller's array. Forward_Real packs numbers into values, goes through Forward_Call and frees the
 * result itself. Forward_Number and Forward_Text make single argument values for direct use of
 * Forward_Call.
 */
#include "room/builtin_forward.h"

#include <vector>

#include "runtime/builtin.h"
#include "runtime/convert.h"
#include "runtime/value.h"

bool Forward_Call(const char* name, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  int32_t id = -1;
  if (!BuiltinFunction_FindId(name, &id) || id < 0) return false;
  // A negative argc gives an empty list, and the loop below then does nothing.
  std::vector<RValue*> pointers(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int32_t i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &args[i];
  Code_CallBuiltin(self, other, result, argc, id, pointers.data());
  return true;
}

double Forward_Real(const char* name, std::initializer_list<double> args, double fallback, CInstance* self,
                    CInstance* other) {
  std::vector<RValue> values(args.size());
  size_t i = 0;
  for (double d : args) {
    Value_Clear(&values[i]);
    values[i].kind = VALUE_REAL;
    values[i].real = d;
    ++i;
  }
  RValue result;
  Value_Clear(&result);
  double answer = fallback;
  if (Forward_Call(name, &result, self, other, static_cast<int32_t>(values.size()), values.data())) {
    // An answer of another kind, such as text, leaves fallback in place; Value_Free below runs
    // either way.
    const uint32_t kind = result.Kind();
    if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64) {
      answer = Value_GetReal(&result);
    }
  }
  Value_Free(&result);
  return answer;
}

bool Forward_Exists(const char* name) {
  int32_t id = -1;
  return BuiltinFunction_FindId(name, &id) && id >= 0;
}

RValue Forward_Number(double d) {
  RValue v;
  Value_Clear(&v);
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

RValue Forward_Text(const char* text) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text != nullptr ? text : "");
  return v;
}
