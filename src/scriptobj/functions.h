// Function objects (CScriptRef, object kind 3): native functions, script functions run by the
// interpreter, and wrappers of builtin-variable accessors; calls, getter and setter calls, the
// "Arguments" object and the hooks behind new and instanceof.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"

class CInstance;
class CScript;

// Marks a function made by bind: its calls put the elements of "[[BoundArgs]]" first.
constexpr uint32_t kObjectFlagBoundFunction = 1u << 4;

// A native function: prototype Function.prototype, class "Function", "length" (attributes 0); with
// the constructor flag new builds a plain object.
CScriptRef* CreateFunctionObject(JSNativeBody handler, int32_t length, bool constructor);
// A script function for script index + 100000 (null when there is no such script): its prototype
// object in slot 0, the running interpreter context's locals as its scope.
CScriptRef* JS_CreateScriptFunction(int32_t scriptId);
// A wrapper of a builtin variable's getter (length 0) or setter (length 1).
CScriptRef* JS_CreateNativeFunctionWrapper(void* accessor, int32_t length);
// Accessor pairs: of a builtin variable's getter and setter (either may be null), or of two handlers.
KWObjectBase* JS_CreateNativeAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
KWObjectBase* JS_CreateNativeAccessorPair(JSNativeBody getter, JSNativeBody setter);

// Runs a native function's body through the builtin call routine: a builtin's row when the body is
// one (rz's functions), else the body alone.
void JS_CallNativeBody(CScriptRef* f, RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// 0, or 2 when an exception is pending. The result is written by the body (left as it was when
// nothing runs).
int32_t JS_CallFunction(KWObjectBase* self, RValue* result, CScriptRef* function, int32_t argc, RValue* args);
// Installed behind the runtime's JS_CallIfFunction: 1 when the value is not a function object.
int32_t ScriptObj_CallIfFunction(KWObjectBase* self, CInstance* other, RValue* function, int32_t argc, RValue* args,
                                 RValue* result);
// Installed behind the runtime's JS_CallGetter and JS_CallSetter; other values than accessor pairs
// are left alone.
void ScriptObj_CallGetter(KWObjectBase* self, RValue* result, RValue* accessor);
void ScriptObj_CallSetter(KWObjectBase* self, RValue* value, RValue* accessor);

void JS_CreateArgumentsObject(RValue* result, CScriptRef* callee, int32_t argc, const RValue* args, bool strict);

int32_t JS_FunctionHasInstance(CScriptRef* function, const RValue* value);

inline CScriptRef* JS_FunctionOf(const RValue* v) {
  // Kind 3 alone does not prove the layout: only a real CScriptRef is a function.
  return v->Kind() == VALUE_OBJECT && v->obj != nullptr && v->obj->m_objectKind == OBJECT_KIND_METHOD
             ? dynamic_cast<CScriptRef*>(v->obj)
             : nullptr;
}
