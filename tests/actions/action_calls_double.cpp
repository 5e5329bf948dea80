// Stands in for the actions' direct calls: each goes to whatever the test registered under the
// callee's name (a recorder, a stand-in), and does nothing when the name is not registered, so a
// test sees every call an action makes without the libraries below.
#include <vector>

#include "actions/action_calls.h"
#include "runtime/builtin.h"
#include "runtime/value.h"

void Action_Call(const ActionCallee& callee, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                 RValue* args) {
  int32_t id = -1;
  if (!BuiltinFunction_FindId(callee.name, &id) || id < 0) return;
  std::vector<RValue*> pointers(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int32_t i = 0; i < argc; ++i) pointers[static_cast<size_t>(i)] = &args[i];
  Code_CallBuiltin(self, other, result, argc, id, pointers.data());
}
