// The instruction loop without the debugger. Prepare gave every instruction an inline form
// (VMFastOp); the common ones run here on a program counter and instruction number held in
// registers, and everything else (and every case an inline form does not cover at run time) goes
// to the instruction's handler with the context brought up to date first.
#include <cstring>

#include "platform/stop_signal.h"
#include "runtime/builtin.h"
#include "runtime/devtools_interface.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/js_exception.h"
#include "runtime/math_builtins.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "vm/vm_buffer.h"
#include "vm/vm_call_record.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_handlers.h"
#include "vm/vm_ops.h"

namespace {

// A ".d" operand, or a ".v" one holding a real or a bool, as a double with its stack bytes; 0
// bytes for any other.
inline int32_t DoubleAt(int32_t type, const uint8_t* p, double* d) {
  if (type == kVMDouble) {
    std::memcpy(d, p, 8);
    return 8;
  }
  RValue v;
  std::memcpy(&v, p, sizeof v);
  if (v.Kind() != VALUE_REAL && v.Kind() != VALUE_BOOL) return 0;
  *d = v.real;
  return 16;
}

inline bool PlainNumber(const RValue& v) { return v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL; }

// Add, sub, mul or div by the opcode; anything else divides, as the fused forms hold only these four.
inline double Arith(uint32_t op, double a, double b) {
  if (__builtin_expect(op == kOpAdd, 1)) return a + b;  // the commonest, laid out straight
  switch (op) {
    case kOpAdd:
      return a + b;
    case kOpSub:
      return a - b;
    case kOpMul:
      return a * b;
    default:
      return a / b;
  }
}

// The cell of the local variable an instruction's operand names (a push.l, push.v or pop.v.v of
// a local at p) when the running locals object keeps it at its map's home entry (or in slots);
// null sends the instruction the handler's whole way, which also makes a missing cell.
inline RValue* LocalCell(const VMExec* ctx, const uint8_t* p) {
  const KWObjectBase* locals = ctx->locals;
  if (locals == nullptr || locals->m_slotCount == 0) return nullptr;
  const int32_t slot = static_cast<int32_t>(VM_Read<uint32_t>(p + 4) & 0x0FFFFFFFu) - kVariableSlotBase;
  if (locals->m_slots != nullptr) return slot < locals->m_slotCount ? &locals->m_slots[slot] : nullptr;
  return static_cast<RValue*>(PropertyMap_HomeValue(locals->m_properties, slot));
}

// The running locals object's cells as the run loop last found them. Only handlers (and what they
// run), calls and returns add or drop a local or change the locals object, and each of them
// forgets the view (Forget); until then a cell found stays where it is (map entries point at
// their cells).
struct LocalsView {
  static constexpr uint32_t kCells = 8;
  uint32_t words[kCells];  // the operand words of the cells found lately, by word modulo kCells
  RValue* cells[kCells];
  const PropertyMapEntry* entries = nullptr;  // null: through LocalCell
  uint32_t mask = 0;
  bool known = false;
  // No operand word of a local is 0 (its id is past the builtin variables'); while the view is not
  // known, every word is 0.
  LocalsView() { std::memset(words, 0, sizeof words); }
  void Forget() {
    if (!known) return;
    std::memset(words, 0, sizeof words);
    known = false;
  }
};

__attribute__((noinline)) RValue* FindLocalCell(LocalsView& view, const VMExec* ctx, const uint8_t* p) {
  if (!view.known) {
    view.known = true;
    view.entries = nullptr;
    const KWObjectBase* locals = ctx->locals;
    if (locals != nullptr && locals->m_slotCount != 0 && locals->m_slots == nullptr && locals->m_properties != nullptr) {
      view.entries = locals->m_properties->m_entries;
      view.mask = static_cast<uint32_t>(locals->m_properties->m_mask);
    }
  }
  RValue* cell = nullptr;
  const uint32_t word = VM_Read<uint32_t>(p + 4);
  if (view.entries == nullptr) {
    cell = LocalCell(ctx, p);
  } else {
    const int32_t slot = static_cast<int32_t>(word & 0x0FFFFFFFu) - kVariableSlotBase;
    const uint32_t hash = PropertyMap_KeyHash(slot);
    const PropertyMapEntry& e = view.entries[hash & view.mask];
    if (e.m_hash == hash && e.m_key == slot) cell = static_cast<RValue*>(e.m_value);
  }
  if (cell != nullptr) {
    view.words[word % LocalsView::kCells] = word;
    view.cells[word % LocalsView::kCells] = cell;
  }
  return cell;
}

inline RValue* ViewedLocalCell(LocalsView& view, const VMExec* ctx, const uint8_t* p) {
  const uint32_t word = VM_Read<uint32_t>(p + 4);
  const uint32_t k = word % LocalsView::kCells;
  if (__builtin_expect(view.words[k] == word, 1)) return view.cells[k];
  return FindLocalCell(view, ctx, p);
}

// A real, as the fused forms over locals take it (anything else, a bool too, takes the
// instructions one by one).
inline bool Real(const RValue* v) { return v->kind == VALUE_REAL; }

// A value a cell copies as its 8 payload bytes, with nothing to count or release.
inline bool Scalar(const RValue& v) {
  return v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL || v.Kind() == VALUE_INT64;
}

// The constant of a push.d, push.i or pushi.e at p as a double; its bytes in the code.
inline int32_t ConstantAt(const uint8_t* p, double* d) {
  const uint32_t w = VM_Read<uint32_t>(p);
  if (VM_FirstType(w) == kVMDouble) {
    std::memcpy(d, p + 4, 8);
    return 12;
  }
  if (VM_HasOperand(w)) {
    *d = VM_Read<int32_t>(p + 4);
    return 8;
  }
  *d = VM_Immediate(w);
  return 4;
}

// Scripts called lately, by id: the script, its unit and its bytecode as last looked up. An entry
// counts only while all three still are what the script table leads to, so the call goes on with
// the same pointers a lookup would give; the check runs beside the call instead of before it.
// Only calls the run loop makes itself are kept: bytecode prepared and accepted, run without a
// locals object (unless the collector is on, which gives every call one).
struct CallCacheEntry {
  CScript* script;
  CCode* unit;
  VMBuffer* buffer;
  int64_t need;   // stack bytes below the arguments: the record and the deepest push
  bool gcLocals;  // the unit takes a locals object while the collector is on
};
CallCacheEntry g_callCache[256];

}  // namespace

