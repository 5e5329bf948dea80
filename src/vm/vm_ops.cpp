// Branches, constant pushes, popz and the fast integer-to-value conversion.
#include <cstring>

#include "archive/archive.h"
#include "platform/stop_signal.h"
#include "runtime/services.h"
#include "scriptobj/exceptions.h"
#include "vm/vm_handlers.h"
#include "vm/vm_ops.h"

namespace {

// Only the pointer is kept, so the owner of the table must keep it alive until VM_SetDebugStrings
// replaces or clears it.
const char* const* g_debugStrings = nullptr;
int32_t g_debugStringCount = 0;

const char* DebugStringText(int32_t index) {
  return g_debugStrings != nullptr && index >= 0 && index < g_debugStringCount ? g_debugStrings[index] : nullptr;
}

}  // namespace

void VM_SetDebugStrings(const char* const* texts, int32_t count) {
  g_debugStrings = texts;
  // A null table or a negative count becomes 0, so the lookup finds nothing.
  g_debugStringCount = texts != nullptr && count > 0 ? count : 0;
}

const char* VM_StringTableText(int32_t index) {
  if (g_Archive.strings == nullptr || g_Archive.scanImage == nullptr || index < 0 || index >= g_Archive.stringCount) {
    return nullptr;
  }
  uint32_t offset = 0;
  // The table holds 4-byte offsets into the image. An offset of 0 means no text; otherwise the
  // characters start 4 bytes after it, so 0x100 leads to 0x104.
  std::memcpy(&offset, g_Archive.strings + 4 * static_cast<size_t>(index), 4);
  if (offset == 0) return nullptr;
  const uint64_t text = uint64_t{offset} + 4;
  if (text >= g_Archive.scanSize) return nullptr;
  const auto* start = reinterpret_cast<const char*>(g_Archive.scanImage + text);
  // The text must end inside the image.
  if (std::memchr(start, 0, g_Archive.scanSize - text) == nullptr) return nullptr;
  // The result points into the image itself, so it must not be freed.
  return start;
}

namespace {

void Branch(uint32_t word, VMExec* ctx) {
  // A loop ends at its backward branch once a stop signal came.
  if (VM_BranchOffset(word) <= 0 && StopSignal_BreaksScripts()) {
    VM_StopRun(ctx);
    return;
  }
  // Offsets count words from the branch instruction's start: -3 at 0x20 leads to 0x14.
  VM_JumpTo(ctx, ctx->instructionStart + VM_BranchOffset(word) * 4);
}

void CountBranch() {
  // Conditional branches are counted before their test, so untaken ones count too. Handling
  // messages on every 4096th keeps a long loop from starving the window.
  if (++g_VMBranchCount % 4096 == 0) ProcessMessages();
}

}  // namespace

uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  CountBranch();
  Branch(word, ctx);
  return sp;
}

uint8_t* DoBT(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  CountBranch();
  const int32_t v = VM_Read<int32_t>(sp);
  if (v != 0) Branch(word, ctx);
  // The test reads four bytes, but the entry takes eight. It is popped whether or not the branch
  // is taken.
  return sp + 8;
}

uint8_t* DoBF(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  CountBranch();
  const int32_t v = VM_Read<int32_t>(sp);
  if (v == 0) Branch(word, ctx);
  return sp + 8;
}

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  (void)ctx;
  sp -= 8;
  // Clearing all eight bytes first keeps stale stack data out of the upper half.
  VM_Write<int64_t>(sp, 0);
  VM_Write<int32_t>(sp, VM_Immediate(word));
  return sp;
}

uint8_t* VM_PushConstant(uint32_t word, uint8_t* sp, const uint8_t* operand) {
  switch (VM_FirstType(word)) {
    case kVMDouble:
    case kVMLong:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      return sp;
    case kVMFloat:
    case kVMInt:
    case kVMBool:
      sp -= 8;
      VM_Write<int64_t>(sp, 0);
      std::memcpy(sp, operand, 4);
      return sp;
    case kVMImmediate:
      sp -= 8;
      VM_Write<int64_t>(sp, 0);
      VM_Write<int32_t>(sp, VM_Immediate(word));
      return sp;
    case kVMString:
    case kVMDebugString: {
      const int32_t index = VM_Read<int32_t>(operand);
      const char* text = VM_FirstType(word) == kVMString ? VM_StringTableText(index) : DebugStringText(index);
      sp -= 8;
      // The stack entry owns this string, and popping it through DoPopNull drops it. A missing
      // text is pushed as null, so the stack depth stays the same.
      VM_Write<SharedString*>(sp, text != nullptr ? SharedString_New(text) : nullptr);
      return sp;
    }
    default:
      return sp;
  }
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  // Break shares this handler and must be split off before its type bits are read as something to
  // pop.
  if (VM_OpcodeOf(word) == kOpBreak) return DoBreak(word, sp, operand, ctx);
  switch (VM_FirstType(word)) {
    case kVMVar: {
      RValue value;
      std::memcpy(&value, sp, sizeof value);
      // The exception does not cut the pop short: the value is still released and the stack
      // pointer moves past its 16 bytes.
      if (value.Kind() == VALUE_UNSET) JS_ThrowReferenceError("DoPopNull : Could not find variable");
      Value_Free(&value);
      return sp + 16;
    }
    case kVMString:
      SharedString_Drop(VM_Read<SharedString*>(sp));
      return sp + 8;
    case kVMDouble:
    case kVMLong:
    case kVMFloat:
    case kVMInt:
    case kVMBool:
      return sp + 8;
    default:
      return sp;
  }
}

uint8_t* DoConvIntToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)word;
  (void)operand;
  (void)ctx;
  // The integer must be read first, because the 16-byte value written below covers its 8-byte
  // entry as well as the 8 bytes beneath.
  const int32_t v = VM_Read<int32_t>(sp);
  sp -= 8;
  RValue value;
  value.real = v;
  value.flags = 0;
  value.kind = VALUE_REAL;
  std::memcpy(sp, &value, sizeof value);
  return sp;
}
