/*
 * Turns bytecode into readable text on a console, one line per instruction. VM_Disassemble walks a
 * buffer by feeding each position that VM_DisassembleOne returns back in as the next one. For each
 * instruction a line is built in a TextBuffer from the raw bytes, the opcode's name, its type
 * suffixes and the decoded operand, then printed and freed. A column counter runs beside the text,
 * because the padding works from that counter and not from the buffer's length.
 */
#include "vm/vm_listing.h"

#include <cstring>

#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/text_buffer.h"
#include "runtime/variable_names.h"
#include "vm/vm_format.h"
#include "vm/vm_ops.h"

// The names are literals, so callers must not free them. Bytes 153 and 217 both give "call", so a
// name does not lead back to a single byte.
const char* VM_OpcodeName(uint8_t opcode) {
  switch (opcode) {
    case 5:
      return "popv";
    case 7:
      return "conv";
    case 8:
      return "mul";
    case 9:
      return "div";
    case 10:
      return "rem";
    case 11:
      return "mod";
    case 12:
      return "add";
    case 13:
      return "sub";
    case 14:
      return "and";
    case 15:
      return "or";
    case 16:
      return "xor";
    case 17:
      return "neg";
    case 18:
      return "not";
    case 19:
      return "shl";
    case 20:
      return "shr";
    case 21:
      return "set";
    case 69:
      return "pop";
    case 128:
      return "pushv";
    case 132:
      return "push.i";
    case 134:
      return "dup";
    case 153:
    case 217:
      return "call";
    case 156:
      return "ret";
    case 157:
      return "exit";
    case 158:
      return "popz";
    case 182:
      return "b";
    case 183:
      return "bt";
    case 184:
      return "bf";
    case 186:
      return "pushenv";
    case 187:
      return "popenv";
    case 192:
      return "push";
    case 193:
      return "push.l";
    case 194:
      return "push.g";
    case 195:
      return "push.b";
    case 255:
      return "break";
    default:
      return "unknown";
  }
}

const char* VM_TypeSuffix(int32_t type) {
  static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                            ".~", ".u", "",   "",   "",   "",   "",   ".e"};
  // The range test comes before the indexing, so a negative type or one of 16 and up gives ""
  // instead of reading outside the table.
  return type >= 0 && type < 16 ? kSuffixes[type] : "";
}

