/*
 * Fills the slots of g_DevTools with the profiler, marker, debugger and connection functions, so
 * that the runtime reaches the developer tools through a table of pointers. The subsystem record
 * at the end carries the function that fills the table, the group of builtins to register and the
 * overlay's start function.
 */
#include "devtools/devtools_install.h"

#include "archive/archive.h"
#include "devtools/debug_callstack_builtins.h"
#include "devtools/debug_values.h"
#include "devtools/debug_overlay.h"
#include "devtools/debug_packets.h"
#include "devtools/debug_server.h"
#include "devtools/debug_watch.h"
#include "devtools/profiler.h"
#include "runtime/devtools_interface.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_debug_run.h"

namespace {

void DevTools_FillTables() {
  // A member function needs an object, so the profiler's slots take captureless lambdas tied to
  // g_Profiler, while free functions are stored by address.
  g_DevTools.profilerBegin = [](int32_t kind, int32_t index) { g_Profiler.Begin(kind, index); };
  g_DevTools.profilerEnd = [] { g_Profiler.End(); };
  g_DevTools.markerPush = &DebugMarker_Push;
  g_DevTools.markerPop = &DebugMarker_Pop;
  g_DevTools.profilerSetPaused = [](bool paused) { g_Profiler.SetPaused(paused); };
  g_DevTools.debuggerShowError = &VMDebug_HoldError;
  // The end of a debugger's connection: its breakpoints go and the game runs on.
  g_DevTools.debugClearVMTable = &Breakpoint_ClearAll;
  g_DevTools.tickDebugger = &TickDebugger;
  g_DevTools.addDebugTag = &Debug_AddTagIfServing;
  g_DevTools.debuggerConnected = &Debug_IsConnected;
  g_DevTools.debugProcessPacket = &ProcessDebugPacketFromServer;
  g_DevTools.debugStopPing = &Debug_StopPing;
  g_DevTools.debugSetConnected = &Debug_SetConnected;
  g_DevTools.debugSetPaused = &Debug_SetPaused;
  g_DevTools.debugAppendOutput = &Debug_AppendOutput;
  // One slot serves both directions: true starts the poll thread and false stops it.
  g_DevTools.debugPollThread = [](bool start) {
    if (start) {
      Debug_StartPollThread();
    } else {
      Debug_StopPollThread();
    }
  };
  g_DevTools.debugWaitService = &Debug_WaitService;
  g_DevTools.debugConditionHolds = &Debug_ConditionHolds;
  g_DevTools.debugAwaitBeforeGlobals = &Debug_AwaitBeforeGlobals;
}

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLMisc, &DebugCallstack_RegisterBuiltins, true}};

}  // namespace

// Designated initialisers must keep the order in which SubsystemRecord declares its fields.
const SubsystemRecord kDevToolsSubsystem = {
    .name = "devtools",
    .fillTables = &DevTools_FillTables,
    .builtins = kBuiltins,
    .start = &DebugOverlay_Init,
};
