#include "runtime/builtin.h"

// The call routine may call through the row's pointer.
void Invoke(BuiltinFunction* record, RValue& result) { record->handler(result, nullptr, nullptr, 0, nullptr); }
void Builtin_CallBody(BuiltinHandler body, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  body(result, self, other, argc, args);
}
