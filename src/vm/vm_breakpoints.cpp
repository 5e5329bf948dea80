/*
 * Keeps a fixed table of instruction words that can be swapped for the break word, and runs the
 * break instruction that stops on them. The words go in and out as a set: Breakpoint_PatchAll
 * writes the break words, and Breakpoint_RestoreAll puts the saved words back, then replays the
 * changes queued meanwhile. VM_DoBreak ties these together: restore, let the debugger wait, run
 * the replaced instruction, patch again. The table, the patched flag and the queue share one
 * mutex, which the functions ending in Locked expect their caller to hold.
 */
#include "vm/vm_breakpoints.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "vm/vm_buffer.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_handlers.h"

namespace {

Breakpoint g_table[kBreakpointTableSize];
// True only while at least one entry's break word is in the code; patching an empty table leaves
// it false, so changes then go straight to the table.
bool g_patched = false;

// A change that came while the break words were in the code.
struct PendingChange {
  enum Kind { kSet, kClear, kClearAll } kind;
  uint64_t address;
  std::vector<uint8_t> condition;
};
// Allocated on first use and never destroyed, so a thread still running at exit can use it.
std::vector<PendingChange>& Pending() {
  static auto* pending = new std::vector<PendingChange>;
  return *pending;
}
// Guards the table and the pending changes: the poll thread changes breakpoints while a modal
// dialog holds the main thread.
std::mutex& TableMutex() {
  static auto* m = new std::mutex;
  return *m;
}

void WriteWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }
uint32_t ReadWord(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}

// The test for -1 comes first because a free entry, cast to unsigned, would match the address
// 0xFFFFFFFFFFFFFFFF.
Breakpoint* FindLocked(uint64_t address) {
  for (Breakpoint& b : g_table) {
    if (b.address != -1 && static_cast<uint64_t>(b.address) == address) return &b;
  }
  return nullptr;
}

// Drops the saved word without writing it back, so the break words must be out of the code first.
void FreeEntry(Breakpoint& b) {
  Memory_Free(b.condition);
  b = Breakpoint{};
}

// Must run with the break words out: the word read here becomes the saved word, and reading a
// break word would lose the instruction. The address is resolved before the slot is touched, so a
// failure leaves the slot free.
bool SetLocked(uint64_t address, int32_t length, const uint8_t* condition) {
  if (FindLocked(address) != nullptr) return true;
  Breakpoint* slot = nullptr;
  for (Breakpoint& b : g_table) {
    if (b.address == -1) {
      slot = &b;
      break;
    }
  }
  if (slot == nullptr) return false;
  uint8_t* code = Breakpoint_Resolve(address);
  if (code == nullptr) return false;
  slot->address = static_cast<int64_t>(address);
  slot->code = code;
  slot->savedWord = ReadWord(code);
  slot->conditionLength = 0;
  slot->condition = nullptr;
  if (condition != nullptr && length > 0) {
    slot->condition = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(length)));
    std::memcpy(slot->condition, condition, static_cast<size_t>(length));
    slot->conditionLength = length;
  }
  return true;
}

void ClearLocked(uint64_t address) {
  if (Breakpoint* b = FindLocked(address)) FreeEntry(*b);
}

void ClearAllLocked() {
  for (Breakpoint& b : g_table) FreeEntry(b);
}

// The map holds one entry per 4-byte word, negative where no instruction starts. With a size of
// 16, offset 12 reads map[3], while 10 (not a multiple of 4) and 16 (past the end) are refused.
bool InstructionStart(VMBuffer* b, int64_t offset) {
  if (offset < 0 || offset + 4 > b->m_size || offset % 4 != 0) return false;
  const auto* map = static_cast<const int32_t*>(b->m_preparedJumps);
  return map != nullptr && map[offset / 4] >= 0;
}

}  // namespace

uint64_t VMCode_Address(const VMBuffer* buffer, int32_t offset) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer->m_code)) + static_cast<uint64_t>(offset);
}

uint8_t* Breakpoint_Resolve(uint64_t address) {
  // Addresses are only compared with the units' ranges; nothing is read until one matches.
  for (CCode* unit = g_CodeList; unit != nullptr; unit = unit->m_next) {
    VMBuffer* b = unit->m_bytecode;
    if (b == nullptr || b->m_code == nullptr || b->m_size <= 0) continue;
    const uint64_t base = reinterpret_cast<uintptr_t>(b->m_code);
    if (address < base || address >= base + static_cast<uint64_t>(b->m_size)) continue;
    const char* name = unit->m_name != nullptr ? unit->m_name : "<unit>";
    // Comes before the map is read, since an unprepared unit may have none. Breakpoint_Set gets
    // here holding the table's mutex, which is not recursive, so nothing on this path may call the
    // public breakpoint functions.
    if (!VMBuffer_Prepare(b, name)) continue;
    if (InstructionStart(b, static_cast<int64_t>(address - base))) return b->m_code + (address - base);
  }
  return nullptr;
}

bool Breakpoint_Set(uint64_t address, int32_t conditionLength, const uint8_t* condition) {
  std::lock_guard<std::mutex> lock(TableMutex());
  if (g_patched) {
    PendingChange c{PendingChange::kSet, address, {}};
    if (condition != nullptr && conditionLength > 0) c.condition.assign(condition, condition + conditionLength);
    Pending().push_back(std::move(c));
    // True means queued here: the address is resolved only when the restore replays the change.
    return true;
  }
  return SetLocked(address, conditionLength, condition);
}

const Breakpoint* Breakpoint_Find(uint64_t address) {
  std::lock_guard<std::mutex> lock(TableMutex());
  return FindLocked(address);
}

