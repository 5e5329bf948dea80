#include "scriptobj/scriptobj_install.h"

#include "runtime/services.h"
#include "scriptobj/conversions.h"
#include "scriptobj/property_access.h"

void ScriptObj_Install() {
  g_ScriptObjects.jsToNumber = &ScriptObj_ToNumber;
  g_ScriptObjects.jsGetProperty = &ScriptObj_GetProperty;
  g_ScriptObjects.jsIsCallable = &ScriptObj_IsCallable;
}