uint8_t* VM_RunFast(VMExec* ctx, uint8_t* sp) {
  static void* const kForms[kFastCount] = {
      &&handler, &&end,  &&pushArg, &&push8, &&push4, &&pushImm,    &&set,  &&add,      &&sub,
      &&mul,     &&div,  &&b,       &&bt,    &&bf,    &&callScript, &&retV, &&intToVar, &&popZV,
      &&constSet, &&constSetBranch, &&setBranch, &&constAdd, &&constSub, &&constMul, &&constDiv,
      &&argConstSetBranch, &&argConstAdd, &&argConstSub, &&argConstMul, &&argConstDiv, &&argRet, &&arithRet,
      &&pushLocal, &&popLocal, &&localConstSetBranch, &&localConstArith, &&localConstArithPop, &&localLocalArith,
      &&localLocalArithPop,
  };
  static_assert(kFastCount == 39, "one label per inline form");
  const uint8_t* code;
  const uint8_t* fast;
  const int32_t* offsetMap;
  int32_t pc;
  int32_t index;
  uint32_t word;
  RValue returned;  // the value an inline return hands the caller
  LocalsView view;
  // An inline call or return keeps the entered unit's code, forms and map in the registers alone;
  // the context gets them (and the unit's name) when the loop hands over.
  bool unsynced = false;

#define VM_NEXT(size)                \
  do {                               \
    pc += (size);                    \
    ++index;                         \
    goto* kForms[fast[index]];       \
  } while (0)
#define VM_NEXT_N(size, n)           \
  do {                               \
    pc += (size);                    \
    index += (n);                    \
    goto* kForms[fast[index]];       \
  } while (0)
#define VM_SYNC()                                                                    \
  do {                                                                               \
    if (unsynced) {                                                                  \
      ctx->name = VM_UnitName(ctx->unit);                                            \
      ctx->code = code;                                                              \
      ctx->codeLength = ctx->buffer->m_code != nullptr ? ctx->buffer->m_size : 0;    \
      ctx->offsetMap = offsetMap;                                                    \
      ctx->fast = fast;                                                              \
      unsynced = false;                                                              \
    }                                                                                \
  } while (0)
// A backward branch asks whether a stop signal came (one relaxed load): a loop ends there.
#define VM_JUMP()                                                                  \
  do {                                                                             \
    const int32_t by = VM_BranchOffset(word) * 4;                                  \
    if (__builtin_expect(StopSignal_BreaksScripts(), 0) && by <= 0) goto stop;     \
    pc += by;                                                                      \
    index = offsetMap[static_cast<uint32_t>(pc) / 4];                              \
    goto* kForms[fast[index]];                                                     \
  } while (0)
// VM_NEXT_N where a loop's body ends: a b after the instructions is taken at once, as its form
// would take it (every 4096th branch still goes to the handler).
#define VM_NEXT_N_THROUGH_B(size, n)                                                       \
  do {                                                                                     \
    pc += (size);                                                                          \
    index += (n);                                                                          \
    if (fast[index] == kFastB && (g_VMBranchCount + 1) % 4096 != 0) {                      \
      ++g_VMBranchCount;                                                                   \
      word = VM_Read<uint32_t>(code + pc);                                                 \
      VM_JUMP();                                                                           \
    }                                                                                      \
    goto* kForms[fast[index]];                                                             \
  } while (0)

// A comparison decided as v, then its bt or bf at pc + at, the last of n fused instructions.
#define VM_DECIDED_BRANCH(at, n)                  \
  do {                                            \
    ++g_VMBranchCount;                            \
    word = VM_Read<uint32_t>(code + pc + (at));   \
    if (v == (VM_SlotOf(word) == kSlotBT)) {      \
      pc += (at);                                 \
      VM_JUMP();                                  \
    }                                             \
    VM_NEXT_N((at) + 4, n);                       \
  } while (0)

reload:
  view.Forget();
  if (ctx->pc >= ctx->codeLength || JS_Unwinding != 0 || g_VMDebugRun) return sp;
  code = ctx->code;
  fast = ctx->fast;
  offsetMap = ctx->offsetMap;
  pc = ctx->pc;
  index = ctx->index;
  goto* kForms[fast[index]];

handler:
  VM_SYNC();
  word = VM_Read<uint32_t>(code + pc);
  ctx->instructionStart = pc;
  ctx->pc = pc + VM_InstructionSize(word);
  ctx->index = index + 1;
  sp = VM_HandlerOf(ctx, index)(word, sp, code + pc + 4, ctx);
  goto reload;

end:
  VM_SYNC();
  ctx->pc = pc;
  ctx->index = index;
  return sp;

stop:
  VM_SYNC();
  ctx->instructionStart = pc;
  ctx->pc = pc;
  ctx->index = index;
  VM_StopRun(ctx);
  goto reload;

pushArg : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (__builtin_expect(n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr, 0)) goto handler;
  const RValue& a = CurrentArguments[n];
  if (__builtin_expect(!PlainNumber(a), 0)) goto handler;
  sp -= 16;
  std::memcpy(sp, &a, sizeof a);
  VM_NEXT(8);
}

