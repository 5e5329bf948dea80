// Developer tools: profiler, debugger link and interpreter.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class CCode;
class CInstance;
struct RValue;

struct DevToolsInterface {
  void (*profilerInit)();
  void (*profilerFrameStart)();
  void (*profilerFrameEnd)();
  void (*profilerFree)();
  void (*profilerDump)();
  void (*tickDebugger)();
  void (*vmInit)();
  // The interpreter's share of a code unit: binding a unit to its bytecode when no compiled game
  // runs, and running it (Code_Execute still answers true when nothing runs).
  void (*vmBindBytecode)(CCode* unit, int32_t index);
  void (*vmExecute)(CCode* unit, CInstance* self, CInstance* other, RValue* result, int32_t flags);
  // Debugger tags (kind 1 debug messages and events, kind 2 game events such as a restart).
  void (*addDebugTag)(int32_t kind, const char* text);
  // The debug switches scripts set: the overlay, the interpreter's trace and bad-reference flags,
  // the multithreaded collector.
  void (*setVMTrace)(bool on);
  void (*setVMIgnoreBadRefs)(bool on);
  void (*setMultithreadGC)(bool on);
  // The name of the interpreted code unit running, null when none runs.
  const char* (*vmRunningCodeName)();
  bool (*debuggerConnected)();
  void (*debuggerShowError)(const char* text);  // waits until the debugger says continue
  // Old bytecode (format below 15) read from an archive: remap the old opcodes, then walk it; newer
  // bytecode is walked only. `code` lies inside the image, `size` bytes long.
  void (*remapOldOpcodes)(uint8_t* code, uint32_t size);
  void (*sizeInstructions)(uint8_t* code, uint32_t size);
};
extern DevToolsInterface g_DevTools;

// Puts every slot back to its default.
void DevToolsInterface_Reset();
