// Test support for the object runtime: fresh name tables, the runtime's slots installed, the
// prototypes a library set-up would make, a clean exception state, and every object a test made
// released at the end.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "archive/subsystem_loader.h"
#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/scriptobj_install.h"

class ScriptObjTest : public testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = g_ScriptObjects;
    savedDevTools_ = g_DevTools;
    savedVM_ = g_VM;
    savedGC_ = g_GCEnabled;
    savedGlobal_ = g_GlobalObject;
    Objects_Init();
    Variable_ResetNameTables(0, 0);
    g_GCEnabled = false;
    g_GlobalObject = nullptr;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) before_.insert(ObjectTable.items[i]);
    }
    Subsystem_Load(kScriptObjSubsystem);
    JS_ExceptionState_Reset();
    g_JSPrototypes = JSPrototypeTable{};
    g_JSLibrary = JSLibraryRoots{};
    g_JSPrototypes.object = JS_NewObject();
    g_JSPrototypes.object->m_prototype = nullptr;
    KWObjectBase** errorKinds[] = {&g_JSPrototypes.error,          &g_JSPrototypes.typeError,
                                   &g_JSPrototypes.referenceError, &g_JSPrototypes.syntaxError,
                                   &g_JSPrototypes.rangeError};
    for (KWObjectBase** p : errorKinds) *p = JS_NewObject();
  }
  void TearDown() override {
    JS_ExceptionState_Reset();
    g_JSPrototypes = JSPrototypeTable{};
    g_JSLibrary = JSLibraryRoots{};
    // Every object made since SetUp goes; function objects are deleted, so collect first.
    std::unordered_set<KWObjectBase*> made;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      KWObjectBase* o = ObjectTable.items[i];
      if (o != nullptr && before_.count(o) == 0) made.insert(o);
    }
    // No "dispose" lookups: prototypes may already be gone.
    const bool savedDispose = g_ObjectDisposeOn;
    g_ObjectDisposeOn = false;
    for (KWObjectBase* o : made) KWObjectBase::Release(o);
    g_ObjectDisposeOn = savedDispose;
    Variable_FreeNameTables();
    g_ScriptObjects = savedServices_;
    g_DevTools = savedDevTools_;
    g_VM = savedVM_;
    g_GCEnabled = savedGC_;
    g_GlobalObject = savedGlobal_;
  }

  // The message of the pending exception when it is an Error of that kind, else a description.
  static std::string PendingError() {
    if (JS_ExceptionPending == 0) return "<nothing thrown>";
    if (JS_PendingException.Kind() != VALUE_OBJECT) return "<not an object>";
    RValue name;
    RValue message;
    ScriptObj_GetProperty(JS_PendingException.obj, &name, "name");
    ScriptObj_GetProperty(JS_PendingException.obj, &message, "message");
    std::string out = std::string(Value_GetText(&name) ? Value_GetText(&name) : "?") + ": " +
                      (Value_GetText(&message) ? Value_GetText(&message) : "?");
    Value_Free(&name);
    Value_Free(&message);
    return out;
  }
  static void ClearPending() { JS_ExceptionState_Reset(); }

 private:
  ScriptObjectServices savedServices_{};
  DevToolsInterface savedDevTools_{};
  VMInterface savedVM_{};
  bool savedGC_ = false;
  KWObjectBase* savedGlobal_ = nullptr;
  std::unordered_set<KWObjectBase*> before_;
};

inline RValue ObjVal(KWObjectBase* o) {
  RValue v;
  v.obj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

// A plain object of the standard initialisation with a prototype of the test's choosing.
inline KWObjectBase* NewObjectWithPrototype(KWObjectBase* prototype) {
  KWObjectBase* o = JS_NewObject();
  o->m_prototype = prototype;
  return o;
}
