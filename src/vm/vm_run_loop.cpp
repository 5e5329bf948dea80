// The instruction loop without the debugger. Prepare gave every instruction an inline form
// (VMFastOp); the common ones run here on a program counter and instruction number held in
// registers, and everything else (and every case an inline form does not cover at run time) goes
// to the instruction's handler with the context brought up to date first.
#include <cstring>

#include "platform/stop_signal.h"
#include "runtime/builtin.h"
#include "runtime/devtools_interface.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/math_builtins.h"
#include "runtime/script.h"
#include "runtime/services.h"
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

// Scripts called lately, by id: the script, its unit and its bytecode as last looked up. An entry
// counts only while all three still are what the script table leads to, so the call goes on with
// the same pointers a lookup would give; the check runs beside the call instead of before it.
struct CallCacheEntry {
  CScript* script;
  CCode* unit;
  VMBuffer* buffer;
};
CallCacheEntry g_callCache[256];

}  // namespace

uint8_t* VM_RunFast(VMExec* ctx, uint8_t* sp) {
  static void* const kForms[kFastCount] = {
      &&handler, &&end,  &&pushArg, &&push8, &&push4, &&pushImm,    &&set,  &&add,      &&sub,
      &&mul,     &&div,  &&b,       &&bt,    &&bf,    &&callScript, &&retV, &&intToVar, &&popZV,
      &&constSet, &&constSetBranch, &&setBranch, &&constAdd, &&constSub, &&constMul, &&constDiv,
      &&argConstSetBranch, &&argConstAdd, &&argConstSub, &&argConstMul, &&argConstDiv, &&argRet, &&arithRet,
  };
  static_assert(kFastCount == 32, "one label per inline form");
  const uint8_t* code;
  const uint8_t* fast;
  const int32_t* offsetMap;
  int32_t pc;
  int32_t index;
  uint32_t word;
  RValue returned;  // the value an inline return hands the caller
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
    if (by <= 0 && StopSignal_BreaksScripts()) goto stop;                              \
    pc += by;                                                                      \
    index = offsetMap[pc / 4];                                                     \
    goto* kForms[fast[index]];                                                     \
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
  ctx->pc = pc;
  ctx->index = index;
  VM_StopRun(ctx);
  goto reload;

pushArg : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr) goto handler;
  const RValue& a = CurrentArguments[n];
  if (!PlainNumber(a)) goto handler;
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
  if (rb == 0) goto handler;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &l);
  if (lb == 0) goto handler;
  const bool v = VM_DecideNumber(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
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
    if (rb == 0) goto handler;                                          \
    const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &a);      \
    if (lb == 0) goto handler;                                          \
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
  if (lb == 0) goto push8;
  const bool v = VM_DecideNumber(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += lb - 8;
  VM_Write<int64_t>(sp, v ? 1 : 0);
  VM_NEXT_N(16, 2);
}

// push.d c, set.d.*, bt/bf: the answer goes straight to the branch.
constSetBranch : {
  if ((g_VMBranchCount + 1) % 4096 == 0) goto push8;
  word = VM_Read<uint32_t>(code + pc + 12);
  double r = 0;
  double l = 0;
  std::memcpy(&r, code + pc + 4, 8);
  const int32_t lb = DoubleAt(VM_SecondType(word), sp, &l);
  if (lb == 0) goto push8;
  const bool v = VM_DecideNumber(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += lb;
  VM_DECIDED_BRANCH(16, 3);
}

// set, bt/bf.
setBranch : {
  if ((g_VMBranchCount + 1) % 4096 == 0) goto set;
  word = VM_Read<uint32_t>(code + pc);
  double r = 0;
  double l = 0;
  const int32_t rb = DoubleAt(VM_FirstType(word), sp, &r);
  if (rb == 0) goto set;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &l);
  if (lb == 0) goto set;
  const bool v = VM_DecideNumber(static_cast<int32_t>((word >> 8) & 0xF), l - r, g_MathEpsilon);
  sp += rb + lb;
  VM_DECIDED_BRANCH(4, 2);
}

// push.v arg.#n, push.d c, set.v.d, bt/bf: the argument is read where it lies.
argConstSetBranch : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr) goto pushArg;
  const RValue& arg = CurrentArguments[n];
  if (!PlainNumber(arg) || (g_VMBranchCount + 1) % 4096 == 0) goto pushArg;
  word = VM_Read<uint32_t>(code + pc + 20);
  double r = 0;
  std::memcpy(&r, code + pc + 12, 8);
  const bool v = VM_DecideNumber(static_cast<int32_t>((word >> 8) & 0xF), arg.real - r, g_MathEpsilon);
  VM_DECIDED_BRANCH(24, 4);
}

