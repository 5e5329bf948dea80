// The bytecode's instruction words: fields, type codes, operand sizes, the opcode bytes and the
// rewrite of old archives' bytecode.
#pragma once
#include <cstdint>

enum VMType : int32_t {
  kVMDouble = 0,
  kVMFloat = 1,
  kVMInt = 2,
  kVMLong = 3,
  kVMBool = 4,
  kVMVar = 5,
  kVMString = 6,
  kVMDebugString = 7,
  kVMDelete = 8,
  kVMUndefinedValue = 9,
  kVMImmediate = 15,
};

enum VMOpcode : uint8_t {
  kOpPopV = 5,
  kOpConv = 7,
  kOpMul = 8,
  kOpDiv = 9,
  kOpRem = 10,
  kOpMod = 11,
  kOpAdd = 12,
  kOpSub = 13,
  kOpAnd = 14,
  kOpOr = 15,
  kOpXor = 16,
  kOpNeg = 17,
  kOpNot = 18,
  kOpShl = 19,
  kOpShr = 20,
  kOpSet = 21,
  kOpPop = 69,
  kOpPushV = 128,
  kOpPushI = 132,
  kOpDup = 134,
  kOpCallOld = 153,
  kOpRet = 156,
  kOpExit = 157,
  kOpPopZ = 158,
  kOpB = 182,
  kOpBT = 183,
  kOpBF = 184,
  kOpPushEnv = 186,
  kOpPopEnv = 187,
  kOpPush = 192,
  kOpPushLocal = 193,
  kOpPushGlobal = 194,
  kOpPushBuiltin = 195,
  kOpCall = 217,
  kOpBreak = 255,
};

// Handler slots (opcode byte AND 0x1F).
enum VMSlot : int32_t {
  kSlotPush = 0,
  kSlotPushLocal = 1,
  kSlotPushGlobal = 2,
  kSlotPushBuiltin = 3,
  kSlotPushI = 4,
  kSlotPop = 5,
  kSlotDup = 6,
  kSlotConv = 7,
  kSlotMul = 8,
  kSlotShr = 20,
  kSlotSet = 21,
  kSlotB = 22,
  kSlotBT = 23,
  kSlotBF = 24,
  kSlotCall = 25,
  kSlotPushEnv = 26,
  kSlotPopEnv = 27,
  kSlotRet = 28,
  kSlotExit = 29,
  kSlotPopZ = 30,
  kSlotBreak = 31,
};

inline uint8_t VM_OpcodeOf(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
inline int32_t VM_SlotOf(uint32_t word) { return static_cast<int32_t>((word >> 24) & 0x1F); }
inline int32_t VM_FirstType(uint32_t word) { return static_cast<int32_t>((word >> 16) & 0xF); }
inline int32_t VM_SecondType(uint32_t word) { return static_cast<int32_t>((word >> 20) & 0xF); }
inline uint8_t VM_TypeByte(uint32_t word) { return static_cast<uint8_t>(word >> 16); }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
inline int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// A branch's signed word count, bits 0-22.
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 9) >> 9; }
inline bool VM_IsBranchSlot(int32_t slot) {
  return slot == kSlotB || slot == kSlotBT || slot == kSlotBF || slot == kSlotPushEnv || slot == kSlotPopEnv;
}

// Bytes an operand of this type takes in the code (the program counter's rule). Inline: the run
// loop asks it for every instruction.
inline constexpr int32_t kVMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr int32_t kVMStackSizes[16] = {8, 8, 8, 8, 8, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 8};
inline int32_t VM_TypeSize(int32_t type) { return kVMOperandSizes[type & 0xF]; }
// The archive reader's rule: as VM_TypeSize, but ".ds" has no operand in stored bytecode.
int32_t VM_StoredTypeSize(int32_t type);
// Bytes a value of this type takes on the stack (8 for every scalar, 16 for ".v", 0 for none).
inline int32_t VM_StackSize(int32_t type) { return kVMStackSizes[type & 0xF]; }
// The width the bytecode's own counts use for a type (4-byte units: ".s" 4, ".f" 4, ".v" 16).
int32_t VM_WordSize(int32_t type);
// The bytes an instruction takes: 4, plus its first type's operand when bit 30 is set.
inline int32_t VM_InstructionSize(uint32_t word) {
  return 4 + (VM_HasOperand(word) ? VM_TypeSize(VM_FirstType(word)) : 0);
}

// Rewrites old-format bytecode (archives up to bytecode version 14) to the current opcodes in place.
void Code_RemapOldOpcodes(uint8_t* code, uint32_t length);
// Walks stored bytecode by the reader's size rule; the bytes walked.
uint32_t Code_SizeInstructions(const uint8_t* code, uint32_t length);

// Whether a binary arithmetic or bitwise word selects the script-object path by its mode (bits
// 8-11): add 1 and 2; sub, mul, div and mod 1; rem never; and, or, xor, shl and shr any nonzero.
inline bool VM_ScriptObjectMode(uint32_t word) {
  const uint32_t mode = (word >> 8) & 0xF;
  switch (VM_SlotOf(word)) {
    case 12:
      return mode == 1 || mode == 2;
    case 8:
    case 9:
    case 11:
    case 13:
      return mode == 1;
    case 14:
    case 15:
    case 16:
    case 19:
    case 20:
      return mode != 0;
    default:
      return false;
  }
}
