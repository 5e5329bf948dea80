// The bytecode interpreter's slots: binding code units to their bytecode, running them, the archive
// reader's walk of stored bytecode, and the script-object runtime's way into the running contexts.
// Every slot has a do-nothing default (subsystem_interfaces.cpp); the interpreter's record alone fills the table.
#pragma once
#include <cstdint>

class CCode;
class CInstance;
class KWObjectBase;
struct RValue;

struct VMInterface {
  // The interpreter's share of a code unit: binding a unit to its bytecode when no compiled game
  // runs, and running it (Code_Execute still answers true when nothing runs).
  void (*vmBindBytecode)(CCode* unit, int32_t index);
  void (*vmExecute)(CCode* unit, CInstance* self, CInstance* other, RValue* result, int32_t flags);
  // The debug switches scripts set: the interpreter's trace and bad-reference flags, and its
  // multithreaded-collector flag (kept; the collector runs on the main thread whatever it says).
  void (*setVMTrace)(bool on);
  void (*setVMIgnoreBadRefs)(bool on);
  void (*setVMMultithreadGC)(bool on);
  // The name of the interpreted code unit running, null when none runs.
  const char* (*vmRunningCodeName)();
  // The unit an interpreted run is in and the offset of its current instruction, for the error
  // report; false when none runs (the default).
  bool (*vmCurrentPlace)(const CCode** unit, int32_t* offset);
  // Old bytecode (format below 15) read from an archive: remap the old opcodes, then walk it; newer
  // bytecode is walked only. `code` lies inside the image, `size` bytes long.
  void (*remapOldOpcodes)(uint8_t* code, uint32_t size);
  void (*sizeInstructions)(uint8_t* code, uint32_t size);
  // The script-object runtime's way into the interpreter: a script function's body runs to its end
  // or until an exception leaves it (self and other are the call's this; arguments is the
  // "Arguments" object or null). Default: nothing runs and the result is left as it was.
  void (*vmExecuteCode)(CCode* unit, KWObjectBase* self, KWObjectBase* other, RValue* result, KWObjectBase* locals,
                        int32_t argc, RValue* args, KWObjectBase* arguments);
  // A throw's walk over the interpreter's contexts, running one outward: frames without a try hook
  // are popped, the first hook's target is armed (JS_HandlerFrame, JS_HandlerContext in
  // runtime/js_exception.h). False when no context has a handler; default: none runs, so false.
  bool (*vmArmExceptionHandler)();
  // The locals object of the running interpreter context, which then keeps it past its run (a
  // script function made there closes over it); null when none runs (the default).
  KWObjectBase* (*vmKeepCurrentLocals)();
  // Try blocks on the running context's current call frame: push {catch, finally} byte offsets (-1
  // none), pop the top one. Default: no context runs, nothing happens.
  void (*vmPushTryHook)(int32_t catchTarget, int32_t finallyTarget);
  void (*vmPopTryHook)();
};
extern VMInterface g_VM;

// Puts every slot back to its default.
void VMInterface_Reset();
