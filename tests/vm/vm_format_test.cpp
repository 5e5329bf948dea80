#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vm/vm_format.h"

namespace {

std::vector<uint32_t> Remapped(std::vector<uint32_t> words) {
  Code_RemapOldOpcodes(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
  return words;
}

}  // namespace

TEST(vm_format, OldOpcodesTakeTheirNewNumbers) {
  struct Case {
    uint32_t old;
    uint32_t now;
  } cases[] = {
      {0x13220000u, 0x15220300u},  // old equality: "set" of kind 3, the types kept
      {0x16000000u, 0x15000600u},  // old greater-than: kind 6
      {0x11000000u, 0x15000100u},  // old less-than: kind 1
      {0xB7000010u, 0xB6000010u},  // old branch: "b", its offset kept
      {0x9F000000u, 0x9F000000u},  // slot 31 stays
      {0x01000000u, 0x05000000u},  // old slot 1 is the new popv slot
      {0x50050000u, 0x54050000u},  // old slot 16 is "shr" (20); bit 30 stays
  };
  for (const Case& c : cases) {
    // Operands are skipped, never rewritten: the ".v" operand word below looks like an opcode.
    const bool operand = (c.old & 0x40000000u) != 0;
    std::vector<uint32_t> words{c.old};
    if (operand) words.push_back(0x13000000u);
    const std::vector<uint32_t> out = Remapped(words);
    EXPECT_EQ(out[0], c.now) << std::hex << c.old;
    if (operand) {
      EXPECT_EQ(out[1], 0x13000000u);
    }
  }
}

TEST(vm_format, OperandsFollowTheFirstTypeOnlyWithBit30) {
  struct Case {
    uint32_t word;
    int32_t size;
  } cases[] = {
      {0xC0000000u, 12},  // push.d: 8-byte operand
      {0xC0030000u, 12},  // push.l
      {0xC0020000u, 8},   // push.i
      {0xC0050000u, 8},   // push.v: the variable word
      {0x80000000u, 4},   // bit 30 clear: no operand whatever the type
      {0xC00F0000u, 4},   // ".e" carries its value in the word
  };
  for (const Case& c : cases) EXPECT_EQ(VM_InstructionSize(c.word), c.size) << std::hex << c.word;
  // The stored-bytecode walk gives ".ds" no operand.
  const uint32_t words[] = {0xC0070000u, 0x9E000000u};
  EXPECT_EQ(Code_SizeInstructions(reinterpret_cast<const uint8_t*>(words), 8), 8u);
}
