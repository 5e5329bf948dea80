// Writing and undoing a script call's record: shared by the call and return handlers and the run
// loop's inline call and return, so both take the same steps.
#pragma once
#include "runtime/code.h"
#include "runtime/script.h"
#include "vm/vm_buffer.h"

// Writes the record of a call below its arguments (args: argument 0 on top), makes them the current
// arguments and enters the callee's prepared bytecode at its start; the caller goes on at returnPc,
// instruction returnIndex. The caller made the room and leaves the callee's locals to set.
inline VMCallFrame* VM_PushCallRecord(VMExec* ctx, CCode* unit, VMBuffer* buffer, const char* name, int32_t argc,
                                      uint8_t* args, int32_t returnPc, int32_t returnIndex) {
  auto* frame = reinterpret_cast<VMCallFrame*>(args - sizeof(VMCallFrame));
  uint8_t* end = ctx->stackBlock + ctx->stackSize;
  frame->savedPc = returnPc;
  frame->savedArgCount = CurrentArgumentCount;
  frame->previousFromEnd = ctx->frame != nullptr ? end - reinterpret_cast<uint8_t*>(ctx->frame) : -1;
  frame->self = ctx->self;
  frame->other = ctx->other;
  frame->buffer = ctx->buffer;
  frame->unit = ctx->unit;
  frame->name = ctx->name;
  frame->hooks = nullptr;
  frame->localsGiven = ctx->localsGiven;
  frame->savedCallerIndex = returnIndex;
  frame->locals = ctx->locals;
  auto* current = reinterpret_cast<uint8_t*>(CurrentArguments);
  if (current >= ctx->stackBlock && current <= end) {
    frame->argsFromEnd = end - current;
    frame->outsideArgs = nullptr;
  } else {
    frame->argsFromEnd = -1;
    frame->outsideArgs = CurrentArguments;
  }
  frame->calleeArgCount = argc;
  frame->reserved = 0;
  CurrentArguments = reinterpret_cast<RValue*>(args);
  CurrentArgumentCount = argc;
  ctx->frame = frame;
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

// Puts the caller of the current record back (self, other, locals, unit and position, its
// arguments) and drops the callee's arguments; the callee's locals and try hooks are already
// released. Returns the position above the arguments.
inline uint8_t* VM_RestoreCaller(VMExec* ctx, VMCallFrame* frame) {
  const int32_t argc = frame->calleeArgCount;
  ctx->self = frame->self;
  ctx->other = frame->other;
  ctx->locals = frame->locals;
  ctx->localsGiven = frame->localsGiven;
  uint8_t* end = ctx->stackBlock + ctx->stackSize;
  // The caller's unit was prepared when it was entered.
  VM_EnterPreparedUnitAt(ctx, frame->unit, frame->buffer, frame->savedPc, frame->savedCallerIndex, frame->name);
  ctx->frame = frame->previousFromEnd >= 0 ? reinterpret_cast<VMCallFrame*>(end - frame->previousFromEnd) : nullptr;
  CurrentArguments =
      frame->argsFromEnd >= 0 ? reinterpret_cast<RValue*>(end - frame->argsFromEnd) : frame->outsideArgs;
  CurrentArgumentCount = frame->savedArgCount;
  return VM_DropArguments(reinterpret_cast<uint8_t*>(frame) + sizeof(VMCallFrame), argc);
}
