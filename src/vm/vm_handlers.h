// The instruction handlers, by name: (word, stack pointer, operand, context) -> new stack pointer.
#pragma once
#include "vm/vm.h"

// Declares the functions that carry out single bytecode instructions and the fast loop that runs
// many in a row. RunLoop calls VM_RunFast again and again until the context's code ends, or goes
// through VMDebug_Instruction while the debug path is on. The stack pointer travels through the
// calls as argument and result: VM_EnsureRoom can move the stack to another block, so a caller has
// to drop its old pointer for the returned one. The slot table is indexed by the low 5 bits of the
// opcode byte, so opcodes 192 and 128 both land on slot 0.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
// Opcode 132 leaves bit 30 of the word clear, so no operand follows and the instruction takes 4
// bytes; opcode 192 with a double as its first type takes 4 + 8 = 12.
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoConvIntToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
// A branch word carries its distance in the low 23 bits as a signed count of words: 0x7FFFFE is
// -2, that is 8 bytes back.
uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoBT(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoBF(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoCallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoCallScript(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
// The slots of PushEnv and PopEnv count as branches in VM_IsBranchSlot, so code that follows or
// moves branch targets has to treat them like B, BT and BF.
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);

// Runs instructions of the context until its code ends, an exception unwinds or the debugger takes
// over; the context's position is current when it returns.
uint8_t* VM_RunFast(VMExec* ctx, uint8_t* sp);

// The 32 handlers by slot (the debug loop dispatches through it directly).
extern VMHandler const g_VMSlotHandlers[32];
