// Prepared instruction buffers: one handler per instruction, chosen once, a map from code words to
// instruction numbers, and the checks that let the run loop trust the code: every instruction and
// operand inside the unit, every branch on an instruction start, and one stack shape at every
// instruction whatever path reaches it, from which the deepest push follows.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/code.h"
#include "vm/vm.h"

// What prepare keeps in a VMBuffer's m_prepared block, followed by the run loop's inline forms
// (first, so a call reaches them without reading the count), the handler table (count + 1 entries),
// the per-instruction counts and the catch marks.
struct VMPreparedHeader {
  int32_t count;    // instructions
  int32_t deepest;  // bytes the unit's own pushes may take below its call record
  int32_t refused;  // 1: the unit failed its checks and never runs
  int32_t endValue;  // 1: every way off the end (or exit) leaves a whole value on top
};
// The run loop's inline form of each instruction (VMFastOp), one byte each; the entry past the
// last instruction is kFastEnd.
inline uint8_t* VMPrepared_Fast(void* block) { return static_cast<uint8_t*>(block) + sizeof(VMPreparedHeader); }
// Bytes the inline forms take, kept to the handlers' alignment.
inline size_t VMPrepared_FastBytes(int32_t count) { return (static_cast<size_t>(count) + 1 + 7) & ~size_t{7}; }
inline VMHandler* VMPrepared_Handlers(void* block) {
  auto* h = static_cast<VMPreparedHeader*>(block);
  return reinterpret_cast<VMHandler*>(VMPrepared_Fast(block) + VMPrepared_FastBytes(h->count));
}
inline int32_t* VMPrepared_Aux(void* block) {
  auto* h = static_cast<VMPreparedHeader*>(block);
  return reinterpret_cast<int32_t*>(VMPrepared_Handlers(block) + h->count + 1);
}
// 1 for an instruction that a catch or finally target may name: the stack there holds just the
// thrown value above the call record.
inline uint8_t* VMPrepared_Catchable(void* block) {
  auto* h = static_cast<VMPreparedHeader*>(block);
  return reinterpret_cast<uint8_t*>(VMPrepared_Aux(block) + h->count + 1);
}
// The refusal's text, after the catch marks.
constexpr size_t kVMRefusalBytes = 160;
// The stack's entries at each instruction, so that a run left in the middle can release what its
// stack holds: per instruction two offsets into the shape pool (before it runs, after it ran), then
// the pool: of each shape its entry count (2 bytes, kVMShapeUnknown for code no path reaches) and
// its entries (VMShapeEntry), the deepest first.
enum VMShapeEntry : uint8_t { kVMEntryNum4 = 1, kVMEntryNum8, kVMEntryString, kVMEntryValue, kVMEntryWith };
constexpr uint16_t kVMShapeUnknown = 0xFFFF;
inline uint8_t* VMPrepared_ShapeOffsets(void* block) {
  auto* h = static_cast<VMPreparedHeader*>(block);
  return VMPrepared_Catchable(block) + h->count + 1 + kVMRefusalBytes;
}
// The shape before (after = false) or after instruction n; null for an instruction number outside
// the unit or one no path reaches.
inline const uint8_t* VMPrepared_Shape(void* block, int32_t n, bool after) {
  auto* h = static_cast<VMPreparedHeader*>(block);
  if (block == nullptr || h->refused != 0 || n < 0 || n >= h->count) return nullptr;
  const uint8_t* offsets = VMPrepared_ShapeOffsets(block);
  uint32_t at;
  std::memcpy(&at, offsets + (static_cast<size_t>(n) * 2 + (after ? 1 : 0)) * 4, 4);
  const uint8_t* shape = offsets + static_cast<size_t>(h->count) * 8 + at;
  uint16_t count;
  std::memcpy(&count, shape, 2);
  return count == kVMShapeUnknown ? nullptr : shape;
}

