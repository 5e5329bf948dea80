// The texts the typed arithmetic, bitwise and unary handlers raise. Each handler marks its operands
// its own way (" :1: ", " :: ", none), so the texts are kept in one table by handler slot.
#pragma once
#include <cstdint>
#include <string>

// Why an operand cannot take part: a value of an unusable kind, or a string the handler refuses.
enum VMOperandProblem : int32_t {
  kVMOperandFine = 0,
  kVMOperandArray,      // a value of kind array
  kVMOperandPointer,    // kind pointer
  kVMOperandUndefined,  // kind undefined
  kVMOperandMalformed,  // any other kind
  kVMOperandString,     // a string (raw or in a value) where none is taken
};

// The problem a value's kind gives in the typed path (strings as kVMOperandString).
VMOperandProblem VM_KindProblem(int32_t kind);

// The text for an operand of the handler in `slot` (8 to 20): `top` for the top (right, or only)
// operand, `inValue` when it came as a whole value rather than a raw typed one.
std::string VM_OperandText(int32_t slot, bool top, bool inValue, VMOperandProblem problem);
// The text for a pair the handler's table does not list.
std::string VM_PairText(int32_t slot);
