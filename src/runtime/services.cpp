#include "runtime/services.h"

#include <cmath>
#include <cstdlib>

#include "runtime/value.h"

RuntimeServices g_Services{};
EventContext g_EventContext{0, 0, 0};

namespace {
// ECMAScript ToNumber of the kinds the runtime itself knows; objects give NaN until the object
// runtime installs the full form.
int32_t DefaultToNumber(RValue* result, const RValue* value) {
  double d = std::nan("");
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = value->real; break;
    case VALUE_INT32: d = value->v32; break;
    case VALUE_INT64: d = static_cast<double>(value->v64); break;
    case VALUE_UNDEFINED: break;
    case VALUE_NULL: d = 0; break;
    case VALUE_STRING: {
      const char* t = Value_GetText(value);
      if (t == nullptr) { d = 0; break; }
      const char* p = t;
      while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
      if (*p == '\0') { d = 0; break; }
      char* end = nullptr;
      double parsed = std::strtod(p, &end);
      while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
      if (*end == '\0') d = parsed;
      break;
    }
    default: break;
  }
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = d;
  return 0;
}
}  // namespace

void Game_End() {
  if (g_Services.gameEnd) g_Services.gameEnd();
}
void RunState_SetPendingRoomChange(int32_t code) {
  if (g_Services.setPendingRoomChange) g_Services.setPendingRoomChange(code);
}
bool RunState_Ending() { return g_Services.runEnding ? g_Services.runEnding() : true; }
bool IsInArchive(const void* p) { return g_Services.isInArchive ? g_Services.isInArchive(p) : false; }
void Window_LeaveFullscreenForDialog() {
  if (g_Services.leaveFullscreenForDialog) g_Services.leaveFullscreenForDialog();
}
void Platform_PostQuit() {
  if (g_Services.postQuit) g_Services.postQuit();
}
void ProcessMessages() {
  if (g_Services.processMessages) g_Services.processMessages();
}
void IO_Clear() {
  if (g_Services.ioClear) g_Services.ioClear();
}
const char* Object_GetName(int32_t index) {
  return g_Services.objectGetName ? g_Services.objectGetName(index) : "<undefined>";
}
bool Services_ObjectExists(int32_t index) { return g_Services.objectExists ? g_Services.objectExists(index) : false; }
void Variable_ForEachTargetInstance(int32_t target, int32_t rule, bool (*visit)(CInstance* instance, void* context),
                                    void* context) {
  if (g_Services.forEachTargetInstance) g_Services.forEachTargetInstance(target, rule, visit, context);
}
int32_t Variable_InstanceObjectIndex(CInstance* instance) {
  return g_Services.instanceObjectIndex ? g_Services.instanceObjectIndex(instance) : -1;
}
const char* TimeLine_GetName(int32_t index) {
  return g_Services.timeLineGetName ? g_Services.timeLineGetName(index) : "<undefined>";
}
int32_t F_JS_ToNumber(RValue* result, const RValue* value) {
  return g_Services.jsToNumber ? g_Services.jsToNumber(result, value) : DefaultToNumber(result, value);
}
void JS_GetProperty(KWObjectBase* object, RValue* result, const char* name) {
  if (g_Services.jsGetProperty) {
    g_Services.jsGetProperty(object, result, name);
    return;
  }
  result->flags = 0;
  result->kind = VALUE_UNSET;
  result->v64 = 0;
}
bool JS_IsCallable(const RValue* value) { return g_Services.jsIsCallable ? g_Services.jsIsCallable(value) : false; }
int32_t JS_CallIfFunction(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                          RValue* result) {
  return g_Services.jsCallIfFunction ? g_Services.jsCallIfFunction(self, other, function, argc, args, result) : 1;
}
void JS_CallGetter(KWObjectBase* scope, RValue* result, RValue* accessor) {
  if (g_Services.jsCallGetter) {
    g_Services.jsCallGetter(scope, result, accessor);
    return;
  }
  Value_SetUndefined(result);
}
void JS_CallSetter(KWObjectBase* scope, RValue* value, RValue* accessorCell) {
  if (g_Services.jsCallSetter) g_Services.jsCallSetter(scope, value, accessorCell);
}
int32_t Extension_FindFunction(const char* name) {
  return g_Services.extensionFindFunction ? g_Services.extensionFindFunction(name) : -1;
}
const char* VM_RunningCodeName() { return g_Services.vmRunningCodeName ? g_Services.vmRunningCodeName() : nullptr; }
bool Debugger_IsConnected() { return g_Services.debuggerConnected ? g_Services.debuggerConnected() : false; }
void Debugger_ShowError(const char* text) {
  if (g_Services.debuggerShowError) g_Services.debuggerShowError(text);
}