push8:
  sp -= 8;
  std::memcpy(sp, code + pc + 4, 8);
  VM_NEXT(12);

push4:
  sp -= 8;
  VM_Write<int64_t>(sp, 0);
  std::memcpy(sp, code + pc + 4, 4);
  VM_NEXT(8);

pushImm:
  word = VM_Read<uint32_t>(code + pc);
  sp -= 8;
  VM_Write<int64_t>(sp, 0);
  VM_Write<int32_t>(sp, VM_Immediate(word));
  VM_NEXT(VM_InstructionSize(word));

set : {
  word = VM_Read<uint32_t>(code + pc);
  double r = 0;
  double l = 0;
  const int32_t rb = DoubleAt(VM_FirstType(word), sp, &r);
  if (__builtin_expect(rb == 0, 0)) goto handler;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &l);
  if (__builtin_expect(lb == 0, 0)) goto handler;
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += rb + lb - 8;
  VM_Write<int64_t>(sp, v ? 1 : 0);
  VM_NEXT(4);
}

#define VM_ARITH_FORM(label, expr)                                      \
  label : {                                                             \
    word = VM_Read<uint32_t>(code + pc);                                \
    double b = 0;                                                       \
    double a = 0;                                                       \
    const int32_t rb = DoubleAt(VM_FirstType(word), sp, &b);            \
    if (__builtin_expect(rb == 0, 0)) goto handler;                                          \
    const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &a);      \
    if (__builtin_expect(lb == 0, 0)) goto handler;                                          \
    sp += rb + lb;                                                      \
    const double r = (expr);                                            \
    if ((rb | lb) == 8) {                                               \
      sp -= 8;                                                          \
      VM_Write<double>(sp, r);                                          \
    } else {                                                            \
      RValue out;                                                       \
      out.real = r;                                                     \
      out.flags = 0;                                                    \
      out.kind = VALUE_REAL;                                            \
      sp -= 16;                                                         \
      std::memcpy(sp, &out, sizeof out);                                \
    }                                                                   \
    VM_NEXT(4);                                                         \
  }
  VM_ARITH_FORM(add, a + b)
  VM_ARITH_FORM(sub, a - b)
  VM_ARITH_FORM(mul, a * b)
  VM_ARITH_FORM(div, a / b)
