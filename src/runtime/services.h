// What the script runtime needs of the subsystems built on top of it. Each service has a least
// default here; the owning subsystem installs its own implementation into g_Services at start-up, so
// the runtime never links against the layers above it.
#pragma once
#include <cstdint>

struct RValue;
class KWObjectBase;
class CInstance;
class Room;

struct RuntimeServices {
  // Rooms and the run state.
  void (*gameEnd)();                             // pending room change := -100
  void (*setPendingRoomChange)(int32_t code);    // -400 quits at once
  int32_t (*pendingRoomChange)();               // -1 none; null: no change is ever pending
  void (*setTransitionKind)(int32_t kind);      // transition_kind; null: nothing keeps it
  bool (*isInArchive)(const void* p);
  int32_t (*roomGetSpeed)(const Room* room);
  bool (*runEnding)();                          // the run state stopped running; null: true
  // Window and input.
  void (*leaveFullscreenForDialog)();
  void (*postQuit)();
  void (*processMessages)();
  void (*ioClear)();
  // Names for reports.
  const char* (*objectGetName)(int32_t index);
  bool (*objectExists)(int32_t index);
  // The instances a variable target selects (see VariableTargetRule), handed to visit in order
  // until it answers false. Without rooms nothing is visited.
  void (*forEachTargetInstance)(int32_t target, int32_t rule, bool (*visit)(CInstance* instance, void* context),
                                void* context);
  int32_t (*instanceObjectIndex)(CInstance* instance);
  const char* (*timeLineGetName)(int32_t index);
  // Script-object runtime.
  int32_t (*jsToNumber)(RValue* result, const RValue* value);
  void (*jsGetProperty)(KWObjectBase* object, RValue* result, const char* name);
  bool (*jsIsCallable)(const RValue* value);
  int32_t (*jsCallIfFunction)(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                              RValue* result);
  void (*jsCallGetter)(KWObjectBase* scope, RValue* result, RValue* accessor);
  void (*jsCallSetter)(KWObjectBase* scope, RValue* value, RValue* accessorCell);
  // Extensions and scripts.
  int32_t (*extensionFindFunction)(const char* name);
  int32_t (*scriptIndexOf)(const char* name);
  // Interpreter: the name of the interpreted code unit running, null when none runs.
  const char* (*vmRunningCodeName)();
  // Debugger link.
  bool (*debuggerConnected)();
  void (*debuggerShowError)(const char* text);  // waits until the debugger says continue
};
extern RuntimeServices g_Services;

void Game_End();
void RunState_SetPendingRoomChange(int32_t code);
// True once the program is asked to end (or before its loop runs): a wait stops then.
bool RunState_Ending();
bool IsInArchive(const void* p);
void Window_LeaveFullscreenForDialog();
void Platform_PostQuit();
void ProcessMessages();
void IO_Clear();
const char* Object_GetName(int32_t index);
bool Services_ObjectExists(int32_t index);
void Variable_ForEachTargetInstance(int32_t target, int32_t rule, bool (*visit)(CInstance* instance, void* context),
                                    void* context);
int32_t Variable_InstanceObjectIndex(CInstance* instance);  // -1 without instances
const char* TimeLine_GetName(int32_t index);
int32_t F_JS_ToNumber(RValue* result, const RValue* value);
void JS_GetProperty(KWObjectBase* object, RValue* result, const char* name);
bool JS_IsCallable(const RValue* value);
int32_t JS_CallIfFunction(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                          RValue* result);
// Calls an accessor pair's getter or setter with the scope as this; without the object runtime the
// getter gives undefined and the setter does nothing.
void JS_CallGetter(KWObjectBase* scope, RValue* result, RValue* accessor);
void JS_CallSetter(KWObjectBase* scope, RValue* value, RValue* accessorCell);
int32_t Extension_FindFunction(const char* name);
int32_t Script_IndexOf(const char* name);
const char* VM_RunningCodeName();
bool Debugger_IsConnected();
void Debugger_ShowError(const char* text);

// The event context the error report prints: set by event dispatch around each handler.
struct EventContext {
  int32_t objectIndex;  // or the timeline index for type 100000
  int32_t eventType;    // -1 shader compilation, 100000 timeline moment
  int32_t eventNumber;  // or the moment's step
};
extern EventContext g_EventContext;
