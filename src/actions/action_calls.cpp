// Kept alone in its file: the action tests link a recorder in its place.
#include "actions/action_calls.h"

#include "runtime/value.h"

void Action_Call(const ActionCallee& callee, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                 RValue* args) {
  if (callee.handler != nullptr) Builtin_CallBody(callee.handler, *result, self, other, argc, args);
}
