/*
 * Rewrites old bytecode in place and measures stored bytecode. Both walks go from word to word,
 * stepping over operands by VM_StoredTypeSize, so a wrong size would make them read operand bytes
 * as instructions. They stop when fewer than 4 bytes are left.
 */
#include "vm/vm_format.h"

#include <cstring>

namespace {

constexpr int32_t kWordSize[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 4};

// Old slot -> new slot: the six old comparison opcodes (17-22) became one "set" with a kind.
constexpr uint8_t kOldSlotMap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                     20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

uint32_t ReadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

int32_t VM_StoredTypeSize(int32_t type) { return (type & 0xF) == kVMDebugString ? 0 : VM_TypeSize(type); }
int32_t VM_WordSize(int32_t type) { return kWordSize[type & 0xF]; }

void Code_RemapOldOpcodes(uint8_t* code, uint32_t length) {
  if (code == nullptr) return;
  uint32_t at = 0;
  while (at + 4 <= length) {
    uint32_t word = ReadWord(code + at);
    const uint8_t old = static_cast<uint8_t>(word >> 24);
    const uint8_t slot = kOldSlotMap[old & 0x1F];
    word = (word & 0x00FFFFFFu) | (static_cast<uint32_t>((old & 0xE0) | slot) << 24);
    // Old opcode 17 becomes slot 21 with kind 1, and 22 the same slot with kind 6.
    if (slot == kSlotSet) word = (word & 0xFFFF00FFu) | (static_cast<uint32_t>((old - 16) & 0xFF) << 8);
    std::memcpy(code + at, &word, 4);
    // Bit 30 outlives the rewrite, which keeps the opcode byte's top three bits (0xE0).
    at += 4 + ((word & 0x40000000u) != 0 ? static_cast<uint32_t>(VM_StoredTypeSize((word >> 16) & 0xF)) : 0);
  }
}

uint32_t Code_SizeInstructions(const uint8_t* code, uint32_t length) {
  if (code == nullptr) return 0;
  uint32_t at = 0;
  while (at + 4 <= length) {
    const uint32_t word = ReadWord(code + at);
    at += 4 + ((word & 0x40000000u) != 0 ? static_cast<uint32_t>(VM_StoredTypeSize((word >> 16) & 0xF)) : 0);
  }
  return at < length ? at : length;
}