#undef VM_ARITH_FORM

// push.d c, set.d.*: the constant is the right side, never pushed. Any other left side: the push
// alone, the set after it as usual.
constSet : {
  word = VM_Read<uint32_t>(code + pc + 12);
  double r = 0;
  double l = 0;
  std::memcpy(&r, code + pc + 4, 8);
  const int32_t lb = DoubleAt(VM_SecondType(word), sp, &l);
  if (__builtin_expect(lb == 0, 0)) goto push8;
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += lb - 8;
  VM_Write<int64_t>(sp, v ? 1 : 0);
  VM_NEXT_N(16, 2);
}

// push.d c, set.d.*, bt/bf: the answer goes straight to the branch.
constSetBranch : {
  if (__builtin_expect((g_VMBranchCount + 1) % 4096 == 0, 0)) goto push8;
  word = VM_Read<uint32_t>(code + pc + 12);
  double r = 0;
  double l = 0;
  std::memcpy(&r, code + pc + 4, 8);
  const int32_t lb = DoubleAt(VM_SecondType(word), sp, &l);
  if (__builtin_expect(lb == 0, 0)) goto push8;
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += lb;
  VM_DECIDED_BRANCH(16, 3);
}

// set, bt/bf.
setBranch : {
  if (__builtin_expect((g_VMBranchCount + 1) % 4096 == 0, 0)) goto set;
  word = VM_Read<uint32_t>(code + pc);
  double r = 0;
  double l = 0;
  const int32_t rb = DoubleAt(VM_FirstType(word), sp, &r);
  if (__builtin_expect(rb == 0, 0)) goto set;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &l);
  if (__builtin_expect(lb == 0, 0)) goto set;
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += rb + lb;
  VM_DECIDED_BRANCH(4, 2);
}