namespace {

// A counter already at or past the column adds nothing. With the first column at 36, an 8-byte
// instruction arrives with 11 + 16 = 27 and gets nine spaces.
void Pad(TextBuffer* line, int32_t* counter, int32_t column) {
  while (*counter < column) {
    TextBuffer_Append(line, " ");
    ++*counter;
  }
}

template <typename T>
T Read(const uint8_t* p) {
  T v;
  // Copying the bytes allows any alignment: operands follow a 4-byte word, so an 8-byte one need
  // not lie on an 8-byte boundary.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The caller must have checked that the operand lies inside the code, since up to 8 bytes are read
// here without a length.
void Operand(TextBuffer* line, const char* name, uint32_t word, const uint8_t* operand) {
  // The low half of the word is signed: 0xFFF9 reads as -7.
  const int32_t small = static_cast<int16_t>(word & 0xFFFF);
  switch (VM_FirstType(word)) {
    case kVMDouble:
      TextBuffer_Printf(line, "%f", Read<double>(operand));
      break;
    case kVMFloat:
      TextBuffer_Printf(line, "%f", static_cast<double>(Read<float>(operand)));
      break;
    case kVMInt: {
      const int32_t v = Read<int32_t>(operand);
      const BuiltinFunction* record = nullptr;
      // Only a call's number below the script base is looked up as a builtin. Otherwise record
      // stays null and the plain number is printed.
      if (VM_OpcodeOf(word) == kOpCall && v < kCallIdScriptBase) {
        BuiltinFunction_GetInfo(v, &record, nullptr, nullptr, nullptr);
      }
      if (record != nullptr) {
        TextBuffer_Printf(line, "%s", record->name);
      } else {
        TextBuffer_Printf(line, "%d", v);
      }
      break;
    }
    case kVMLong:
      TextBuffer_Printf(line, "%lld", static_cast<long long>(Read<int64_t>(operand)));
      break;
    case kVMBool:
      TextBuffer_Printf(line, "%s", Read<int32_t>(operand) == 1 ? "true" : "false");
      break;
    case kVMVar: {
      const uint32_t v = Read<uint32_t>(operand);
      if ((v & 0x20000000u) != 0) {
        // The flag 0x40000000 moves the instance up by 100000, so 5 becomes 100005, while the mask
        // strips the flag bits from the id.
        const int32_t kind = small + ((v & 0x40000000u) != 0 ? 100000 : 0);
        TextBuffer_Printf(line, "$%s$", Variable_NameOfId(name, kind, static_cast<int32_t>(v & 0x0FFFFFFFu)));
      } else {
        TextBuffer_Printf(line, "$unknown$");
      }
      break;
    }
    case kVMString: {
      const char* text = VM_StringTableText(Read<int32_t>(operand));
      TextBuffer_Printf(line, "\"%s\"", text != nullptr ? text : "");
      break;
    }
    case kVMDebugString:
      // No debugger expression's string table is kept here.
      TextBuffer_Printf(line, "\"\"");
      break;
    case kVMImmediate:
      TextBuffer_Printf(line, "%d", small);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t VM_DisassembleOne(const char* name, const uint8_t* code, int32_t length, int32_t position,
                          tagIConsole* console) {
  // With fewer than four bytes left there is no whole word to read; returning length ends the loop
  // in VM_Disassemble.
  if (position < 0 || position + 4 > length) return length;
  const uint32_t word = Read<uint32_t>(code + position);
  int32_t size = VM_InstructionSize(word);
  const bool operandFits = position + size <= length;
  // Falling back to the word alone keeps the byte dump inside the code. At position 4 of 10 bytes,
  // an 8-byte instruction would end at 12, so four bytes are shown and 10 is returned.
  if (!operandFits) size = 4;
  TextBuffer line;
  TextBuffer_Printf(&line, "[%08x] %08x : ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code + position)),
                    static_cast<uint32_t>(position));
  // Counting starts after the bracketed address: eight digits of position and " : " make 11.
  int32_t counter = 11;
  for (int32_t i = 0; i < size; ++i) {
    TextBuffer_Printf(&line, "%02x", code[position + i]);
    counter += 2;
  }
  Pad(&line, &counter, 36);
  const uint8_t opcode = VM_OpcodeOf(word);
  const char* mnemonic = VM_OpcodeName(opcode);
  TextBuffer_Append(&line, mnemonic);
  counter += static_cast<int32_t>(std::strlen(mnemonic));
  const bool branch = (opcode & 0x20) != 0;
  if ((opcode & 0x80) != 0 && !branch) {
    TextBuffer_Append(&line, VM_TypeSuffix(VM_FirstType(word)));
    counter += 2;
  } else if ((opcode & 0x80) == 0 && !branch) {
    TextBuffer_Append(&line, VM_TypeSuffix(VM_FirstType(word)));
    TextBuffer_Append(&line, VM_TypeSuffix(VM_SecondType(word)));
    counter += 4;
  }
  Pad(&line, &counter, 46);
  if (VM_HasOperand(word) && operandFits) {
    Operand(&line, name, word, code + position + 4);
  } else if (branch) {
    // Branch offsets count 4-byte words from the branch's own start, so offset 3 at 0x10 prints
    // 0x0000001c.
    TextBuffer_Printf(&line, "0x%08x", static_cast<uint32_t>(position + VM_BranchOffset(word) * 4));
  }
  TextBuffer_Append(&line, "\n");
  // Passing the line as an argument keeps a percent sign in a string operand from being read as a
  // format.
  console->Output("%s", line.m_text);
  TextBuffer_Free(&line);
  return operandFits ? position + size : length;
}

void VM_Disassemble(const char* name, const VMBuffer* buffer, tagIConsole* console) {
  if (buffer == nullptr || buffer->m_code == nullptr) return;
  for (int32_t at = 0; at < buffer->m_size;) at = VM_DisassembleOne(name, buffer->m_code, buffer->m_size, at, console);
}
