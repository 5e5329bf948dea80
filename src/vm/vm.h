// The bytecode interpreter: execution contexts, call records on the value stack, the run loops and
// the call, branch and return handlers.
//
// On this stack every value takes its 64-bit width: ".d" and ".l" 8 bytes, ".f", ".i", ".b" and
// ".e" pushes 4, ".v" a whole 16-byte RValue, ".s" an 8-byte SharedString pointer. Nothing on the
// stack is aligned, so handlers read and write through memcpy.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/value.h"
#include "vm/vm_format.h"

class CCode;
class CInstance;
class KWObjectBase;
class VMBuffer;
struct VMExec;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);

// A try block entered during a call: its catch and finally byte offsets (-1 none), newest first.
struct TryHook {
  TryHook* next;
  int32_t catchTarget;
  int32_t finallyTarget;
};

// A script call's record, written on the value stack directly below the callee's arguments. Its
// pointers into the stack block are moved with it when the stack grows (VM_EnsureRoom). The
// caller's name is its unit's, so it is not kept.
struct VMCallFrame {
  VMCallFrame* previous;  // null: none
  RValue* callerArgs;     // the caller's argument values
  KWObjectBase* self;
  KWObjectBase* other;
  VMBuffer* buffer;  // null only in the bottom record of a context
  CCode* unit;
  TryHook* hooks;
  KWObjectBase* locals;
  int32_t savedPc;
  int32_t savedCallerIndex;
  int32_t savedArgCount;
  int32_t calleeArgCount;
  int32_t localsGiven;
};

// One run of a code unit; contexts chain while runs nest.
struct VMExec {
  VMExec* inner = nullptr;
  VMExec* outer = nullptr;
  uint8_t* stackBlock = nullptr;
  int32_t stackSize = 0;
  bool pooledBlock = false;
  int32_t localsGiven = 0;
  KWObjectBase* locals = nullptr;
  KWObjectBase* self = nullptr;
  KWObjectBase* other = nullptr;
  const uint8_t* code = nullptr;
  VMCallFrame* frame = nullptr;
  VMBuffer* buffer = nullptr;
  CCode* unit = nullptr;
  const char* name = "";
  int32_t pc = 0;
  int32_t index = 0;
  int32_t callDepth = 0;
  int32_t codeLength = 0;
  int32_t instructionStart = 0;
  const int32_t* offsetMap = nullptr;
  const uint8_t* fast = nullptr;  // per instruction: the run loop's inline form (handlers and byte
                                  // counts: VM_HandlerOf, VM_AuxOf)
  bool stopped = false;          // an interpreter error ended the run
  int32_t topReturn = 0;         // a top-level ret: 1 left a value, 2 left none; 3 a top-level exit
  std::vector<int64_t> withFrames;  // open with-frames, as distances from the stack's end
};

// The running context (null when no bytecode runs).
extern VMExec* g_VMCurrent;
// Branches taken since start-up; every 4096th pumps the window's messages.
extern uint32_t g_VMBranchCount;
extern bool g_VMTrace;
// Lists each unit to the debug console before it runs (no option turns it on).
extern bool g_VMListUnits;
extern bool g_VMIgnoreBadRefs;
// debug_event's multithreaded-collector switch; the collector runs on the main thread either way.
extern bool g_VMMultithreadGC;

// Runs a unit (its bytecode) with self, other and the given arguments; the value the code leaves
// becomes the result. A null locals object makes one of the unit's local count.
void VM_ExecuteCode(CCode* unit, KWObjectBase* self, KWObjectBase* other, RValue* result, KWObjectBase* locals,
                    int32_t argc, RValue* args, KWObjectBase* arguments);
// Nested runs allowed before "Stack overflow detected - %s".
constexpr int32_t kVMMaxNestedRuns = 1000;
extern int32_t g_VMNestedRuns;
// Script calls open at once in one run, and the bytes all running stacks may take together, before
// "Stack overflow detected - %s": a recursion without end stops there rather than eating memory.
constexpr int32_t kVMMaxCallDepth = 20000;
constexpr int64_t kVMMaxStackBytes = int64_t{64} << 20;