// push.v arg.#n, push.d c, then add, sub, mul or div: a real value (an argument is a value, so the
// result is one).
#define VM_ARG_CONST_ARITH_FORM(label, expr)                                                          \
  label : {                                                                                           \
    const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;                                       \
    if (n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr) goto pushArg; \
    const RValue& arg = CurrentArguments[n];                                                          \
    if (!PlainNumber(arg)) goto pushArg;                                                              \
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
    if (lb == 0) goto push8;                                            \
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
  if ((g_VMBranchCount + 1) % 4096 == 0) goto handler;
  ++g_VMBranchCount;
  word = VM_Read<uint32_t>(code + pc);
  VM_JUMP();

bt:
  if ((g_VMBranchCount + 1) % 4096 == 0) goto handler;
  ++g_VMBranchCount;
  word = VM_Read<uint32_t>(code + pc);
  sp += 8;
  if (VM_Read<int32_t>(sp - 8) != 0) VM_JUMP();
  VM_NEXT(4);

bf:
  if ((g_VMBranchCount + 1) % 4096 == 0) goto handler;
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
  CCode* unit = cached.unit;
  VMBuffer* buffer = cached.buffer;
  if (id < 0 || id >= ScriptTable.count || cached.script == nullptr || ScriptTable.scripts[id] != cached.script ||
      cached.script->GetCode() != unit || unit->m_bytecode != buffer) {
    CScript* script = id >= 0 && id < ScriptTable.count ? ScriptTable.scripts[id] : nullptr;
    unit = script != nullptr ? script->GetCode() : nullptr;
    buffer = unit != nullptr ? unit->m_bytecode : nullptr;
    if (buffer != nullptr) cached = {script, unit, buffer};
  }
  if (buffer == nullptr || buffer->m_size <= 0 || buffer->m_prepared == nullptr ||
      static_cast<VMPreparedHeader*>(buffer->m_prepared)->refused != 0 || g_VMTrace || g_ProfilerRecording ||
      StopSignal_BreaksScripts() ||
      ((unit->m_argumentFlags & 4) == 0 && (unit->m_localCount != 0 || g_GCEnabled)) ||
      sp - ctx->stackBlock < static_cast<int64_t>(sizeof(VMCallFrame)) + VMBuffer_StackNeed(buffer)) {
    VM_SYNC();
    ctx->instructionStart = pc;
    ctx->pc = pc + 8;
    ctx->index = index + 1;
    sp = DoCallScript(word, sp, code + pc + 4, ctx);
    goto reload;
  }
  sp = reinterpret_cast<uint8_t*>(VM_WriteCallRecord(ctx, static_cast<int32_t>(word & 0xFFFF), sp, pc + 8, index + 1));
  ctx->locals = nullptr;
  ctx->localsGiven = 1;
  ++ctx->callDepth;
  ctx->unit = unit;
  ctx->buffer = buffer;
  code = buffer->m_code;
  fast = VMPrepared_Fast(buffer->m_prepared);
  offsetMap = static_cast<const int32_t*>(buffer->m_preparedJumps);
  pc = buffer->m_start;
  index = pc == 0 ? 0 : pc < buffer->m_size ? offsetMap[pc / 4] : 0;
  unsynced = true;
  goto* kForms[fast[index]];
}

// A return from a call without try hooks, with-frames, a locals object of its own or the profiler
// is undone here; the handler does every other.
#define VM_PLAIN_RETURN()                                                                                   \
  (ctx->callDepth != 0 && ctx->frame->buffer != nullptr && ctx->frame->hooks == nullptr &&                  \
   ctx->withFrames.empty() && !g_ProfilerRecording && (ctx->localsGiven != 0 || ctx->locals == nullptr))
retV:
  if (!VM_PLAIN_RETURN()) goto handler;
  std::memcpy(&returned, sp, sizeof returned);
  goto plainReturn;

// push.v arg.#n, ret.v.
argRet : {
  const uint32_t n = VM_Read<uint32_t>(code + pc + 4) & 0xFF;
  if (n >= static_cast<uint32_t>(CurrentArgumentCount) || CurrentArguments == nullptr) goto pushArg;
  const RValue& arg = CurrentArguments[n];
  if (!PlainNumber(arg) || !VM_PLAIN_RETURN()) goto pushArg;
  returned = arg;
  goto plainReturn;
}

// add, sub, mul or div, then ret.v: the result goes straight to the caller.
arithRet : {
  word = VM_Read<uint32_t>(code + pc);
  double b = 0;
  double a = 0;
  const int32_t rb = DoubleAt(VM_FirstType(word), sp, &b);
  if (rb == 0) goto arithAlone;
  const int32_t lb = DoubleAt(VM_SecondType(word), sp + rb, &a);
  if (lb == 0 || !VM_PLAIN_RETURN()) goto arithAlone;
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
  unsynced = true;
  sp = VM_LeaveCallRecord(ctx, frame) - sizeof returned;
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
#undef VM_DECIDED_BRANCH
#undef VM_SYNC
}