// push.v arg.#n, push.d c, set.v.d, bt/bf: the argument is read where it lies.
argConstSetBranch : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (__builtin_expect(n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr, 0)) goto pushArg;
  const RValue& arg = CurrentArguments[n];
  if (__builtin_expect(!PlainNumber(arg) || (g_VMBranchCount + 1) % 4096 == 0, 0)) goto pushArg;
  word = VM_Read<uint32_t>(code + pc + 20);
  double r = 0;
  std::memcpy(&r, code + pc + 12, 8);
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), arg.real - r, g_MathEpsilon);
  VM_DECIDED_BRANCH(24, 4);
}

// push.v arg.#n, push.d c, then add, sub, mul or div: a real value (an argument is a value, so the
// result is one).
#define VM_ARG_CONST_ARITH_FORM(label, expr)                                                          \
  label : {                                                                                           \
    const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;                                       \
    if (__builtin_expect(n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr, 0)) goto pushArg; \
    const RValue& arg = CurrentArguments[n];                                                          \
    if (__builtin_expect(!PlainNumber(arg), 0)) goto pushArg;                                                              \
    double b = 0;                                                                                     \
    std::memcpy(&b, code + pc + 12, 8);                                                               \
    const double a = arg.real;                                                                        \
    RValue out;                                                                                       \
    out.real = (expr);                                                                                \
    out.flags = 0;                                                                                    \
    out.kind = VALUE_REAL;                                                                            \
    sp -= 16;                                                                                         \
    std::memcpy(sp, &out, sizeof out);                                                                \
    VM_NEXT_N(24, 3);                                                                                 \
  }
  VM_ARG_CONST_ARITH_FORM(argConstAdd, a + b)
  VM_ARG_CONST_ARITH_FORM(argConstSub, a - b)
  VM_ARG_CONST_ARITH_FORM(argConstMul, a * b)
  VM_ARG_CONST_ARITH_FORM(argConstDiv, a / b)
#undef VM_ARG_CONST_ARITH_FORM

// push.d c, then add, sub, mul or div with the constant on the right.
#define VM_CONST_ARITH_FORM(label, expr)                                \
  label : {                                                             \
    word = VM_Read<uint32_t>(code + pc + 12);                           \
    double b = 0;                                                       \
    double a = 0;                                                       \
    std::memcpy(&b, code + pc + 4, 8);                                  \
    const int32_t lb = DoubleAt(VM_SecondType(word), sp, &a);           \
    if (__builtin_expect(lb == 0, 0)) goto push8;                                            \
    sp += lb;                                                           \
    const double r = (expr);                                            \
    if (lb == 8) {                                                      \
      sp -= 8;                                                          \
      VM_Write<double>(sp, r);                                          \
    } else {                                                            \
      RValue out;                                                       \
      out.real = r;                                                     \
      out.flags = 0;                                                    \
      out.kind = VALUE_REAL;                                            \
      sp -= 16;                                                         \
      std::memcpy(sp, &out, sizeof out);                                \
    }                                                                   \
    VM_NEXT_N(16, 2);                                                   \
  }
  VM_CONST_ARITH_FORM(constAdd, a + b)
  VM_CONST_ARITH_FORM(constSub, a - b)
  VM_CONST_ARITH_FORM(constMul, a * b)
  VM_CONST_ARITH_FORM(constDiv, a / b)
#undef VM_CONST_ARITH_FORM

// Every 4096th branch pumps the window's messages: the handler does that one.
b:
  if (__builtin_expect((g_VMBranchCount + 1) % 4096 == 0, 0)) goto handler;
  ++g_VMBranchCount;
  word = VM_Read<uint32_t>(code + pc);
  VM_JUMP();

