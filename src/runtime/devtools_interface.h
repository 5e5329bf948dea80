// Developer tools: profiler, debugger link and interpreter.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class CCode;
class CInstance;
struct RValue;

struct DevToolsInterface {
  // dumpPath null: no dump file; the dump is written every intervalSeconds (0: at exit only).
  void (*profilerInit)(const char* dumpPath, int32_t intervalSeconds);
  void (*profilerFrameStart)();
  void (*profilerFrameEnd)();
  void (*profilerFree)();
  void (*profilerDump)();
  // A timed section (kind 6 an engine section, index into its name table), opened and closed only
  // while g_ProfilerRecording is set.
  void (*profilerBegin)(int32_t kind, int32_t index);
  void (*profilerEnd)();
  // Around the step of a frame, while g_ProfilerRecording is set.
  void (*profilerBeginStep)();
  void (*profilerEndStep)();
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

// Set while the profiler records; the timed sections test it before calling in.
extern bool g_ProfilerRecording;

// Engine sections of the collision code.
enum : int32_t {
  kSectionHandleCollision = 0,
  kSectionCollisionInstance = 1,
  kSectionComputeBoundingBox = 2,
  kSectionPreciseCollision = 3,
};
// Times one engine section for the scope's length while the profiler records.
class ProfilerSection {
 public:
  explicit ProfilerSection(int32_t index) : on_(g_ProfilerRecording) {
    if (on_) g_DevTools.profilerBegin(6, index);
  }
  ~ProfilerSection() {
    if (on_) g_DevTools.profilerEnd();
  }
  ProfilerSection(const ProfilerSection&) = delete;
  ProfilerSection& operator=(const ProfilerSection&) = delete;

 private:
  bool on_;
};

// Puts every slot back to its default.
void DevToolsInterface_Reset();
