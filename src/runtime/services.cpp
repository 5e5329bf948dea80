/*
 * Lets the runtime call into the layers above it through tables of function pointers. The two
 * tables defined here start with defaults that do nothing or give a neutral answer, and a
 * subsystem replaces them at start-up; the reset functions put the defaults back. Most of the free
 * functions at the end forward to a slot without testing it for null, so each slot must hold a
 * function at all times. The archive image's bounds are kept here too, for telling whether a
 * pointer lies inside it.
 */
#include "runtime/services.h"

#include <cmath>
#include <cstdlib>

#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/input_interface.h"
#include "runtime/extensions_interface.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "runtime/constants.h"

// Handlers nest by keeping the saved context in the caller of Event_PushContext, so no stack is
// needed here.
EventContext g_EventContext{0, 0, 0};

namespace {
// ECMAScript ToNumber of the kinds the runtime itself knows; objects give NaN until the object
// runtime installs the full form.
int32_t DefaultToNumber(RValue* result, const RValue* value) {
  // Not-a-number is the starting answer; undefined, objects and malformed strings simply leave it
  // in place.
  double d = std::nan("");
  switch (value->Kind()) {
    case VALUE_REAL:
    // Booleans keep their value in the same field as reals.
    case VALUE_BOOL: d = value->real; break;
    case VALUE_INT32: d = value->v32; break;
    // Integers beyond 2^53 may be rounded, since a double cannot hold all of them exactly.
    case VALUE_INT64: d = static_cast<double>(value->v64); break;
    case VALUE_UNDEFINED: break;
    case VALUE_NULL: d = 0; break;
    case VALUE_STRING: {
      const char* t = Value_GetText(value);
      if (t == nullptr) { d = 0; break; }
      const char* p = t;
      while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
      // An empty or blank string counts as 0, not as a failed parse.
      if (*p == '\0') { d = 0; break; }
      char* end = nullptr;
      double parsed = std::strtod(p, &end);
      while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
      // The number counts only if nothing but white space follows it: " 12 " gives 12, while
      // "12px" stops at the p and stays not-a-number.
      if (*end == '\0') d = parsed;
      break;
    }
    default: break;
  }
  // Written after the value has been read, so the kind and text are still intact above even if
  // both pointers name the same cell.
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = d;
  return 0;
}

void Nothing() {}
// Hands out the start values declared in SavedRunState, so a caller gets a fully set record.
void StartRunState(SavedRunState* out) { *out = SavedRunState{}; }
void KeepNoRunState(const SavedRunState*) {}
void NothingInt(int32_t) {}
void NothingBool(bool) {}
// Serves two slots: the run state counts as ending, so a wait stops at once, and the window counts
// as active.
bool Yes() { return true; }
int32_t NoRoomChange() { return -1; }
bool NoObject(int32_t) { return false; }
void NoTargets(int32_t, int32_t, bool (*)(CInstance*, void*), void*) {}
int32_t NoObjectIndex(CInstance*) { return -1; }

const char* AssetName(ConstantAssetKind kind, int32_t index) {
  AssetTableWalk walk;
  // The walk is filled in only when the lookup succeeds, so its name function must not be used
  // otherwise.
  return Constant_GetAssetTableWalk(kind, &walk) ? walk.name(index) : "<undefined>";
}
// Marks the property as unset, a kind of its own, and zeroes the payload so no stale bits remain.
void UnsetProperty(KWObjectBase*, RValue* result, const char*) {
  result->flags = 0;
  result->kind = VALUE_UNSET;
  result->v64 = 0;
}
bool NotCallable(const RValue*) { return false; }
// Leaves result untouched, so a caller that reads it must have set it beforehand.
int32_t CallNothing(KWObjectBase*, CInstance*, RValue*, int32_t, RValue*, RValue*) { return 1; }
void UndefinedGetter(KWObjectBase*, RValue* result, RValue*) { Value_SetUndefined(result); }
void NoSetter(KWObjectBase*, RValue*, RValue*) {}
void NoRegex(void*) {}
struct json_object* NoJson(const RValue*) { return nullptr; }
void NoAccessors(CInstance*) {}
const char* NoCaption() { return ""; }

constexpr RuntimeServices MakeRuntimeServices() {
  // The empty braces make every slot null first. A slot added to the struct needs an assignment
  // here too, or its first call goes through a null pointer.
  RuntimeServices t{};
  t.gameEnd = &Nothing;
  t.setPendingRoomChange = &NothingInt;
  t.pendingRoomChange = &NoRoomChange;
  t.setTransitionKind = &NothingInt;
  t.runEnding = &Yes;
  t.leaveFullscreenForDialog = &Nothing;
  t.postQuit = &Nothing;
  t.processMessages = &Nothing;
  t.objectExists = &NoObject;
  t.forEachTargetInstance = &NoTargets;
  t.instanceObjectIndex = &NoObjectIndex;
  t.setDebugOverlay = &NothingBool;
  t.windowActive = &Yes;
  t.windowCaption = &NoCaption;
  t.scriptIndexOf = &Script_TableIndexOf;
  t.getSavedRunState = &StartRunState;
  t.setSavedRunState = &KeepNoRunState;
  t.registerPlatformConstants = &Nothing;
  t.startFirstRoom = &Nothing;
  return t;
}
// Filled by position, so the order must follow the struct. Neighbours of the same type, such as
// startScriptObjects and buildResourceObject, could be swapped without a compile error.
constexpr ScriptObjectServices kScriptObjectDefaults{&DefaultToNumber, &UnsetProperty,   &NotCallable, &CallNothing,
                                                     &UndefinedGetter, &NoSetter, &NoRegex, &Nothing, &Nothing,
                                                     &NoJson,          &NoAccessors, &Nothing};
}  // namespace