// An interpreter error: reported as Error_Raise reports (fatal unless captured), but the process
// ends with -1; the running context stops after the current instruction either way.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the context's run after the current instruction without an error (a stop signal came).
inline void VM_StopRun(VMExec* ctx) {
  ctx->stopped = true;
  ctx->pc = ctx->codeLength;
}

// Enters a script's bytecode as a call; args point at the arguments on the stack (argument 0 on
// top). Returns the new stack pointer.
uint8_t* VM_CallScript(CCode* unit, int32_t argc, uint8_t* args, VMExec* ctx, KWObjectBase* locals,
                       KWObjectBase* arguments);
// Closes the current call: releases its arguments and restores the caller. Returns the position
// above the callee's arguments.
uint8_t* VM_PopCallFrame(VMExec* ctx);
// Makes sure `bytes` more can be pushed below sp, growing (moving) the stack when not; returns the
// possibly moved sp.
uint8_t* VM_EnsureRoom(VMExec* ctx, uint8_t* sp, int64_t bytes);
// Switches the context to a unit's bytecode at a byte offset (prepares it first); false, with the
// error raised, when the unit is refused.
bool VM_EnterUnit(VMExec* ctx, CCode* unit, VMBuffer* buffer, int32_t pc);
// The handler-table position of a byte offset in the current unit.
inline void VM_JumpTo(VMExec* ctx, int32_t pc) {
  ctx->pc = pc;
  ctx->index = ctx->offsetMap[pc / 4];
}

// Frees the lists of the with-frames that lie below `above` (code being left by ret, exit or an
// error: their blocks never reach their popenv).
void VM_ReleaseWithFrames(VMExec* ctx, uint8_t* above);

// Releases what the current call's stack holds from sp up to its record, as prepare saw it before
// instruction n ran (after: once it ran); the top `kept` entries stay (their values moved on).
// Nothing is released when the shape's bytes are not exactly that span. Numbers need nothing and
// with-frames are VM_ReleaseWithFrames's.
void VM_ReleaseStackAt(VMExec* ctx, uint8_t* sp, int32_t n, bool after, int32_t kept);
// The instruction that started at ctx->instructionStart, or -1.
int32_t VM_CurrentInstruction(const VMExec* ctx);
// The same for a run left in the middle (an error, a stop, a throw caught elsewhere): the stack is
// as the instruction at ctx->instructionStart left it, or as it found it when it ran nothing.
void VM_ReleaseStoppedStack(VMExec* ctx, uint8_t* sp);

// The interface's slots.
bool VM_ArmExceptionHandler();
KWObjectBase* VM_KeepCurrentLocals();
void VM_PushTryHook(int32_t catchTarget, int32_t finallyTarget);
void VM_PopTryHook();
void VM_BindBytecode(CCode* unit, int32_t index);
void VM_Execute(CCode* unit, CInstance* self, CInstance* other, RValue* result, int32_t flags);
const char* VM_CurrentUnitName();

// Stack blocks: 32 KiB blocks cut from 1 MiB chunks; larger blocks come from the memory manager.
// A stack that grows at least doubles, so that the moves of a deep recursion cost what it pushed.
constexpr int32_t kVMStackBlockSize = 32768;
constexpr int32_t kVMStackGrowStep = 16384;
// Bytes held by the stacks of the running contexts that came from the memory manager.
extern int64_t g_VMGrownStackBytes;
uint8_t* VMStackPool_Take(int32_t size, bool* pooled);
void VMStackPool_Give(uint8_t* block, bool pooled);
void VMStackPool_Free();  // the chunks, at shutdown

// Typed stack access.
template <typename T>
inline T VM_Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void VM_Write(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
