// A built library on a fresh global object: calling its functions and methods as the interpreter
// would, with a thrown error caught (the handler is armed) and its text kept.
#pragma once
#include <string>
#include <vector>

#include "runtime/vm_interface.h"
#include "scriptobj/array_store.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

class LibraryTest : public ScriptObjTest {
 protected:
  void SetUp() override {
    ScriptObjTest::SetUp();
    savedGlobalCount_ = g_GlobalVariableCount;
    savedScopeHead_ = g_ScopeHead;
    g_GlobalVariableCount = 8;  // objects that the own-property walks see need slots
    g_VM.vmArmExceptionHandler = [] { return true; };
    Variable_CreateGlobalObject(0, 8);
    JS_InitBuiltins();
  }
  void TearDown() override {
    g_JSLibrary = JSLibraryRoots{};
    g_ScopeHead = savedScopeHead_;
    g_GlobalVariableCount = savedGlobalCount_;
    ScriptObjTest::TearDown();
  }

  static RValue Get(KWObjectBase* o, const char* name) {
    RValue v;
    JS_Get(o, &v, name);
    return v;
  }
  static KWObjectBase* GetObject(KWObjectBase* o, const char* name) {
    RValue v = Get(o, name);
    KWObjectBase* object = JS_ObjectOf(&v);
    Value_Free(&v);
    return object;
  }
  static KWObjectBase* Global(const char* name) { return GetObject(g_GlobalObject, name); }
  static KWObjectBase* Prototype(const char* constructor) { return JS_InternalSlotObject(Global(constructor), 0); }

  // Calls o[name] with this = o; the result, or unset when nothing was written. Exceptions stay
  // pending for PendingError().
  static RValue Call(KWObjectBase* o, const char* name, std::vector<RValue> args = {}) {
    RValue f = Get(o, name);
    RValue result = vm::Unset();
    CScriptRef* function = JS_FunctionOf(&f);
    EXPECT_NE(function, nullptr) << name << " is not a function";
    if (function != nullptr) {
      JS_CallFunction(o, &result, function, static_cast<int32_t>(args.size()), args.data());
    }
    return result;
  }
  // Calls a function value with the this given.
  static RValue Invoke(KWObjectBase* function, KWObjectBase* self, std::vector<RValue> args = {}) {
    RValue result = vm::Unset();
    RValue f = ObjVal(function);
    JS_CallFunction(self, &result, JS_FunctionOf(&f), static_cast<int32_t>(args.size()), args.data());
    return result;
  }
  static RValue CallGlobal(const char* name, std::vector<RValue> args = {}) {
    return Invoke(Global(name), g_GlobalObject, std::move(args));
  }
  // new C(args) through the constructor's construct operation.
  static RValue Construct(const char* constructor, std::vector<RValue> args = {}) {
    RValue f = ObjVal(Global(constructor));
    CScriptRef* c = JS_FunctionOf(&f);
    RValue result = vm::Unset();
    c->m_construct(result, reinterpret_cast<CInstance*>(c), nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
  }
  static KWObjectBase* NumberObject(double d) {
    RValue v;
    JS_NewNumberObjectOf(&v, d);
    return v.obj;
  }
  static std::string Text(const RValue& v) {
    const char* t = v.Kind() == VALUE_STRING ? Value_GetText(&v) : nullptr;
    return t != nullptr ? t : "<not a string>";
  }
  // What a result reads as: its text, number, "true"/"false" or the pending error.
  static std::string Outcome(RValue v) {
    std::string out;
    if (JS_ExceptionPending != 0) {
      out = "throws " + PendingError();
      ClearPending();
    } else if (v.Kind() == VALUE_STRING) {
      out = Text(v);
    } else if (v.Kind() == VALUE_BOOL) {
      out = v.real != 0 ? "true" : "false";
    } else if (v.Kind() == VALUE_REAL) {
      char text[64];
      JS_NumberToText(text, v.real);
      out = text;
    } else {
      out = "<kind " + std::to_string(v.Kind()) + ">";
    }
    Value_Free(&v);
    return out;
  }
  // An array of the numbers given.
  static KWObjectBase* NumberArray(std::vector<double> values) {
    RValue made;
    KWObjectBase* array = JS_ArrayCreate(&made, 0);
    for (size_t i = 0; i < values.size(); ++i) {
      RValue v = vm::Num(values[i]);
      JS_ArrayStoreSetWithAttributes(JS_ArrayStoreOf(array), static_cast<uint32_t>(i), &v, kAttrAll);
    }
    return array;
  }

 private:
  int32_t savedGlobalCount_ = 0;
  KWObjectBase* savedScopeHead_ = nullptr;
};
