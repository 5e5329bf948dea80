#include "devtools/devtools_install.h"

#include "archive/archive.h"
#include "data/buffer_table.h"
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

void FillTables() {
  g_DevTools.profilerInit = [](const char* dumpPath, int32_t intervalSeconds) {
    g_Profiler.gamePath = g_Archive.gameFile != nullptr ? g_Archive.gameFile : "";
    g_Profiler.Init(dumpPath != nullptr ? dumpPath : "", intervalSeconds);
  };
  g_DevTools.profilerFrameStart = [] { g_Profiler.FrameStart(); };
  g_DevTools.profilerFrameEnd = [] { g_Profiler.FrameEnd(); };
  g_DevTools.profilerFree = [] { g_Profiler.Free(); };
  g_DevTools.profilerDump = [] { g_Profiler.DumpAtExit(); };
  g_DevTools.profilerBegin = [](int32_t kind, int32_t index) { g_Profiler.Begin(kind, index); };
  g_DevTools.profilerEnd = [] { g_Profiler.End(); };
  g_DevTools.profilerBeginStep = [] { g_Profiler.BeginStep(); };
  g_DevTools.profilerEndStep = [] { g_Profiler.EndStep(); };
  g_DevTools.profilerFrameOverhead = [] { return static_cast<int64_t>(g_Profiler.LastFrameOverhead()); };
  g_DevTools.profilerWriteCapture = [](int32_t bufferId) { g_Profiler.WriteCapture(Buffer_Get(bufferId)); };
  g_DevTools.overlayBeginFrame = &DebugOverlay_BeginFrame;
  g_DevTools.overlayDraw = [](int32_t* switchWord, const DebugOverlayFrame* frame) {
    DebugOverlay_Draw(switchWord, frame != nullptr ? *frame : DebugOverlayFrame{});
  };
  g_DevTools.markerPush = &DebugMarker_Push;
  g_DevTools.markerPop = &DebugMarker_Pop;
  g_DevTools.overlayFpsReal = [] { return g_DebugOverlay.fpsReal; };
  g_DevTools.overlayPrintSummary = &Debug_PrintFPSSummary;
  g_DevTools.profilerSetPaused = [](bool paused) { g_Profiler.SetPaused(paused); };
  g_DevTools.debuggerShowError = &VMDebug_HoldError;
  // The end of a debugger's connection: its breakpoints go and the game runs on.
  g_DevTools.debugClearVMTable = &Breakpoint_ClearAll;
  g_DevTools.tickDebugger = &TickDebugger;
  g_DevTools.addDebugTag = [](int32_t kind, const char* text) {
    if (g_DebugLink.server != nullptr) Debug_AddTagText(kind, text);
  };
  g_DevTools.debuggerConnected = &Debug_IsConnected;
  g_DevTools.debugProcessPacket = &ProcessDebugPacketFromServer;
  g_DevTools.debugStopPing = &Debug_StopPing;
  g_DevTools.debugSetConnected = &Debug_SetConnected;
  g_DevTools.debugSetPaused = &Debug_SetPaused;
  g_DevTools.debuggerStart = &Debug_InitRemoteInterface;
  g_DevTools.debugAppendOutput = &Debug_AppendOutput;
  g_DevTools.debugPollThread = [](bool start) {
    if (start) {
      Debug_StartPollThread();
    } else {
      Debug_StopPollThread();
    }
  };
  g_DevTools.debuggerFrameSleepOff = [] { return g_DebugLink.frameSleepOff; };
  g_DevTools.debuggerPaused = &Debug_IsPaused;
  g_DevTools.debugWaitService = &Debug_WaitService;
  g_DevTools.debugConditionHolds = &Debug_ConditionHolds;
  g_DevTools.debugHoldFirstRoom = &Debug_HoldFirstRoom;
  g_DevTools.debugAwaitBeforeGlobals = &Debug_AwaitBeforeGlobals;
}

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLMisc, &DebugCallstack_RegisterBuiltins, true}};

}  // namespace

const SubsystemRecord kDevToolsSubsystem = {
    .name = "devtools",
    .fillTables = &FillTables,
    .builtins = kBuiltins,
    .start = &DebugOverlay_Init,
};