void Breakpoint_Clear(uint64_t address) {
  std::lock_guard<std::mutex> lock(TableMutex());
  if (g_patched) {
    Pending().push_back({PendingChange::kClear, address, {}});
    return;
  }
  ClearLocked(address);
}

void Breakpoint_ClearAll() {
  std::lock_guard<std::mutex> lock(TableMutex());
  if (g_patched) {
    Pending().push_back({PendingChange::kClearAll, 0, {}});
    return;
  }
  ClearAllLocked();
}

// Counts table entries only; queued changes show after the next restore.
int32_t Breakpoint_Count() {
  std::lock_guard<std::mutex> lock(TableMutex());
  int32_t n = 0;
  for (const Breakpoint& b : g_table) n += b.address != -1 ? 1 : 0;
  return n;
}

// Patching twice does no harm, because the saved word was taken when the breakpoint was set, not
// here.
void Breakpoint_PatchAll() {
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    bool any = false;
    for (Breakpoint& b : g_table) {
      if (b.address == -1) continue;
      WriteWord(b.code, kVMBreakWord);
      any = true;
    }
    g_patched = any;
  }
  // Called after the lock is released, so that it may ask for the breakpoint state without
  // deadlocking.
  VMDebug_UpdateRunFlag();
}

void Breakpoint_RestoreAll() {
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    for (Breakpoint& b : g_table) {
      if (b.address != -1) WriteWord(b.code, b.savedWord);
    }
    g_patched = false;
    // Replayed in order of arrival, once the code holds its own words: set A, clear all, set B
    // leaves at most B.
    for (PendingChange& c : Pending()) {
      switch (c.kind) {
        case PendingChange::kSet:
          SetLocked(c.address, static_cast<int32_t>(c.condition.size()), c.condition.data());
          break;
        case PendingChange::kClear:
          ClearLocked(c.address);
          break;
        case PendingChange::kClearAll:
          ClearAllLocked();
          break;
      }
    }
    Pending().clear();
  }
  VMDebug_UpdateRunFlag();
}

bool Breakpoint_Patched() {
  std::lock_guard<std::mutex> lock(TableMutex());
  return g_patched;
}

namespace {

// Whether a breakpoint's condition asks to stop: true without one, and when it fails to evaluate.
bool ConditionStops(const uint8_t* at) {
  // Copied under the lock and evaluated outside it, so the entry may be freed meanwhile and the
  // evaluation may use the breakpoint functions.
  std::vector<uint8_t> condition;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    for (const Breakpoint& b : g_table) {
      if (b.address != -1 && b.code == at && b.condition != nullptr) {
        condition.assign(b.condition, b.condition + b.conditionLength);
        break;
      }
    }
  }
  if (condition.empty() || !Version2Mode) return true;
  const bool stop = g_DevTools.debugConditionHolds(condition.data(), static_cast<int32_t>(condition.size()));
  Error_SetPending(false);
  return stop;
}

}  // namespace

uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx, bool stepBack) {
  (void)operand;
  const int32_t immediate = VM_Immediate(word);
  // The index stays on the stack: 31999 passes, 32000 is an error.
  if (immediate == -1) {
    const int32_t index = VM_Read<int32_t>(sp);
    if (index < 0) {
      VM_Error("Array index must be positive");
    } else if (index >= kVMArrayIndexLimit) {
      VM_Error("Array index must be < %d", kVMArrayIndexLimit);
    }
    return sp;
  }
  if (immediate != 0) return sp;

  // Where the break word itself starts: the program counter has passed its operand too, when its
  // first type gives it one.
  const int32_t wordAt = ctx->instructionStart;
  // A step stop is never conditional; a breakpoint's condition is read before the words go back.
  const bool stop = word == kVMStepStopWord || ConditionStops(ctx->code + wordAt);
  if (stop) g_DevTools.profilerSetPaused(true);
  // Puts the program counter back on the broken word, so that after the restore it names the
  // replaced instruction.
  if (stepBack) VM_JumpTo(ctx, wordAt);
  // Restoring before the wait lets the debugger see the real code and lets its breakpoint changes
  // reach the table at once. Every return below must patch again.
  Breakpoint_RestoreAll();
  if (stop && g_VMDebug.serverExists) {
    VMDebug_WaitLoop();
    g_VMCurrent = ctx;
  }
  // The wait may have ended the run, so this is checked before any code is read.
  if (ctx->stopped || ctx->pc >= ctx->codeLength) {
    Breakpoint_PatchAll();
    return sp;
  }
  // The replaced instruction, once, by the handler prepare chose for it.
  const int32_t pc = ctx->pc;
  const uint8_t* at = ctx->code + pc;
  const uint32_t own = VM_Read<uint32_t>(at);
  // Advanced before the handler runs, so a handler that branches or calls can set its own
  // position. For an 8-byte instruction at 8, the counter becomes 16 and the operand is read at
  // 12.
  ctx->pc += VM_InstructionSize(own);
  if (VM_OpcodeOf(own) == kOpBreak) {
    // A break word the code itself holds (no breakpoint replaced it): running it again here would
    // stop forever.
    ctx->index = ctx->offsetMap[pc / 4] + 1;
    Breakpoint_PatchAll();
    return sp;
  }
  const int32_t index = ctx->offsetMap[pc / 4];
  if (index < 0) {  // never an instruction start: nothing to run through the table
    ctx->stopped = true;
    Breakpoint_PatchAll();
    return sp;
  }
  ctx->index = index + 1;
  g_VMCurrent = ctx;
  sp = VM_HandlerOf(ctx, index)(own, sp, at + 4, ctx);
  g_VMCurrent = ctx;
  // Patched only after the handler, so breakpoints set during the wait go in now too.
  Breakpoint_PatchAll();
  return sp;
}

// The form without stepBack, for a program counter already past the break word.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) { return VM_DoBreak(word, sp, operand, ctx, true); }
