// The script-object forms of the arithmetic, bitwise, comparison and conversion instructions.
#pragma once
#include "vm/vm.h"

// A typed stack value as a whole value (d, f, i, l as reals; b a bool; s a string owning the
// pointer; v itself; ".u" undefined; any other type unset); *bytes the stack bytes it took.
RValue VM_ReadTypedValue(int32_t type, const uint8_t* p, int32_t* bytes);
// Each pops its operands and pushes its result (a value, or a boolean for set, not mode 1 and
// conv mode 1); a failed conversion throws.
uint8_t* VM_ScriptBinary(uint32_t word, uint8_t* sp);
uint8_t* VM_ScriptUnary(uint32_t word, uint8_t* sp);
uint8_t* VM_ScriptSet(uint32_t word, uint8_t* sp);
uint8_t* VM_ScriptConv(uint32_t word, uint8_t* sp);
