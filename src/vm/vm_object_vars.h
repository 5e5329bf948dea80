// Variable reads and stores through script objects (-9 a property, -10 a computed member), the
// scope chain (-11), the locals' outer scopes (-12) and the arguments of outer scopes (-13 with a
// depth), beside the plain instance codes of vm_variables.cpp.
#pragma once
#include <cstdint>

#include "vm/vm.h"

struct VMVarRef {
  int32_t instance;
  int32_t id;
  int32_t index;
};

// Whether a read or store of this reference goes through this file.
inline bool VM_IsObjectVariable(const VMVarRef& r) {
  return (r.instance <= -9 && r.instance >= -12) || (r.instance == -13 && ((r.id >> 8) & 0xFF) != 0);
}

// Reads into result (left unset when nothing is found). object and key are the values -9 and -10
// took off the stack; they are released here.
void VM_ReadObjectVariable(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* key, RValue* result);

// What a store through these codes did.
enum VMStoreResult : int32_t {
  kVMStored = 0,  // done, dropped by the rules, or an exception is pending
  kVMStoreFailed = 1,
};
// Stores value; a null value is the delete form, whose answer goes to *answer. object and key are
// released here.
VMStoreResult VM_WriteObjectVariable(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* key, RValue* value,
                                     bool* answer);
