// The bytecode listing: one line per instruction with its position, bytes, mnemonic, type suffixes
// and operand.
#pragma once
#include <cstdint>

class tagIConsole;
class VMBuffer;

const char* VM_OpcodeName(uint8_t opcode);  // "unknown" for bytes without a name
const char* VM_TypeSuffix(int32_t type);    // "" for types without one

// Lists the instruction at byte `position` of `code` (`length` bytes); the next position. An
// instruction whose operand would pass the end is listed without it and ends the listing.
int32_t VM_DisassembleOne(const char* name, const uint8_t* code, int32_t length, int32_t position,
                          tagIConsole* console);
// Lists every instruction of a buffer.
void VM_Disassemble(const char* name, const VMBuffer* buffer, tagIConsole* console);
