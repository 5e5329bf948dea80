// Developer tools: profiler, debugger link and interpreter.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct DevToolsInterface {
  void (*profilerInit)();
  void (*profilerFrameStart)();
  void (*profilerFrameEnd)();
  void (*profilerFree)();
  void (*profilerDump)();
  void (*tickDebugger)();
  void (*vmInit)();
};
extern DevToolsInterface g_DevTools;

// Puts every slot back to its default.
void DevToolsInterface_Reset();
