/*
 * Runs bytecode one instruction at a time for the debugger, and keeps the state for stepping,
 * pausing and holding errors. Before each instruction it may serve the debugger, end a step or
 * handle a break word; otherwise the prepared handler runs. A step first records where it starts,
 * and is over when the code reaches another line at a fitting call depth. While paused, a wait
 * loop serves the debugger until the state changes.
 */
#include "vm/vm_debug_run.h"

#include "platform/timing.h"
#include "platform/window_sdl.h"
#include "runtime/code.h"
#include "runtime/debug_info.h"
#include "runtime/devtools_interface.h"
#include "runtime/services.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_buffer.h"
#include "world/instance.h"
#include "world/world_room.h"

VMDebugState g_VMDebug;

void VMDebug_MarkBreakpointsReceived() { g_VMDebug.breakpointsReceived = true; }
void VMDebug_MarkServed(int64_t now) { g_VMDebug.lastService = now; }
bool g_VMDebugRun = false;

void VMDebug_UpdateRunFlag() { g_VMDebugRun = g_VMDebug.serverExists || Breakpoint_Patched(); }

void VMDebug_SetServer(bool exists) {
  g_VMDebug.serverExists = exists;
  VMDebug_UpdateRunFlag();
}

// Counts nested runs as well: depth 2 inside a run at depth 1 gives 3 + 2 = 5. An inner run thus
// lies deeper than the code that started it.
int32_t VMDebug_CallDepthSum() {
  int32_t sum = 0;
  for (const VMExec* c = g_VMCurrent; c != nullptr; c = c->outer) sum += c->callDepth + 1;
  return sum;
}

int32_t VMDebug_LineOf(const VMExec* ctx, int32_t pc, const char** source) {
  *source = nullptr;
  if (ctx == nullptr || ctx->unit == nullptr) return -1;
  const char* text = ctx->unit->m_text;
  if (text == nullptr || text[0] == 0) return -1;
  *source = text;
  return DebugInfo_LineOfOffset(DebugInfo_FindLineEntry(ctx->unit->m_lineTable, pc), text, nullptr);
}

bool VMDebug_StepStops(const VMExec* ctx) {
  const int32_t mode = g_VMDebug.stepMode;
  if (mode < 0) return false;
  const char* source = nullptr;
  const int32_t line = VMDebug_LineOf(ctx, ctx->pc, &source);
  if (source == nullptr) return false;
  // Still on the starting line. Sources are told apart by pointer, not by text.
  if (source == g_VMDebug.stepSource && line == g_VMDebug.stepLine) return false;
  if (mode == kStepInto) return true;
  const int32_t depth = VMDebug_CallDepthSum();
  // Stepping out also needs another source, so a recursive call returning into the same script
  // does not end it. Stepping over, below, accepts any new line that is no deeper.
  if (mode == kStepOut) return depth <= g_VMDebug.stepDepth && source != g_VMDebug.stepSource;
  return depth <= g_VMDebug.stepDepth;
}

uint8_t* VMDebug_Instruction(VMExec* ctx, uint8_t* sp) {
  // Counting instructions first saves reading the clock for each of them.
  if (g_VMDebug.serverExists && ++g_VMDebug.instructionsRun >= kVMServiceInstructions) {
    // A long run keeps the debugger served, so it can still ask and step.
    g_VMDebug.instructionsRun = 0;
    if (Timing_Time() - g_VMDebug.lastService > kVMServiceInterval) {
      g_DevTools.tickDebugger();
      // Serving the debugger may run other code, so the current context is set again.
      g_VMCurrent = ctx;
    }
  }
  ctx->instructionStart = ctx->pc;
  const uint8_t* at = ctx->code + ctx->pc;
  if (g_VMDebug.serverExists && g_VMDebug.stepMode >= 0 && VMDebug_StepStops(ctx)) {
    // The step ends here: the stop word stands in for this instruction, which then runs.
    g_VMDebug.stepMode = kStepNone;
    ctx->pc += 4;
    return VM_DoBreak(kVMStepStopWord, sp, at + 4, ctx, true);
  }
  const uint32_t word = VM_Read<uint32_t>(at);
  // Moved on before the handler runs, so that jumps and calls can replace pc and a call returns to
  // the next instruction.
  ctx->pc += VM_InstructionSize(word);
  if (VM_OpcodeOf(word) == kOpBreak) {
    // A break word put in over another instruction: that instruction's prepared handler must not
    // see it.
    ++ctx->index;
    return VM_DoBreak(word, sp, at + 4, ctx, true);
  }
  const VMHandler handler = VM_HandlerOf(ctx, ctx->index++);
  return handler(word, sp, at + 4, ctx);
}

void VMDebug_Pause() {
  g_DevTools.profilerSetPaused(true);
  g_VMDebug.paused = true;
  g_VMDebug.stepSource = nullptr;
  g_VMDebug.stepLine = -1;
}

void VMDebug_Continue() {
  g_DevTools.profilerSetPaused(false);
  g_VMDebug.paused = false;
  g_VMDebug.stepSource = nullptr;
  g_VMDebug.stepLine = -1;
  if (PlatformWindow_Exists()) {
    PlatformWindow_Show();
    PlatformWindow_Focus();
  }
}

// Notes the start position that VMDebug_StepStops compares with. Clearing paused also lets the
// wait loop end.
void VMDebug_SetStepMode(int32_t mode) {
  if (g_VMCurrent != nullptr) {
    g_VMDebug.stepLine = VMDebug_LineOf(g_VMCurrent, g_VMCurrent->pc, &g_VMDebug.stepSource);
    g_VMDebug.stepDepth = VMDebug_CallDepthSum();
  } else {
    g_VMDebug.stepSource = nullptr;
    g_VMDebug.stepDepth = 0;
    g_VMDebug.stepLine = -1;
  }
  g_VMDebug.paused = false;
  g_VMDebug.stepMode = mode;
}

// Returns true if a step was asked for, and false if the run was continued or is ending.
bool VMDebug_WaitLoop() {
  g_VMDebug.paused = true;
  while (g_VMDebug.paused && !RunState_Ending()) {
    g_DevTools.debugWaitService();
    ProcessMessages();
    if (g_VMDebug.stepMode >= 0) return true;
  }
  return false;
}

void VMDebug_HoldError(const char* text) {
  // Nothing could ever let the game go on without a server.
  if (!g_VMDebug.serverExists) return;
  g_VMDebug.pendingError = text != nullptr ? text : "";
  // Set only while waiting; the text is cleared afterwards so that it can't be reported later.
  g_VMDebug.holdingError = true;
  VMDebug_WaitLoop();
  g_VMDebug.holdingError = false;
  g_VMDebug.pendingError.clear();
}

std::string VMDebug_TakePendingError() {
  std::string text;
  text.swap(g_VMDebug.pendingError);
  return text;
}

void VMDebug_PickInstance(bool buttonDown, float roomX, float roomY) {
  // Acts only when the button changes, so holding it down picks once.
  if (buttonDown == g_VMDebug.mouseWasDown) return;
  g_VMDebug.mouseWasDown = buttonDown;
  if (!buttonDown) return;
  // A click that hits nothing clears the selection. With overlapping instances the first in the
  // list wins.
  g_VMDebug.selectedInstance = -1;
  if (g_WorldRoom == nullptr) return;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
    if (i->m_destroyed || i->m_deactivated) continue;
    if (i->CollisionPoint(roomX, roomY, true)) {
      g_VMDebug.selectedInstance = i->m_id;
      return;
    }
  }
}
