// What the script runtime needs of the subsystems built on top of it. Each service has a least
// default here; the owning subsystem installs its own implementation into g_Services at start-up, so
// the runtime never links against the layers above it.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
struct json_object;
class KWObjectBase;
class CInstance;
class Room;

// The run state a saved game keeps in its header. Texts: the shell's while read, copied when set.
struct SavedRunState {
  int32_t pendingRoomChange = -1;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool captionUpdate = false;
  const char* scoreCaption = "";
  int32_t lives = 0;
  bool showLives = false;
  const char* livesCaption = "";
  double health = 0;
  bool showHealth = false;
  const char* healthCaption = "";
  int32_t cursorSprite = -1;
  int32_t stepCount = 0;
  bool drawEnabled = true;
};

// Each table below has one owner, whose install alone fills it; every slot starts with a real
// default (see services.cpp), so callers never test for a missing function.

// The runner shell's answers (Runner_Install): the run state, the window and the variable targets.
struct RuntimeServices {
  void (*gameEnd)();                             // pending room change := -100
  void (*setPendingRoomChange)(int32_t code);    // -400 quits at once
  int32_t (*pendingRoomChange)();               // -1 none; default: no change is ever pending
  void (*setTransitionKind)(int32_t kind);      // transition_kind; default: nothing keeps it
  bool (*runEnding)();                          // the run state stopped running; default: true
  void (*leaveFullscreenForDialog)();
  void (*postQuit)();
  void (*processMessages)();
  bool (*objectExists)(int32_t index);
  // The instances a variable target selects (see VariableTargetRule), handed to visit in order
  // until it answers false. Without rooms nothing is visited.
  void (*forEachTargetInstance)(int32_t target, int32_t rule, bool (*visit)(CInstance* instance, void* context),
                                void* context);
  int32_t (*instanceObjectIndex)(CInstance* instance);
  // The game-facing switches the shell keeps: the debug overlay and whether the window is active.
  void (*setDebugOverlay)(bool shown);
  bool (*windowActive)();
  const char* (*windowCaption)();  // the window's caption, which message boxes carry; default: ""
  // The script index of a name; default: the script table's own lookup.
  int32_t (*scriptIndexOf)(const char* name);
  // The saved game's share of the run state; default: start values, and a load keeps nothing.
  void (*getSavedRunState)(SavedRunState* out);
  void (*setSavedRunState)(const SavedRunState* state);
  // The platform's constants (os_*, browser_*, device_*), after the builtin ones; default: none.
  void (*registerPlatformConstants)();
  // Starts the first room of the room order, which the game held back while it waited for a
  // debugger; default: nothing.
  void (*startFirstRoom)();
};
extern RuntimeServices g_Services;

// The script-object runtime's (its record fills it; the defaults know the runtime's own kinds).
struct ScriptObjectServices {
  int32_t (*jsToNumber)(RValue* result, const RValue* value);
  void (*jsGetProperty)(KWObjectBase* object, RValue* result, const char* name);
  bool (*jsIsCallable)(const RValue* value);
  int32_t (*jsCallIfFunction)(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                              RValue* result);
  void (*jsCallGetter)(KWObjectBase* scope, RValue* result, RValue* accessor);
  void (*jsCallSetter)(KWObjectBase* scope, RValue* value, RValue* accessorCell);
  void (*regexFree)(void* data);  // a regular-expression object's compiled form
  void (*startScriptObjects)();   // the runtime's builtins, when the archive header turns the collector on
  void (*buildResourceObject)();  // the "resource" script object (collector on)
  // A script object as a JSON object (json_encode, JSON.stringify); default: JSON null.
  json_object* (*objectToJson)(const RValue* value);
  // A new instance's accessor properties for its builtin variables (script-object mode only);
  // default: none.
  void (*initInstanceAccessors)(CInstance* instance);
  // Forgets the library's prototypes and roots once every object is released; default: nothing.
  void (*releaseLibrary)();
};
extern ScriptObjectServices g_ScriptObjects;

// Put each table back to its defaults.
void RuntimeServices_Reset();
void ScriptObjectServices_Reset();

void Game_End();
void RunState_SetPendingRoomChange(int32_t code);
// True once the program is asked to end (or before its loop runs): a wait stops then.
bool RunState_Ending();
// The loaded archive image, which the archive hands over whenever it changes (null, 0: none); code
// whose bytes lie inside it is not freed with its buffer.
void Runtime_SetArchiveImage(const void* image, size_t size);
bool IsInArchive(const void* p);
void Window_LeaveFullscreenForDialog();
void Platform_PostQuit();
void ProcessMessages();
void IO_Clear();
// The names of the world's objects and time lines, through the walks of their asset tables;
// "<undefined>" for no such asset.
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
// The whole context for a handler; the pop puts back the one the push answered.
inline EventContext Event_PushContext(const EventContext& context) {
  const EventContext saved = g_EventContext;
  g_EventContext = context;
  return saved;
}
inline void Event_PopContext(const EventContext& saved) { g_EventContext = saved; }
// One part of it, as the chunks' preparation walks the objects and their events.
inline void Event_SetContextObject(int32_t index) { g_EventContext.objectIndex = index; }
inline void Event_SetContextType(int32_t type) { g_EventContext.eventType = type; }
inline void Event_SetContextNumber(int32_t number) { g_EventContext.eventNumber = number; }
