/*
 * Runs a bytecode unit on a stack of its own and hands back its result. VM_ExecuteCode lays the
 * arguments at the high end of a block with the bottom frame below them, links the context in at
 * g_VMCurrent and lets RunLoop work until the code ends, stops or throws past it. The stack grows
 * downward, so VM_EnsureRoom moves it to a bigger block by keeping distances from the end.
 * Afterwards the prepared code's stack shapes tell which leftover entries to release, and the
 * shared state is put back before the block is returned.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "vm/vm.h"
#include "vm/vm_buffer.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_handlers.h"
#include "vm/vm_listing.h"

VMExec* g_VMCurrent = nullptr;
uint32_t g_VMBranchCount = 0;
bool g_VMTrace = false;
bool g_VMListUnits = false;
bool g_VMIgnoreBadRefs = false;
bool g_VMMultithreadGC = false;
int32_t g_VMNestedRuns = 0;
int64_t g_VMGrownStackBytes = 0;

namespace {

constexpr size_t kChunkSize = 1u << 20;

struct StackPool {
  std::vector<uint8_t*> chunks;
  std::vector<uint8_t*> free;
};
// Lives for the process: blocks may still be out when static destructors run.
StackPool& Pool() {
  static StackPool* pool = new StackPool;
  return *pool;
}

}  // namespace

// Requests up to kVMStackBlockSize get a whole pool block, larger ones heap memory. The caller
// must keep *pooled for VMStackPool_Give, which can't tell the two apart by the pointer.
uint8_t* VMStackPool_Take(int32_t size, bool* pooled) {
  if (size > kVMStackBlockSize) {
    *pooled = false;
    return static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size)));
  }
  StackPool& pool = Pool();
  if (pool.free.empty()) {
    auto* chunk = static_cast<uint8_t*>(Memory_Alloc(kChunkSize));
    pool.chunks.push_back(chunk);
    for (size_t at = 0; at + kVMStackBlockSize <= kChunkSize; at += kVMStackBlockSize) pool.free.push_back(chunk + at);
  }
  *pooled = true;
  uint8_t* block = pool.free.back();
  pool.free.pop_back();
  return block;
}

void VMStackPool_Give(uint8_t* block, bool pooled) {
  if (block == nullptr) return;
  if (pooled) {
    Pool().free.push_back(block);
  } else {
    Memory_Free(block);
  }
}

// Pooled blocks are pieces of the chunks, so none may be in use by now. The free list goes too, or
// the next take would hand out freed memory.
void VMStackPool_Free() {
  StackPool& pool = Pool();
  for (uint8_t* chunk : pool.chunks) Memory_Free(chunk);
  pool.chunks.clear();
  pool.free.clear();
}

void VM_Error(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_VMCurrent != nullptr) {
    // Both are needed: pc at the code's end leaves the inner loop of RunLoop, and stopped keeps
    // that end from counting as a called script's return with the value 0.
    g_VMCurrent->stopped = true;
    g_VMCurrent->pc = g_VMCurrent->codeLength;
  }
  Error_SetPending(true);
  if (g_ErrorState.captureFlag) return;
  // -1, so that an exit tells the interpreter's errors from compiled code's (1).
  Error_RaiseText(text, -1);
}

// Sees that `bytes` lie free below sp, moving the whole stack when they don't; a caller must go on
// with the returned pointer, as old ones into the block are then stale. On overflow sp comes back
// unchanged with the current context stopped, so the result alone doesn't prove that there is
// room.
uint8_t* VM_EnsureRoom(VMExec* ctx, uint8_t* sp, int64_t bytes) {
  if (sp - ctx->stackBlock >= bytes) return sp;
  const int64_t used = ctx->stackBlock + ctx->stackSize - sp;
  int64_t size = std::max<int64_t>(int64_t{2} * ctx->stackSize, ctx->stackSize + kVMStackGrowStep);
  if (size < used + bytes) size = used + bytes + kVMStackGrowStep;
  // The block being replaced will be given up, so its counted bytes are available again: with a
  // limit of 100, 60 grown and 20 of them held here, room is 100 - (60 - 20) = 60. A pool block
  // isn't in the count.
  const int64_t held = ctx->pooledBlock ? 0 : ctx->stackSize;
  const int64_t room = kVMMaxStackBytes - (g_VMGrownStackBytes - held);
  // Doubling may ask more than is left while what is needed still fits.
  if (size > room) size = used + bytes;
  if (size > room) {
    VM_Error("Stack overflow detected - %s", ctx->name);
    return sp;
  }
  auto* block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size)));
  g_VMGrownStackBytes += size - held;
  uint8_t* oldEnd = ctx->stackBlock + ctx->stackSize;
  uint8_t* newEnd = block + size;
  std::memcpy(newEnd - used, sp, static_cast<size_t>(used));
  // One shift serves all pointers into the stack: with ends at 0x2000 and 0x9000, a frame at
  // 0x1F00 moves to 0x8F00. Pointers outside the old block, null among them, stay as they are.
  const int64_t shift = newEnd - oldEnd;
  auto moved = [&](void* p) -> uint8_t* {
    auto* b = static_cast<uint8_t*>(p);
    return b >= ctx->stackBlock && b <= oldEnd ? b + shift : b;
  };
  ctx->frame = reinterpret_cast<VMCallFrame*>(moved(ctx->frame));
  // ctx->frame already points at the copy and f->previous is moved before the step to it, so the
  // walk stays in the new block until the bottom frame's null.
  for (VMCallFrame* f = ctx->frame; f != nullptr; f = f->previous) {
    f->previous = reinterpret_cast<VMCallFrame*>(moved(f->previous));
    f->callerArgs = reinterpret_cast<RValue*>(moved(f->callerArgs));
  }
  Script_MoveArguments(reinterpret_cast<RValue*>(moved(CurrentArguments)));
  if (JS_HandlerContext == ctx) JS_SetHandlerFrame(moved(JS_HandlerFrame));
  VMStackPool_Give(ctx->stackBlock, ctx->pooledBlock);
  ctx->stackBlock = block;
  ctx->stackSize = static_cast<int32_t>(size);
  ctx->pooledBlock = false;
  return sp + shift;
}

bool VM_EnterUnit(VMExec* ctx, CCode* unit, VMBuffer* buffer, int32_t pc) {
  const char* name = unit != nullptr && unit->m_name != nullptr ? unit->m_name : "<unit>";
  if (!VMBuffer_Ready(buffer, name)) return false;
  VM_EnterPreparedUnit(ctx, unit, buffer, pc, name);
  return true;
}

namespace {

int32_t EntryBytes(uint8_t e) { return e == kVMEntryValue ? 16 : e == kVMEntryWith ? 40 : 8; }

// A shape starts with a 2-byte count, then has one kind byte per entry from the bottom of the
// stack to its top.
int32_t ShapeCount(const uint8_t* shape) {
  uint16_t count;
  std::memcpy(&count, shape, 2);
  return count;
}

int64_t ShapeBytes(const uint8_t* shape) {
  int64_t bytes = 0;
  for (int32_t i = 0; i < ShapeCount(shape); ++i) bytes += EntryBytes(shape[2 + i]);
  return bytes;
}

// Releases the entries of `shape` lying from sp upward (the top first), past the top `kept`; with
// `agree`, a shape of as many entries, only where both say the same.
void ReleaseEntries(const uint8_t* shape, uint8_t* sp, int32_t kept, const uint8_t* agree) {
  uint8_t* p = sp;
  const int32_t count = ShapeCount(shape);
  for (int32_t i = count - 1; i >= 0; --i) {
    const uint8_t e = shape[2 + i];
    if (count - 1 - i >= kept && (agree == nullptr || agree[2 + i] == e)) {
      if (e == kVMEntryValue) {
        RValue v;
        std::memcpy(&v, p, sizeof v);
        Value_Free(&v);
        std::memcpy(p, &v, sizeof v);
      } else if (e == kVMEntryString) {
        VM_Write<SharedString*>(p, SharedString_Drop(VM_Read<SharedString*>(p)));
      }
    }
    p += EntryBytes(e);
  }
}

}  // namespace

// Turns the running instruction's byte offset into its index through a map with a slot per 4-byte
// word: offset 12 reads slot 3. Gives -1 when the code isn't prepared or the offset is outside it
// or off a word boundary.
int32_t VM_CurrentInstruction(const VMExec* ctx) {
  const int32_t at = ctx->instructionStart;
  if (ctx->buffer == nullptr || ctx->buffer->m_prepared == nullptr || ctx->offsetMap == nullptr || at < 0 ||
      at >= ctx->codeLength || at % 4 != 0) {
    return -1;
  }
  return ctx->offsetMap[at / 4];
}

void VM_ReleaseStackAt(VMExec* ctx, uint8_t* sp, int32_t n, bool after, int32_t kept) {
  if (ctx->buffer == nullptr || ctx->buffer->m_prepared == nullptr) return;
  const uint8_t* shape = VMPrepared_Shape(ctx->buffer->m_prepared, n, after);
  // Unless the shape accounts for exactly the bytes between sp and the frame, its kinds would be
  // read at wrong places, so nothing is released.
  if (shape == nullptr || ShapeBytes(shape) != reinterpret_cast<uint8_t*>(ctx->frame) - sp) return;
  ReleaseEntries(shape, sp, kept, nullptr);
}

// The run may have stopped before or after the instruction changed the stack, and the bytes in use
// decide which. If a push takes it from 8 to 24 bytes and 24 are in use, the after shape fits.
void VM_ReleaseStoppedStack(VMExec* ctx, uint8_t* sp) {
  const int32_t n = VM_CurrentInstruction(ctx);
  if (n < 0) return;
  void* block = ctx->buffer->m_prepared;
  const int64_t span = reinterpret_cast<uint8_t*>(ctx->frame) - sp;
  const uint8_t* before = VMPrepared_Shape(block, n, false);
  const uint8_t* after = VMPrepared_Shape(block, n, true);
  const bool beforeFits = before != nullptr && ShapeBytes(before) == span;
  const bool afterFits = after != nullptr && ShapeBytes(after) == span;
  // Equal sizes can hide different entries: 16 bytes are one value or two 8-byte entries. With
  // unequal counts the indexes don't correspond, and nothing is released.
  if (beforeFits && afterFits) {
    // Either could be what the stack holds: only the entries both agree on are released.
    if (ShapeCount(before) == ShapeCount(after)) ReleaseEntries(after, sp, 0, before);
  } else if (afterFits) {
    ReleaseEntries(after, sp, 0, nullptr);
  } else if (beforeFits) {
    ReleaseEntries(before, sp, 0, nullptr);
  }
}

namespace {

void WriteValue(uint8_t* at, const RValue& v) { std::memcpy(at, &v, sizeof v); }

// The instruction loop; returns the final stack pointer.
uint8_t* RunLoop(VMExec* ctx, uint8_t* sp, bool* leftForException) {
  *leftForException = false;
  for (;;) {
    while (ctx->pc < ctx->codeLength) {
      sp = g_VMDebugRun ? VMDebug_Instruction(ctx, sp) : VM_RunFast(ctx, sp);
      if (JS_Unwinding != 0) {
        // The handler belongs to another context: JS_Unwinding stays set, so that context's own
        // RunLoop finds it when control gets back there.
        if (JS_HandlerContext != ctx) {
          *leftForException = true;
          return sp;
        }
        sp = static_cast<uint8_t*>(JS_HandlerFrame) - sizeof(RValue);
        RValue thrown;
        thrown.v64 = 0;
        Value_Copy(&thrown, &JS_PendingException);
        WriteValue(sp, thrown);
        JS_SetUnwinding(false);
      }
    }
    if (ctx->stopped || ctx->callDepth == 0) return sp;
    // A called script ran off its end: its value is a real 0.
    sp = VM_PopCallFrame(ctx) - sizeof(RValue);
    RValue zero;
    zero.v64 = 0;
    zero.flags = 0;
    zero.kind = VALUE_REAL;
    WriteValue(sp, zero);
  }
}

}  // namespace

// Works on copies of the arguments. `result` is written when the run ends normally and leaves a
// value; after an error, a stop or an escaping throw it keeps what it had. The early returns come
// before the context is linked in, so they have no links or counts to undo.
void VM_ExecuteCode(CCode* unit, KWObjectBase* self, KWObjectBase* other, RValue* result, KWObjectBase* locals,
                    int32_t argc, RValue* args, KWObjectBase* arguments) {
  if (unit == nullptr || unit->m_bytecode == nullptr) return;
  const char* name = unit->m_name != nullptr ? unit->m_name : "<unit>";
  if (g_VMNestedRuns >= kVMMaxNestedRuns) {
    Error_Raise("Stack overflow detected - %s", name);
    return;
  }
  if (g_VMTrace) DebugConsole.Output("script = %s\n", name);
  VMBuffer* buffer = unit->m_bytecode;
  if (g_VMListUnits) VM_Disassemble(name, buffer, &DebugConsole);
  if (!VMBuffer_Ready(buffer, name)) return;
  if (argc < 0 || args == nullptr) argc = 0;

  VMExec ctx;
  // With 2 arguments this is 48 bytes plus the frame and the code's own need: the extra 16 bytes
  // lie above the arguments, at end - 16.
  const int64_t need = int64_t{16} * (argc + 1) + static_cast<int64_t>(sizeof(VMCallFrame)) + VMBuffer_StackNeed(buffer);
  if (need > kVMStackBlockSize && need > kVMMaxStackBytes - g_VMGrownStackBytes) {
    Error_Raise("Stack overflow detected - %s", name);
    return;
  }
  ctx.stackSize = need > kVMStackBlockSize ? static_cast<int32_t>(need) : kVMStackBlockSize;
  ctx.stackBlock = VMStackPool_Take(ctx.stackSize, &ctx.pooledBlock);
  if (!ctx.pooledBlock) g_VMGrownStackBytes += ctx.stackSize;
  uint8_t* end = ctx.stackBlock + ctx.stackSize;
  auto* argBase = reinterpret_cast<RValue*>(end - 16 - 16 * static_cast<int64_t>(argc));
  for (int32_t i = 0; i < argc; ++i) {
    argBase[i].v64 = 0;
    Value_Copy(&argBase[i], &args[i]);
  }
  RValue* const savedArgs = CurrentArguments;
  const int32_t savedArgc = CurrentArgumentCount;
  Script_SetArguments(argBase, argc);

  auto* bottom = reinterpret_cast<VMCallFrame*>(reinterpret_cast<uint8_t*>(argBase) - sizeof(VMCallFrame));
  // The zeroed frame has a null `previous`, which ends the frame walk in VM_EnsureRoom, and no
  // hooks.
  std::memset(static_cast<void*>(bottom), 0, sizeof(VMCallFrame));
  ctx.frame = bottom;
  ctx.self = self;
  ctx.other = other;
  ctx.outer = g_VMCurrent;
  if (g_VMCurrent != nullptr) g_VMCurrent->inner = &ctx;
  g_VMCurrent = &ctx;
  ++g_VMNestedRuns;
  VM_EnterUnit(&ctx, unit, buffer, buffer->m_start);

  // Locals from the caller are borrowed, while those created here are released at the end;
  // localsGiven records which. With the collector on, a unit without locals may still get them,
  // because slot 0 takes the arguments object.
  if (locals != nullptr) {
    ctx.locals = locals;
    ctx.localsGiven = 1;
  } else if ((unit->m_argumentFlags & 4) == 0 && (unit->m_localCount > 0 || g_GCEnabled)) {
    ctx.locals = Locals_Create(unit->m_localCount);
    ctx.localsGiven = 0;
  } else {
    ctx.localsGiven = 1;
  }
  if (g_GCEnabled && ctx.locals != nullptr) {
    RValue* slot0 = ctx.locals->GetSlot(0);
    Value_Free(slot0);
    slot0->obj = arguments;
    slot0->flags = 5;
    slot0->kind = arguments != nullptr ? VALUE_OBJECT : VALUE_NULL;
  }

  bool leftForException = false;
  uint8_t* sp = RunLoop(&ctx, reinterpret_cast<uint8_t*>(bottom), &leftForException);
  const bool leftInTheMiddle = ctx.stopped || leftForException;
  if (leftInTheMiddle) {
    // An error, a stop or a throw that another context catches closes the open calls without
    // running them; what each one's stack holds is released on the way.
    VM_ReleaseStoppedStack(&ctx, sp);
    while (ctx.callDepth > 0) {
      // Read before the pop discards the frame. The saved index is one past the call, so 8 means
      // that instruction 7 made it.
      const int32_t call = ctx.frame->savedCallerIndex - 1;
      sp = VM_PopCallFrame(&ctx) - sizeof(RValue);
      // The caller's stack as its call would have left it, the call's value (never written) kept.
      VM_ReleaseStackAt(&ctx, sp, call, true, 1);
    }
  }
  const bool leaves =
      ctx.topReturn == 1 || ((ctx.topReturn == 0 || ctx.topReturn == 3) && VMBuffer_EndLeavesValue(ctx.buffer));
  const bool moved = result != nullptr && !leftInTheMiddle && leaves && sp < reinterpret_cast<uint8_t*>(ctx.frame);
  if (moved) {
    RValue value;
    std::memcpy(&value, sp, sizeof value);
    Value_Free(result);
    *result = value;
  }
  if (!leftInTheMiddle && ctx.topReturn == 1 && !moved) Value_Free(reinterpret_cast<RValue*>(sp));
  if (!leftInTheMiddle && ctx.topReturn != 1 && ctx.topReturn != 2) {
    // What an exit, or running off the end, leaves besides the result.
    const int32_t last = ctx.topReturn == 3 ? VM_CurrentInstruction(&ctx)
                                            : static_cast<VMPreparedHeader*>(ctx.buffer->m_prepared)->count - 1;
    // Running off the end has carried out the last instruction, so its after shape applies;
    // topReturn 3 goes by the current instruction's before shape. A moved result is the top entry
    // and must not be released again here.
    VM_ReleaseStackAt(&ctx, sp, last, ctx.topReturn != 3, moved ? 1 : 0);
  }
  VM_ReleaseWithFrames(&ctx, ctx.stackBlock + ctx.stackSize);
  for (TryHook* h = ctx.frame->hooks; h != nullptr;) {
    TryHook* next = h->next;
    delete h;
    h = next;
  }

  g_VMCurrent = ctx.outer;
  if (ctx.outer != nullptr) ctx.outer->inner = nullptr;
  --g_VMNestedRuns;
  // The stack may have moved while it grew.
  argBase = reinterpret_cast<RValue*>(ctx.stackBlock + ctx.stackSize - 16 - 16 * static_cast<int64_t>(argc));
  for (int32_t i = 0; i < argc; ++i) Value_Free(&argBase[i]);
  // CurrentArguments still points into this stack, so it is restored before the block goes back.
  Script_SetArguments(savedArgs, savedArgc);
  // Takes off the present size, not the one at entry: growth added just the differences, so the
  // count comes out even.
  if (!ctx.pooledBlock) g_VMGrownStackBytes -= ctx.stackSize;
  VMStackPool_Give(ctx.stackBlock, ctx.pooledBlock);
  if (ctx.localsGiven == 0 && ctx.locals != nullptr) KWObjectBase::Release(ctx.locals);
}