bt:
  if (__builtin_expect((g_VMBranchCount + 1) % 4096 == 0, 0)) goto handler;
  ++g_VMBranchCount;
  word = VM_Read<uint32_t>(code + pc);
  sp += 8;
  if (VM_Read<int32_t>(sp - 8) != 0) VM_JUMP();
  VM_NEXT(4);

bf:
  if (__builtin_expect((g_VMBranchCount + 1) % 4096 == 0, 0)) goto handler;
  ++g_VMBranchCount;
  word = VM_Read<uint32_t>(code + pc);
  sp += 8;
  if (VM_Read<int32_t>(sp - 8) == 0) VM_JUMP();
  VM_NEXT(4);

// A call to a script whose bytecode is prepared, that needs no locals object and fits the stack
// is made here; the handler makes every other.
callScript : {
  word = VM_Read<uint32_t>(code + pc);
  const int32_t id = VM_Read<int32_t>(code + pc + 4) - kCallIdScriptBase;
  CallCacheEntry& cached = g_callCache[id & 255];
  if (__builtin_expect(static_cast<uint32_t>(id) >= static_cast<uint32_t>(ScriptTable.count) ||
                           cached.script == nullptr || ScriptTable.scripts[id] != cached.script ||
                           cached.script->GetCode() != cached.unit || cached.unit->m_bytecode != cached.buffer,
                       0)) {
    CScript* script = Script_Get(id);
    CCode* unit = script != nullptr ? script->GetCode() : nullptr;
    VMBuffer* buffer = unit != nullptr ? unit->m_bytecode : nullptr;
    if (buffer != nullptr && buffer->m_size > 0 && buffer->m_prepared != nullptr &&
        static_cast<VMPreparedHeader*>(buffer->m_prepared)->refused == 0 &&
        ((unit->m_argumentFlags & 4) != 0 || unit->m_localCount == 0)) {
      cached = {script, unit, buffer, static_cast<int64_t>(sizeof(VMCallFrame)) + VMBuffer_StackNeed(buffer),
                (unit->m_argumentFlags & 4) == 0};
    } else {
      goto callByHandler;
    }
  }
  if (__builtin_expect(g_VMTrace || g_ProfilerRecording || StopSignal_BreaksScripts() ||
                           (cached.gcLocals && g_GCEnabled) || sp - ctx->stackBlock < cached.need ||
                           ctx->callDepth >= kVMMaxCallDepth,
                       0)) {
    goto callByHandler;
  }
  CCode* const unit = cached.unit;
  VMBuffer* const buffer = cached.buffer;
  sp = reinterpret_cast<uint8_t*>(VM_WriteCallRecord(ctx, static_cast<int32_t>(word & 0xFFFF), sp, pc + 8, index + 1));
  ctx->locals = nullptr;
  view.Forget();
  ctx->localsGiven = 1;
  ++ctx->callDepth;
  ctx->unit = unit;
  ctx->buffer = buffer;
  code = buffer->m_code;
  fast = VMPrepared_Fast(buffer->m_prepared);
  offsetMap = static_cast<const int32_t*>(buffer->m_preparedJumps);
  pc = buffer->m_start;
  ctx->instructionStart = pc;  // the place errors name stays inside the running unit
  index = pc == 0 ? 0 : pc < buffer->m_size ? offsetMap[pc / 4] : 0;
  unsynced = true;
  goto* kForms[fast[index]];
}

callByHandler:
  VM_SYNC();
  ctx->instructionStart = pc;
  ctx->pc = pc + 8;
  ctx->index = index + 1;
  sp = DoCallScript(word, sp, code + pc + 4, ctx);
  goto reload;

// A return from a call without try hooks, with-frames, a locals object of its own or the profiler
// is undone here; the handler does every other.
#define VM_PLAIN_RETURN()                                                                                   \
  (ctx->callDepth != 0 && ctx->frame->buffer != nullptr && ctx->frame->hooks == nullptr &&                  \
   ctx->withFrames.empty() && !g_ProfilerRecording && (ctx->localsGiven != 0 || ctx->locals == nullptr))
