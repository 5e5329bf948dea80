// Variable access and with-blocks: until their handlers are
// in, an instruction of these kinds stops the run with an interpreter error naming it.
#include "vm/vm_handlers.h"
#include "vm/vm_ops.h"

namespace {

uint8_t* NotAvailable(const char* name, uint8_t* sp) {
  VM_Error("%s :: instruction not available in this runner", name);
  return sp;
}

}  // namespace

VM_HANDLER(DoPush) {
  if (VM_FirstType(word) != kVMVar) return VM_PushConstant(word, sp, operand);
  (void)ctx;
  return NotAvailable("DoPush", sp);
}

#define VM_NOT_AVAILABLE(name)                                  \
  VM_HANDLER(name) {                                            \
    (void)word;                                                 \
    (void)operand;                                              \
    (void)ctx;                                                  \
    return NotAvailable(#name, sp);                             \
  }

VM_NOT_AVAILABLE(DoPushLocal)
VM_NOT_AVAILABLE(DoPushGlobal)
VM_NOT_AVAILABLE(DoPushBuiltin)
VM_NOT_AVAILABLE(DoPop)
VM_NOT_AVAILABLE(DoPopLocal)
VM_NOT_AVAILABLE(DoDup)
VM_NOT_AVAILABLE(DoPushEnv)
VM_NOT_AVAILABLE(DoPopEnv)

VMHandler const g_VMSlotHandlers[32] = {
    &DoPush, &DoPushLocal, &DoPushGlobal, &DoPushBuiltin, &DoPushI, &DoPop, &DoDup,     &DoConv,
    &DoMul,  &DoDiv,       &DoRem,        &DoMod,         &DoAdd,   &DoSub, &DoAnd,     &DoOr,
    &DoXor,  &DoNeg,       &DoNot,        &DoShl,         &DoShr,   &DoSet, &DoB,       &DoBT,
    &DoBF,   &DoCall,      &DoPushEnv,    &DoPopEnv,      &DoRet,   &DoExit, &DoPopNull, &DoPopNull,
};