// Forms the run loop performs without calling the handler, each chosen only where the handler
// would take the same path; a run-time case the form does not cover still goes to the handler.
enum VMFastOp : uint8_t {
  kFastHandler = 0,  // call the chosen handler
  kFastEnd,          // past the last instruction
  kFastPushArg,      // push.v of an argument of the current call, no index
  kFastPush8,        // push.d, push.l
  kFastPush4,        // push.i, push.f, push.b
  kFastPushImm,      // push.e, pushi.e
  kFastSet,          // set of kinds 1-6 over .d and .v
  kFastAdd,          // add, sub, mul and div over .d and .v, engine mode
  kFastSub,
  kFastMul,
  kFastDiv,
  kFastB,
  kFastBT,
  kFastBF,
  kFastCallScript,
  kFastRetV,
  kFastIntToVar,  // conv.i.v
  kFastPopZV,     // popz.v
  // Fused forms: the instruction and the next one or two, taken in one step when the path runs
  // straight through them (a branch into the middle finds the later instructions' own forms).
  kFastConstSet,        // push.d, then set.d.*
  kFastConstSetBranch,  // push.d, set.d.*, then bt or bf
  kFastSetBranch,       // set, then bt or bf
  kFastConstAdd,        // push.d, then add.d.* (and sub, mul, div)
  kFastConstSub,
  kFastConstMul,
  kFastConstDiv,
  kFastArgConstSetBranch,  // push.v of an argument, then the three above
  kFastArgConstAdd,        // push.v of an argument, then push.d and add (and sub, mul, div)
  kFastArgConstSub,
  kFastArgConstMul,
  kFastArgConstDiv,
  kFastArgRet,             // push.v of an argument, then ret.v
  kFastArithRet,           // add, sub, mul or div over .d and .v, then ret.v
  // Locals: push.v local.x and push.l (no index), pop.v.v local.x (no index, no instance) over
  // plain numbers held in the locals object's cells; the constants of the fused forms are push.d,
  // push.i or pushi.e, read as doubles as the typed handlers read them beside a real.
  kFastPushLocal,
  kFastPopLocal,
  kFastLocalConstSetBranch,  // push local, a constant, set .*.v, then bt or bf
  kFastLocalConstArith,      // push local, a constant, add (sub, mul, div) .*.v
  kFastLocalConstArithPop,   // the same, then pop to a local: the increment
  kFastLocalLocalArith,      // push local, push local, add (sub, mul, div) .v.v
  kFastLocalLocalArithPop,   // the same, then pop to a local
  kFastCount
};

// Prepares once (idempotent). False when the unit is refused: the first time, VM_Error names the
// unit and the reason.
bool VMBuffer_Prepare(VMBuffer* buffer, const char* name);
// The same for a buffer already prepared, without the call (every script call and return asks).
inline bool VMBuffer_Ready(VMBuffer* buffer, const char* name) {
  if (buffer->m_prepared != nullptr) return static_cast<VMPreparedHeader*>(buffer->m_prepared)->refused == 0;
  return VMBuffer_Prepare(buffer, name);
}
// Prepare's checks and choices alone, for the tests: "" when the unit passes, else the reason.
const char* VMBuffer_Refusal(VMBuffer* buffer);
// Whether running off the end or an exit at top level leaves a value for the run's result.
bool VMBuffer_EndLeavesValue(VMBuffer* buffer);
// Bytes the context needs below a call record for this buffer: its deepest push plus slack.
inline int32_t VMBuffer_StackNeed(VMBuffer* buffer) {
  auto* h = static_cast<VMPreparedHeader*>(buffer->m_prepared);
  return (h != nullptr ? h->deepest : 0) + 64;
}

// The running unit's handler and prepared byte count of instruction n (read where needed, so
// entering a unit does not work them out).
inline VMHandler VM_HandlerOf(const VMExec* ctx, int32_t n) { return VMPrepared_Handlers(ctx->buffer->m_prepared)[n]; }
inline int32_t VM_AuxOf(const VMExec* ctx, int32_t n) { return VMPrepared_Aux(ctx->buffer->m_prepared)[n]; }

// Switches the context to a prepared unit's bytecode at a byte offset whose instruction number is
// known (a return to the caller).
inline void VM_EnterPreparedUnitAt(VMExec* ctx, CCode* unit, VMBuffer* buffer, int32_t pc, int32_t index,
                                   const char* name) {
  void* block = buffer->m_prepared;
  ctx->unit = unit;
  ctx->buffer = buffer;
  ctx->name = name;
  ctx->code = buffer->m_code;
  ctx->codeLength = buffer->m_code != nullptr ? buffer->m_size : 0;
  ctx->offsetMap = static_cast<const int32_t*>(buffer->m_preparedJumps);
  ctx->fast = VMPrepared_Fast(block);
  ctx->pc = pc;
  ctx->index = index;
}
// Switches the context to a prepared unit's bytecode at a byte offset (VM_EnterUnit without the
// preparing; calls and returns use it).
inline void VM_EnterPreparedUnit(VMExec* ctx, CCode* unit, VMBuffer* buffer, int32_t pc, const char* name) {
  const int32_t length = buffer->m_code != nullptr ? buffer->m_size : 0;
  // Most units start at their first instruction.
  const int32_t index = pc == 0 ? 0 : pc < length ? static_cast<const int32_t*>(buffer->m_preparedJumps)[pc / 4] : 0;
  VM_EnterPreparedUnitAt(ctx, unit, buffer, pc, index, name);
}
