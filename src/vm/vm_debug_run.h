// The debugger's hold on the interpreter: pause and continue, the three step modes the debug run
// loop checks before each instruction, the wait loop, errors held for the debugger and picking an
// instance with the mouse while paused. The link serves the commands and calls in here.
#pragma once
#include <cstdint>
#include <string>

#include "vm/vm.h"

enum VMStepMode : int32_t {
  kStepNone = -1,
  kStepInto = 0,
  kStepOver = 1,
  kStepOut = 2,
};

struct VMDebugState {
  bool serverExists = false;  // the link has a debug server: steps are checked
  bool paused = false;
  int32_t stepMode = kStepNone;
  int32_t stepLine = -1;
  const char* stepSource = nullptr;  // compared by identity
  int32_t stepDepth = 0;
  int32_t selectedInstance = -1;
  bool mouseWasDown = false;
  bool breakpointsReceived = false;  // set by the first breakpoint list
  bool holdingError = false;
  std::string pendingError;
  // The debugger's last service (microseconds) and the instructions run since the run loop last
  // looked: long runs serve the debugger themselves.
  int64_t lastService = 0;
  int32_t instructionsRun = 0;
};
extern VMDebugState g_VMDebug;

// Set while the run loop must take the debug path: a server exists or break words are in the code.
extern bool g_VMDebugRun;
void VMDebug_SetServer(bool exists);
// The debugger sent its first breakpoint list; it served the link now (microseconds).
void VMDebug_MarkBreakpointsReceived();
void VMDebug_MarkServed(int64_t now);
void VMDebug_UpdateRunFlag();

constexpr int32_t kVMServiceInstructions = 20000;
constexpr int64_t kVMServiceInterval = 500000;  // microseconds

// One instruction of the debug run loop: the service of a long run, the step check, break words,
// then the prepared handler.
uint8_t* VMDebug_Instruction(VMExec* ctx, uint8_t* sp);

// Commands 3, 4 and 6.
void VMDebug_Pause();
void VMDebug_Continue();  // also brings the window to the front
void VMDebug_SetStepMode(int32_t mode);

// The sum over the running contexts of (call depth + 1); 0 when no bytecode runs.
int32_t VMDebug_CallDepthSum();
// The source line of the context's instruction at pc (-1 when unknown) and its unit's source text
// (null when the unit has none).
int32_t VMDebug_LineOf(const VMExec* ctx, int32_t pc, const char** source);
// Whether the step in progress ends before the context's next instruction.
bool VMDebug_StepStops(const VMExec* ctx);

// Paused until the debugger continues; true when it asked for a step meanwhile. Each round serves
// the debugger (g_DevTools.debugWaitService) and pumps the window; the program's end stops it.
bool VMDebug_WaitLoop();

// An error while a debugger is connected: its text waits for the call-stack reply while the game is
// held; the game then goes on.
void VMDebug_HoldError(const char* text);
// The held error text for the call-stack reply ("" when none); it is forgotten.
std::string VMDebug_TakePendingError();

// Mouse picking while paused: on a press (not while held) the first active instance of the running
// room whose box (and precise mask) holds the room point is selected, -1 when none.
void VMDebug_PickInstance(bool buttonDown, float roomX, float roomY);