// Constant initialisation puts the defaults in place before any constructor of a global object
// runs, so such code can already call the services.
constinit RuntimeServices g_Services = MakeRuntimeServices();
constinit ScriptObjectServices g_ScriptObjects = kScriptObjectDefaults;

// Replaces the whole table, which also drops whatever a subsystem had installed.
void RuntimeServices_Reset() { g_Services = MakeRuntimeServices(); }
void ScriptObjectServices_Reset() { g_ScriptObjects = kScriptObjectDefaults; }

void Game_End() { g_Services.gameEnd(); }
void RunState_SetPendingRoomChange(int32_t code) { g_Services.setPendingRoomChange(code); }
bool RunState_Ending() { return g_Services.runEnding(); }
namespace {
// Borrowed: the image belongs to the caller of Runtime_SetArchiveImage, who must pass null or the
// new image when it changes.
const uint8_t* g_archiveImage = nullptr;
size_t g_archiveSize = 0;
}  // namespace
void Runtime_SetArchiveImage(const void* image, size_t size) {
  g_archiveImage = static_cast<const uint8_t*>(image);
  // Without an image the size is forced to 0, whatever was passed, so the pair stays consistent.
  g_archiveSize = image != nullptr ? size : 0;
}
bool IsInArchive(const void* p) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  // The end is exclusive: with a size of 100, image + 99 is inside and image + 100 is not.
  return g_archiveImage != nullptr && bytes != nullptr && bytes >= g_archiveImage && bytes < g_archiveImage + g_archiveSize;
}
void Window_LeaveFullscreenForDialog() { g_Services.leaveFullscreenForDialog(); }
void Platform_PostQuit() { g_Services.postQuit(); }
void ProcessMessages() { g_Services.processMessages(); }
// This one goes to the input table, not to g_Services; the extension, interpreter and debugger
// calls at the end likewise use tables of their own.
void IO_Clear() { g_Input.ioClear(); }
const char* Object_GetName(int32_t index) { return AssetName(kAssetObject, index); }
bool Services_ObjectExists(int32_t index) { return g_Services.objectExists(index); }
void Variable_ForEachTargetInstance(int32_t target, int32_t rule, bool (*visit)(CInstance* instance, void* context),
                                    void* context) {
  g_Services.forEachTargetInstance(target, rule, visit, context);
}
int32_t Variable_InstanceObjectIndex(CInstance* instance) { return g_Services.instanceObjectIndex(instance); }
const char* TimeLine_GetName(int32_t index) { return AssetName(kAssetTimeLine, index); }
int32_t F_JS_ToNumber(RValue* result, const RValue* value) { return g_ScriptObjects.jsToNumber(result, value); }
void JS_GetProperty(KWObjectBase* object, RValue* result, const char* name) {
  g_ScriptObjects.jsGetProperty(object, result, name);
}
bool JS_IsCallable(const RValue* value) { return g_ScriptObjects.jsIsCallable(value); }
int32_t JS_CallIfFunction(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                          RValue* result) {
  return g_ScriptObjects.jsCallIfFunction(self, other, function, argc, args, result);
}
void JS_CallGetter(KWObjectBase* scope, RValue* result, RValue* accessor) {
  g_ScriptObjects.jsCallGetter(scope, result, accessor);
}
void JS_CallSetter(KWObjectBase* scope, RValue* value, RValue* accessorCell) {
  g_ScriptObjects.jsCallSetter(scope, value, accessorCell);
}
int32_t Extension_FindFunction(const char* name) { return g_Extensions.extensionFindFunction(name); }
const char* VM_RunningCodeName() { return g_VM.vmRunningCodeName(); }
bool Debugger_IsConnected() { return g_DevTools.debuggerConnected(); }
void Debugger_ShowError(const char* text) { g_DevTools.debuggerShowError(text); }
