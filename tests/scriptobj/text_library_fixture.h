// Test support for the String and RegExp libraries: their set-up steps run on a fresh global object,
// a thrown error waits for the test (as if a handler caught it), and calls go through the
// prototypes' function objects as a script's method calls would.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scriptobj/array_store.h"
#include "scriptobj/conversions.h"
#include "scriptobj/functions.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/string_object.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

class TextLibraryTest : public ScriptObjTest {
 protected:
  void SetUp() override {
    ScriptObjTest::SetUp();
    savedGlobalCount_ = g_GlobalVariableCount;
    g_GlobalVariableCount = 8;  // for-in walks objects of at least two slots
    global_ = JS_NewObject();
    g_GlobalObject = global_;
    g_VM.vmArmExceptionHandler = [] { return true; };
    JS_InitStringBuiltins(global_);
    JS_InitRegExpBuiltins(global_);
  }

  void TearDown() override {
    g_GlobalVariableCount = savedGlobalCount_;
    ScriptObjTest::TearDown();
  }

  KWObjectBase* Constructor(const char* name) {
    RValue v;
    ScriptObj_GetProperty(global_, &v, name);
    return JS_ObjectOf(&v);
  }

  // this.method(args...); a text this is wrapped as the interpreter wraps it. The method is looked
  // up on owner when one is given, else on this.
  RValue Call(RValue self, const char* method, std::vector<RValue> args = {}, KWObjectBase* owner = nullptr) {
    KWObjectBase* object = JS_ObjectOf(&self);
    if (self.Kind() == VALUE_STRING) {
      RValue wrapped;
      JS_NewStringObjectOf(&wrapped, Value_GetText(&self));
      object = wrapped.obj;
    }
    RValue f;
    ScriptObj_GetProperty(owner != nullptr ? owner : object, &f, method);
    RValue result;
    JS_SetUndefined(&result);
    CScriptRef* function = JS_FunctionOf(&f);
    EXPECT_NE(function, nullptr) << method;
    if (function != nullptr) {
      JS_CallFunction(object, &result, function, static_cast<int32_t>(args.size()), args.data());
    }
    for (RValue& a : args) Value_Free(&a);
    if (self.Kind() == VALUE_STRING) Value_Free(&self);
    return result;
  }
  RValue CallOn(const char* text, const char* method, std::vector<RValue> args = {}) {
    return Call(vm::Str(text), method, std::move(args));
  }

  // new RegExp(pattern[, flags]).
  KWObjectBase* NewRegExp(const char* pattern, const char* flags = nullptr) {
    std::vector<RValue> args{vm::Str(pattern)};
    if (flags != nullptr) args.push_back(vm::Str(flags));
    RValue result;
    JS_SetUndefined(&result);
    JS_RegExpConstructor(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) Value_Free(&a);
    return JS_ObjectOf(&result);
  }

  static std::string Text(const RValue& v) {
    const char* t = Value_GetText(&v);
    return t != nullptr ? std::string(t) : "<" + vm::Text(v) + ">";
  }
  // The text of a result, which goes.
  static std::string Take(RValue v) {
    std::string t = Text(v);
    Value_Free(&v);
    return t;
  }
  static RValue Prop(KWObjectBase* o, const char* name) {
    RValue v;
    JS_Get(o, &v, name);
    return v;
  }
  // The elements of an array result as texts ("<undefined>" for others).
  static std::vector<std::string> Elements(const RValue& array) {
    std::vector<std::string> out;
    KWObjectBase* o = JS_ObjectOf(&array);
    if (o == nullptr) return {"<not an object>"};
    const auto n = static_cast<int32_t>(JS_ArrayStoreLength(JS_ArrayStoreOf(o)));
    for (int32_t i = 0; i < n; ++i) {
      RValue key = vm::Num(i);
      RValue element;
      JS_GetElement(&array, &key, &element);
      out.push_back(element.Kind() == VALUE_STRING ? Text(element) : "<" + vm::Text(element) + ">");
      Value_Free(&element);
    }
    return out;
  }

  KWObjectBase* global_ = nullptr;
  int32_t savedGlobalCount_ = 0;
};