retV:
  if (__builtin_expect(!VM_PLAIN_RETURN(), 0)) goto handler;
  std::memcpy(&returned, sp, sizeof returned);
  goto plainReturn;

// push.v arg.#n, ret.v.
argRet : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (__builtin_expect(n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr, 0)) goto pushArg;
  const RValue& arg = CurrentArguments[n];
  if (__builtin_expect(!PlainNumber(arg) || !VM_PLAIN_RETURN(), 0)) goto pushArg;
  returned = arg;
  goto plainReturn;
}

// add, sub, mul or div, then ret.v: the result goes straight to the caller.
arithRet : {
  word = VM_Read<uint32_t>(code + pc);
  double b = 0;
  double a = 0;
  const int32_t rb = DoubleAt(VM_FirstType(word), sp, &b);
  if (__builtin_expect(rb == 0, 0)) goto arithAlone;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &a);
  if (__builtin_expect(lb == 0 || !VM_PLAIN_RETURN(), 0)) goto arithAlone;
  returned.real = Arith(VM_OpcodeOf(word) & 0x1F, a, b);
  returned.flags = 0;
  returned.kind = VALUE_REAL;
  goto plainReturn;
}

// The arithmetic of arithRet on its own, the ret.v after it as usual.
arithAlone:
  switch (VM_OpcodeOf(word) & 0x1F) {
    case kOpAdd:
      goto add;
    case kOpSub:
      goto sub;
    case kOpMul:
      goto mul;
    default:
      goto div;
  }

plainReturn : {
  --ctx->callDepth;
  VMCallFrame* frame = ctx->frame;
  VMBuffer* buffer = frame->buffer;
  ctx->unit = frame->unit;
  ctx->buffer = buffer;
  code = buffer->m_code;
  fast = VMPrepared_Fast(buffer->m_prepared);
  offsetMap = static_cast<const int32_t*>(buffer->m_preparedJumps);
  pc = frame->savedPc;
  index = frame->savedCallerIndex;
  ctx->instructionStart = pc;
  unsynced = true;
  sp = VM_LeaveCallRecord(ctx, frame) - sizeof returned;
  view.Forget();
  std::memcpy(sp, &returned, sizeof returned);
  if (JS_Unwinding != 0) {  // releasing an argument ran code
    VM_SYNC();
    ctx->pc = pc;
    ctx->index = index;
    goto reload;
  }
  goto* kForms[fast[index]];
}
#undef VM_PLAIN_RETURN

pushLocal : {
  const RValue* cell = ViewedLocalCell(view, ctx, code + pc);
  if (__builtin_expect(cell == nullptr || !Scalar(*cell), 0)) goto handler;
  sp -= 16;
  std::memcpy(sp, cell, sizeof *cell);
  VM_NEXT(8);
}

// The cell keeps its flags, as every store into a set variable does.
popLocal : {
  RValue* cell = ViewedLocalCell(view, ctx, code + pc);
  RValue v;
  std::memcpy(&v, sp, sizeof v);
  if (__builtin_expect(cell == nullptr || !Scalar(*cell) || !Scalar(v), 0)) goto handler;
  cell->v64 = v.v64;
  cell->kind = v.kind;
  sp += 16;
  VM_NEXT_N_THROUGH_B(8, 1);
}

// push local, a constant, set, bt/bf.
localConstSetBranch : {
  const RValue* cell = ViewedLocalCell(view, ctx, code + pc);
  if (__builtin_expect(cell == nullptr || !Real(cell) || (g_VMBranchCount + 1) % 4096 == 0, 0)) goto pushLocal;
  double r = 0;
  const int32_t at = 8 + ConstantAt(code + pc + 8, &r);
  word = VM_Read<uint32_t>(code + pc + at);
  const bool v = VM_DecideNumberOfKind(static_cast<int32_t>((word >> 8) & 0xF), cell->real - r, g_MathEpsilon);
  VM_DECIDED_BRANCH(at + 4, 4);
}

