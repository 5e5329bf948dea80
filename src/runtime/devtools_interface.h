// What the libraries below the developer tools ask of them: the profiler's timed sections, the
// overlay's markers, the debugger link's tags, packets and waits. The runner calls the tools directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class CCode;
class IBuffer;
class CInstance;
class KWObjectBase;
struct RValue;

struct DevToolsInterface {
  // A timed section (kind 6 an engine section, index into its name table), opened and closed only
  // while g_ProfilerRecording is set.
  void (*profilerBegin)(int32_t kind, int32_t index);
  void (*profilerEnd)();
  // Timing markers of the overlay's bar (colour with red in the low byte).
  void (*markerPush)(uint32_t colour, const char* name);
  void (*markerPop)();
  void (*tickDebugger)();
  // Debugger tags (kind 1 debug messages and events, kind 2 game events such as a restart).
  void (*addDebugTag)(int32_t kind, const char* text);
  bool (*debuggerConnected)();
  void (*debuggerShowError)(const char* text);  // waits until the debugger says continue
  // The debugger link's side of a debugger-flagged server (its clients take no socket slot): a
  // packet that begins with the debugger's magic, in the client's packet buffer (set to position 0);
  // the login, and the reset when the debugger's connection ends. The defaults drop and ignore.
  void (*debugProcessPacket)(IBuffer* packetBuffer, const uint8_t* data, int32_t length);
  void (*debugStopPing)();
  void (*debugSetConnected)(bool connected);
  void (*debugSetPaused)(bool paused);
  void (*debugClearVMTable)();
  // The profiler holds its frame while the debugger holds the game.
  void (*profilerSetPaused)(bool paused);
  // The interpreter held at a breakpoint, a step or an error: one round of serving the debugger
  // (picking with the mouse, the service stamp, the server's poll). Default: nothing to serve.
  void (*debugWaitService)();
  // A breakpoint's condition (an expression as the debugger sends it) run where the game stands:
  // true to stop (a value above 0.5, or an error). Default: stop.
  bool (*debugConditionHolds)(const uint8_t* expression, int32_t length);
  // The debugger link: every console line while it captures; its poll thread around a modal dialog.
  void (*debugAppendOutput)(const char* text);
  void (*debugPollThread)(bool start);
  // With a debug server the game waits for the debugger where script objects run their global code
  // first: serves the debugger until it has continued and sent its breakpoints. Default: no wait.
  void (*debugAwaitBeforeGlobals)();
};
extern DevToolsInterface g_DevTools;

// Set while the profiler records; the timed sections test it before calling in.
extern bool g_ProfilerRecording;
void DevTools_SetProfilerRecording(bool on);

// Engine sections, by index into the profiler's name table.
enum : int32_t {
  kSectionHandleCollision = 0,
  kSectionCollisionInstance = 1,
  kSectionComputeBoundingBox = 2,
  kSectionPreciseCollision = 3,
  kSectionHandleStep = 4,
  kSectionHandleInstanceMovement = 5,
  kSectionPhysicsWorldUpdate = 6,
  kSectionUpdateActiveLists = 7,
  kSectionHandleAlarm = 8,
  kSectionHandleMouse = 9,
  kSectionHandleOther = 10,
  kSectionParticleSystemUpdateAll = 11,
  kSectionDrawRoom = 12,
  kSectionDrawTheRoom = 13,
  kSectionGraphicsFlush = 14,
  kSectionSpriteDraw = 15,
  kSectionSpriteDrawSimple = 16,
  kSectionSoundTick = 17,
  kSectionRoomSpeedSync = 20,
  kSectionStartFrame = 25,
  kSectionEndFrame = 26,
};

// Times a builtin call (kind 0), a code unit's run (kind 1) or an engine section (kind 6) for the
// scope's length while the profiler records; the flag is read once, so the pair always matches.
class ProfilerCall {
 public:
  ProfilerCall(int32_t kind, int32_t index) : on_(g_ProfilerRecording) {
    if (on_) g_DevTools.profilerBegin(kind, index);
  }
  ~ProfilerCall() {
    if (on_) g_DevTools.profilerEnd();
  }
  ProfilerCall(const ProfilerCall&) = delete;
  ProfilerCall& operator=(const ProfilerCall&) = delete;

 private:
  bool on_;
};

// Times one engine section for the scope's length while the profiler records.
class ProfilerSection : public ProfilerCall {
 public:
  explicit ProfilerSection(int32_t index) : ProfilerCall(6, index) {}
};

// A timing marker of the debug overlay for the scope's length.
class DebugMarkerScope {
 public:
  DebugMarkerScope(uint32_t colour, const char* name) { g_DevTools.markerPush(colour, name); }
  ~DebugMarkerScope() { g_DevTools.markerPop(); }
  DebugMarkerScope(const DebugMarkerScope&) = delete;
  DebugMarkerScope& operator=(const DebugMarkerScope&) = delete;
};

// Puts every slot back to its default.
void DevToolsInterface_Reset();
