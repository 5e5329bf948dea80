#include "scriptobj/scriptobj_install.h"

#include "runtime/builtin_kit.h"
#include "runtime/services.h"
#include "scriptobj/conversions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/functions.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/property_access.h"
#include "scriptobj/resource_object.h"

void ScriptObj_Install() {
  g_ScriptObjects.jsToNumber = &ScriptObj_ToNumber;
  g_ScriptObjects.jsGetProperty = &ScriptObj_GetProperty;
  g_ScriptObjects.jsIsCallable = &ScriptObj_IsCallable;
  g_ScriptObjects.jsCallIfFunction = &ScriptObj_CallIfFunction;
  g_ScriptObjects.jsCallGetter = &ScriptObj_CallGetter;
  g_ScriptObjects.jsCallSetter = &ScriptObj_CallSetter;
  g_ScriptObjects.buildResourceObject = &JS_CreateResourceObject;
  g_ScriptObjects.objectToJson = &JS_ObjectToJson;
  g_ScriptObjects.initInstanceAccessors = &JS_CreateInstanceAccessors;
  RZLFunctions_AddRegistrar(kRZLMisc, &JS_RegisterOperators);
}