// push local, a constant, the arithmetic: a real value (a local is a value).
localConstArith : {
  const RValue* cell = ViewedLocalCell(view, ctx, code + pc);
  if (__builtin_expect(cell == nullptr || !Real(cell), 0)) goto pushLocal;
  double b = 0;
  const int32_t at = 8 + ConstantAt(code + pc + 8, &b);
  word = VM_Read<uint32_t>(code + pc + at);
  RValue out;
  out.real = Arith(VM_OpcodeOf(word) & 0x1F, cell->real, b);
  out.flags = 0;
  out.kind = VALUE_REAL;
  sp -= 16;
  std::memcpy(sp, &out, sizeof out);
  VM_NEXT_N(at + 4, 3);
}

// The same into a local that holds a plain number (it keeps its flags).
localConstArithPop : {
  const RValue* cell = ViewedLocalCell(view, ctx, code + pc);
  if (__builtin_expect(cell == nullptr || !Real(cell), 0)) goto pushLocal;
  double b = 0;
  const int32_t at = 8 + ConstantAt(code + pc + 8, &b);
  RValue* into = ViewedLocalCell(view, ctx, code + pc + at + 4);
  if (__builtin_expect(into == nullptr || !Real(into), 0)) goto localConstArith;
  word = VM_Read<uint32_t>(code + pc + at);
  into->real = Arith(VM_OpcodeOf(word) & 0x1F, cell->real, b);
  into->kind = VALUE_REAL;
  VM_NEXT_N_THROUGH_B(at + 12, 4);
}

// push local, push local, the arithmetic.
localLocalArith : {
  const RValue* left = ViewedLocalCell(view, ctx, code + pc);
  const RValue* right = ViewedLocalCell(view, ctx, code + pc + 8);
  if (__builtin_expect(left == nullptr || right == nullptr || !Real(left) || !Real(right), 0)) goto pushLocal;
  word = VM_Read<uint32_t>(code + pc + 16);
  RValue out;
  out.real = Arith(VM_OpcodeOf(word) & 0x1F, left->real, right->real);
  out.flags = 0;
  out.kind = VALUE_REAL;
  sp -= 16;
  std::memcpy(sp, &out, sizeof out);
  VM_NEXT_N(20, 3);
}

localLocalArithPop : {
  const RValue* left = ViewedLocalCell(view, ctx, code + pc);
  const RValue* right = ViewedLocalCell(view, ctx, code + pc + 8);
  if (__builtin_expect(left == nullptr || right == nullptr || !Real(left) || !Real(right), 0)) goto pushLocal;
  RValue* into = ViewedLocalCell(view, ctx, code + pc + 20);
  if (__builtin_expect(into == nullptr || !Real(into), 0)) goto localLocalArith;
  word = VM_Read<uint32_t>(code + pc + 16);
  into->real = Arith(VM_OpcodeOf(word) & 0x1F, left->real, right->real);
  into->kind = VALUE_REAL;
  VM_NEXT_N_THROUGH_B(28, 4);
}

intToVar : {
  RValue out;
  out.real = VM_Read<int32_t>(sp);
  out.flags = 0;
  out.kind = VALUE_REAL;
  sp -= 8;
  std::memcpy(sp, &out, sizeof out);
  VM_NEXT(4);
}

popZV : {
  RValue v;
  std::memcpy(&v, sp, sizeof v);
  if (!PlainNumber(v)) goto handler;
  sp += 16;
  VM_NEXT(4);
}

#undef VM_NEXT
#undef VM_NEXT_N
#undef VM_JUMP
#undef VM_NEXT_N_THROUGH_B
#undef VM_DECIDED_BRANCH
#undef VM_SYNC
}
