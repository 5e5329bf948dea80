// Writing and undoing a script call's record: shared by the call and return handlers and the run
// loop's inline call and return, so both take the same steps.
#pragma once
#include "runtime/code.h"
#include "runtime/script.h"
#include "vm/vm_buffer.h"

// The name a unit runs under: its own, or "<unit>".
inline const char* VM_UnitName(const CCode* unit) {
  return unit != nullptr && unit->m_name != nullptr ? unit->m_name : "<unit>";
}

// Writes the record of a call below its arguments (args: argument 0 on top) and makes them the
// current arguments; the caller goes on at returnPc, instruction returnIndex. Entering the callee is
// left to the caller of this.
inline VMCallFrame* VM_WriteCallRecord(VMExec* ctx, int32_t argc, uint8_t* args, int32_t returnPc,
                                       int32_t returnIndex) {
  auto* frame = reinterpret_cast<VMCallFrame*>(args - sizeof(VMCallFrame));
  frame->previous = ctx->frame;
  frame->callerArgs = CurrentArguments;
  frame->self = ctx->self;
  frame->other = ctx->other;
  frame->buffer = ctx->buffer;
  frame->unit = ctx->unit;
  frame->hooks = nullptr;
  frame->locals = ctx->locals;
  frame->savedPc = returnPc;
  frame->savedCallerIndex = returnIndex;
  frame->savedArgCount = CurrentArgumentCount;
  frame->calleeArgCount = argc;
  frame->localsGiven = ctx->localsGiven;
  Script_SetArguments(reinterpret_cast<RValue*>(args), argc);
  ctx->frame = frame;
  return frame;
}

// The record as above, then the callee's prepared bytecode entered at its start. The caller made
// the room and leaves the callee's locals to set.
inline VMCallFrame* VM_PushCallRecord(VMExec* ctx, CCode* unit, VMBuffer* buffer, const char* name, int32_t argc,
                                      uint8_t* args, int32_t returnPc, int32_t returnIndex) {
  VMCallFrame* frame = VM_WriteCallRecord(ctx, argc, args, returnPc, returnIndex);
  VM_EnterPreparedUnit(ctx, unit, buffer, buffer->m_start, name);
  return frame;
}

// Releases n argument values (out of line: most arguments are numbers, which need nothing).
void VM_FreeArguments(RValue* v, int32_t n);
// Releases n argument values at sp and returns the position above them.
inline uint8_t* VM_DropArguments(uint8_t* sp, int32_t n) {
  auto* v = reinterpret_cast<RValue*>(sp);
  for (int32_t i = 0; i < n; ++i) {
    if (v[i].Kind() != VALUE_REAL && v[i].Kind() != VALUE_BOOL) {
      VM_FreeArguments(v + i, n - i);
      break;
    }
  }
  return sp + int64_t{16} * n;
}

// Puts the caller of the current record back (self, other, locals, the record below and its
// arguments) and drops the callee's arguments, leaving the caller's unit and position to enter; the
// callee's locals and try hooks are already released. Returns the position above the arguments.
inline uint8_t* VM_LeaveCallRecord(VMExec* ctx, VMCallFrame* frame) {
  const int32_t argc = frame->calleeArgCount;
  ctx->self = frame->self;
  ctx->other = frame->other;
  ctx->locals = frame->locals;
  ctx->localsGiven = frame->localsGiven;
  ctx->frame = frame->previous;
  Script_SetArguments(frame->callerArgs, frame->savedArgCount);
  return VM_DropArguments(reinterpret_cast<uint8_t*>(frame) + sizeof(VMCallFrame), argc);
}

// The same with the caller's unit entered again at its position.
inline uint8_t* VM_RestoreCaller(VMExec* ctx, VMCallFrame* frame) {
  // The caller's unit was prepared when it was entered.
  VM_EnterPreparedUnitAt(ctx, frame->unit, frame->buffer, frame->savedPc, frame->savedCallerIndex,
                         VM_UnitName(frame->unit));
  return VM_LeaveCallRecord(ctx, frame);
}
