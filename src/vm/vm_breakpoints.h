// Breakpoints: a fixed table of code words replaced by the break word, the break instruction that
// stops there (and, with another immediate, checks an array index), and the code addresses the
// debugger names instructions by.
#pragma once
#include <cstdint>

#include "vm/vm.h"

class VMBuffer;

constexpr uint32_t kVMBreakWord = 0xFFFF0000u;     // written into code
constexpr uint32_t kVMStepStopWord = 0xFF0F0000u;  // only ever run in place of an instruction
constexpr int32_t kBreakpointTableSize = 256;
constexpr int32_t kVMArrayIndexLimit = 32000;

struct Breakpoint {
  uint32_t savedWord = 0;        // the word the break word replaced; 0 when free
  int64_t address = -1;          // the code address the debugger gave; -1 when free
  uint8_t* code = nullptr;       // that word, resolved when the breakpoint was set
  int32_t conditionLength = 0;
  uint8_t* condition = nullptr;  // the condition expression (owned), null when none
};

// The address of the instruction at `offset` of a unit's bytecode, as the debugger is told it.
uint64_t VMCode_Address(const VMBuffer* buffer, int32_t offset);
// The instruction word an address names: only an instruction start of a listed unit's prepared
// bytecode is accepted (a unit not run yet is prepared now); null otherwise.
uint8_t* Breakpoint_Resolve(uint64_t address);

// False when the address names no instruction or the table is full. An address already in the table
// keeps its entry and its first condition. While the break words are in the code (the poll thread
// serving a modal dialog's wait) the change waits for the next restore, where the code holds its own
// words.
bool Breakpoint_Set(uint64_t address, int32_t conditionLength, const uint8_t* condition);
const Breakpoint* Breakpoint_Find(uint64_t address);
void Breakpoint_Clear(uint64_t address);
void Breakpoint_ClearAll();
int32_t Breakpoint_Count();
// Break words in, saved words back; the interpreter runs its debug loop while they are in.
void Breakpoint_PatchAll();
void Breakpoint_RestoreAll();
bool Breakpoint_Patched();

// The break instruction (opcode 0xFF). Immediate -1 checks the int32 index on top of the stack;
// immediate 0 stops (when the breakpoint's condition holds), lets the debugger hold the game, then
// runs the replaced instruction once with the breakpoints out of the code. With stepBack the
// program counter had already passed the break word.
uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx, bool stepBack);
