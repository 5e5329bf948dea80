/*
 * Connects the script-object code to the runner through one constant record. The record carries a
 * function that fills the g_ScriptObjects hooks, a row that registers the operator builtins and a
 * marker for the collector. Code that calls through the hooks reaches conversions, property
 * access, the resource object and the library's start and release.
 */
#include "scriptobj/scriptobj_install.h"

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/services.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/property_access.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/resource_object.h"

namespace {

// The thrown value waits for its catch across steps, and the prototypes and the library outlive
// every object made from them: all are roots of the collector.
void MarkScriptObjectRoots(uint32_t* bitset, int32_t bitCount) {
  GC_MarkValue(&JS_PendingException, bitset, bitCount);
  // The pointers are read afresh at each marking, so a replaced prototype is picked up. A
  // prototype added to g_JSPrototypes needs an entry here as well, or this marker does not keep it
  // alive.
  KWObjectBase* const prototypes[] = {
      g_JSPrototypes.object,         g_JSPrototypes.function,    g_JSPrototypes.array,       g_JSPrototypes.boolean,
      g_JSPrototypes.number,         g_JSPrototypes.string,      g_JSPrototypes.error,       g_JSPrototypes.evalError,
      g_JSPrototypes.rangeError,     g_JSPrototypes.referenceError, g_JSPrototypes.syntaxError, g_JSPrototypes.typeError,
      g_JSPrototypes.uriError,       g_JSPrototypes.date,        g_JSPrototypes.regExp};
  for (KWObjectBase* p : prototypes) {
    // Null entries are skipped, so marking also works while some prototypes are not set.
    if (p != nullptr) GC_MarkObject(p, bitset, bitCount);
  }
  KWObjectBase* const roots[] = {g_JSLibrary.functionConstructor, g_JSLibrary.objectConstructor, g_JSLibrary.rz,
                                 g_JSLibrary.arrayLengthPair,     g_JSLibrary.math,              g_JSLibrary.json};
  for (KWObjectBase* r : roots) {
    if (r != nullptr) GC_MarkObject(r, bitset, bitCount);
  }
}

void ScriptObj_FillTables() {
  g_ScriptObjects.jsToNumber = &ScriptObj_ToNumber;
  g_ScriptObjects.jsGetProperty = &ScriptObj_GetProperty;
  g_ScriptObjects.jsIsCallable = &ScriptObj_IsCallable;
  g_ScriptObjects.jsCallIfFunction = &ScriptObj_CallIfFunction;
  g_ScriptObjects.jsCallGetter = &ScriptObj_CallGetter;
  g_ScriptObjects.jsCallSetter = &ScriptObj_CallSetter;
  g_ScriptObjects.buildResourceObject = &JS_CreateResourceObject;
  g_ScriptObjects.objectToJson = &JS_ObjectToJson;
  g_ScriptObjects.initInstanceAccessors = &JS_CreateInstanceAccessors;
  // Start and release are a pair: the first sets up the library whose objects the marker above
  // reads, the second lets it go.
  g_ScriptObjects.startScriptObjects = &JS_InitBuiltins;
  g_ScriptObjects.releaseLibrary = &JS_ReleaseBuiltins;
  g_ScriptObjects.regexFree = &JS_RegExpFreeData;
}

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLMisc, &JS_RegisterOperators}};
constexpr GCRootMarker kRoots[] = {&MarkScriptObjectRoots};

}  // namespace

// The extern declaration in the included header gives this const object external linkage; without
// it the name would be local to this unit. The two arrays it names have static storage, so they
// last as long as the record.
const SubsystemRecord kScriptObjSubsystem = {
    .name = "scriptobj",
    .fillTables = &ScriptObj_FillTables,
    .builtins = kBuiltins,
    .gcRoots = kRoots,
};
