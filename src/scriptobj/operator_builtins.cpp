// The builtins through which compiled script-object code reaches the operators that have no
// instruction of their own. Missing arguments read as undefined.
#include "scriptobj/operator_builtins.h"

#include <algorithm>
#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// One shared constant stands in for each missing argument, so callers may read the result without
// a null check and have nothing to release.
const RValue* ArgOrUndefined(int32_t argc, const RValue* args, int32_t i) {
  static const RValue kUndefined{{0}, 0, VALUE_UNDEFINED};
  return i < argc ? &args[i] : &kUndefined;
}

KWObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KWObjectBase*>(instance); }

// The preset real 0 gives the final read a defined value even if the conversion leaves n
// untouched.
int32_t Int32Of(const RValue* v) {
  RValue n;
  JS_SetReal(&n, 0);
  F_JS_ToInt32(&n, v);
  return static_cast<int32_t>(n.real);
}

void Raise(int32_t argc, RValue* args) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  // The script's text is the message, never the format.
  Error_Raise("%s", text != nullptr ? text : "");
}

// Releases the old result first. A null pointer becomes the script value null, not an object value
// with nothing behind it, so later kind tests stay reliable.
void SetObjectResult(RValue& result, KWObjectBase* object) {
  Value_Free(&result);
  if (object == nullptr) {
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
    return;
  }
  JS_SetObject(&result, object);
}

// An array literal: an "Array" object whose element store holds copies of the values (attributes 7).
void NewArrayOf(RValue& result, int32_t n, const RValue* values) {
  // The array is completed in a local value and stored in the result at the end; the guard holds
  // it while elements are written. The requested size is at least 8, so a literal of 3 values asks
  // for 8 and one of 20 asks for 20.
  RValue made;
  KWObjectBase* array = JS_ArrayCreate(&made, static_cast<uint32_t>(std::max(n, 8)));
  ContextStackGuard guard(array);
  JSElementStore* store = JS_ArrayStoreOf(array);
  for (int32_t i = 0; i < n; ++i) JS_ArrayStoreSetWithAttributes(store, static_cast<uint32_t>(i), &values[i], kAttrAll);
  Value_Free(&result);
  result = made;
}

void IteratorImbalance() {
  Error_Raise("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

}  // namespace

// The text is an argument of the format, so percent signs in it are printed literally.
RZL_BUILTIN(F_JS_Print) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  DebugConsole.Output("%s", text != nullptr ? text : "");
}

RZL_BUILTIN(F_JS_Fail) { Raise(argc, args); }

// Does not throw for an unset value, so asking for the type of a missing name yields "undefined".
// Null reports "object", and an object counts as a function by its object kind alone. A kind
// without a case here ends as "[[unknown]]".
RZL_BUILTIN(F_JS_Typeof) {
  const RValue* v = ArgOrUndefined(argc, args, 0);
  const char* name;
  switch (v->Kind()) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
    case VALUE_OBJECT: name = JS_IsFunctionObject(v->obj) ? "function" : "object"; break;
    case VALUE_NULL: name = "object"; break;
    case VALUE_BOOL: name = "boolean"; break;
    default: name = "[[unknown]]"; break;
  }
  Result_String(result, name);
}

RZL_BUILTIN(F_JS_New) {
  const RValue* constructor = ArgOrUndefined(argc, args, 0);
  // This test has to come before the object test, otherwise a name that does not exist would be
  // reported as a TypeError instead of a ReferenceError. A call without arguments reads as
  // undefined, not unset, and so gets the TypeError.
  if (constructor->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  if (argc < 1 || constructor->Kind() != VALUE_OBJECT || constructor->obj == nullptr) {
    JS_ThrowTypeError("Trying to construct something which isn't an object");
    return;
  }
  CScriptRef* f = JS_FunctionOf(constructor);
  if (f == nullptr) {
    JS_ThrowTypeError("Trying to construct something that isn't a function");
    return;
  }
  if (f->m_construct == nullptr) {
    JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    return;
  }
  ContextStackGuard guard(f);
  // The function object itself is passed as self, and the constructor is dropped from the
  // arguments: a call with a constructor and two values arrives with argc 3 and runs the body with
  // 2.
  Builtin_CallBody(f->m_construct, result, reinterpret_cast<CInstance*>(f), other, argc - 1, args + 1);
}

// Works on the argument value in place: what it held is released and it becomes undefined. No
// property lookup or attribute check takes place here.
RZL_BUILTIN(F_JS_Delete) {
  if (argc > 0) {
    Value_Free(&args[0]);
    JS_SetUndefined(&args[0]);
  }
  Result_Undefined(result);
}

RZL_BUILTIN(F_JS_TryHook) {
  g_VM.vmPushTryHook(Int32Of(ArgOrUndefined(argc, args, 0)), Int32Of(ArgOrUndefined(argc, args, 1)));
}

RZL_BUILTIN(F_JS_TryUnhook) { g_VM.vmPopTryHook(); }

RZL_BUILTIN(F_JS_ThrowOperator) { JS_Throw(ArgOrUndefined(argc, args, 0)); }

RZL_BUILTIN(F_JS_FinishCatch) { JS_FinishCatch(); }

// With no exception pending the block ended normally and the result is left alone. Otherwise the
// exception is dispatched first and a copy of it then becomes the result.
RZL_BUILTIN(F_JS_FinishFinally) {
  if (JS_ExceptionPending == 0) return;
  JS_DispatchException();
  Value_Free(&result);
  result.v64 = 0;
  Value_Copy(&result, &JS_PendingException);
}

RZL_BUILTIN(F_JS_ScriptRef) {
  CScriptRef* f = JS_CreateScriptFunction(Int32Of(ArgOrUndefined(argc, args, 0)));
  // When no function could be created the result keeps its earlier value.
  if (f != nullptr) SetObjectResult(result, f);
}

RZL_BUILTIN(F_JS_InstanceOf) {
  // The operands arrive in reverse: the right-hand side is argument 0 and the left-hand side
  // argument 1.
  const RValue* right = ArgOrUndefined(argc, args, 0);
  const RValue* left = ArgOrUndefined(argc, args, 1);
  if (left->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (right->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  // False is stored ahead of the remaining checks, so the error paths and a plain mismatch leave a
  // boolean behind without storing one themselves.
  Result_BoolValue(result, false);
  if (right->Kind() != VALUE_OBJECT || right->obj == nullptr) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  CScriptRef* f = JS_FunctionOf(right);
  if (f == nullptr) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  if (f->m_hasInstance == nullptr) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  // The function's own hook decides by code: 2 means the left side was not an object, 1 means a
  // match, and other codes keep the false stored above.
  switch (f->m_hasInstance(f, left)) {
    case 2: JS_ThrowTypeError("Left-hand side of instanceof is not an object"); break;
    case 1: Result_BoolValue(result, true); break;
    default: break;
  }
}

// A null self or other comes out as script null, because SetObjectResult turns null pointers into
// that value.
RZL_BUILTIN(F_JS_This) { SetObjectResult(result, AsObject(self)); }
RZL_BUILTIN(F_JS_Null) { SetObjectResult(result, nullptr); }
RZL_BUILTIN(F_JS_Other) { SetObjectResult(result, AsObject(other)); }
RZL_BUILTIN(F_JS_GlobalScope) { SetObjectResult(result, g_GlobalObject); }

// Builds a plain runtime array held directly in the result, not an "Array" script object with an
// element store as F_JS_NewArray does.
RZL_BUILTIN(F_JS_NewRZLArray) {
  Result_NewArray(result);
  for (int32_t i = 0; i < argc; ++i) Array_SetElement(&result, &args[i], i);
}

RZL_BUILTIN(F_JS_NewArray) {
  Value_Free(&result);
  NewArrayOf(result, argc, args);
}

RZL_BUILTIN(F_JS_NewObject) {
  Value_Free(&result);
  KWObjectBase* o = JS_NewObjectValue(&result);
  ContextStackGuard guard(o);
  // Arguments alternate between name and value. With argc 5 the loop visits 0, 2 and 4, and the
  // last name, having no partner, gets undefined.
  for (int32_t i = 0; i < argc; i += 2) {
    RValue name;
    // A name that cannot be converted to text is skipped together with its value; the remaining
    // pairs are still stored.
    if (F_JS_ToString(&name, &args[i]) != 0) {
      Value_Free(&name);
      continue;
    }
    // A repeated name reaches the same cell again, so the later value wins.
    RValue* cell = o->GetPropertyByName(Value_GetText(&name));
    if (cell != nullptr) JS_WriteCell(cell, ArgOrUndefined(argc, args, i + 1), kAttrAll);
    Value_Free(&name);
  }
}

RZL_BUILTIN(F_JS_NewProperty) {
  Value_Free(&result);
  KWObjectBase* pair = JS_NewAccessorPair();
  JS_SetObject(&result, pair);
  // The setter comes first, the getter second.
  for (int32_t half = 0; half < 2; ++half) {
    // Slot 0 of a pair is the getter and slot 1 the setter, so half 0 reads argument 1 and half 1
    // reads argument 0. An operand that is not an object leaves its half unset.
    const RValue* function = ArgOrUndefined(argc, args, half == 0 ? 1 : 0);
    if (function->Kind() != VALUE_OBJECT || function->obj == nullptr) continue;
    RValue* cell = JS_InternalSlot(pair, half);
    cell->obj = function->obj;
    cell->flags = 0;
    // This kind marks a filled half; JS_FromPropertyDescriptor tests for it when it turns a pair
    // back into an object.
    cell->kind = VALUE_ACCESSOR;
  }
}

RZL_BUILTIN(F_JS_ForInIterator) {
  const RValue* subject = ArgOrUndefined(argc, args, 0);
  Value_Free(&result);
  JS_SetUndefined(&result);
  const uint32_t kind = subject->Kind();
  // There is nothing to walk, so the result stays undefined. The delete builtin accepts that value
  // quietly, but the get-next builtin treats it as an imbalance.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) return;
  RValue object;
  JS_SetUnset(&object);
  if (F_JS_ToObject(&object, subject) != 0 || object.Kind() != VALUE_OBJECT) {
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  // The result carries a raw pointer to this heap object, and F_JS_ForInIteratorDelete is where it
  // is destroyed.
  auto* it = new ForInIterator(object.obj, 1);
  it->m_recursing = 1;
  result.ptr = it;
  result.flags = 0;
  result.kind = VALUE_ITERATOR;
}

RZL_BUILTIN(F_JS_ForInIteratorGetNext) {
  const RValue* v = ArgOrUndefined(argc, args, 0);
  if (v->Kind() != VALUE_ITERATOR || v->ptr == nullptr) {
    IteratorImbalance();
    return;
  }
  Value_Free(&result);
  // Undefined marks the end of the loop; the iterator itself stays alive until it is deleted.
  if (!static_cast<ForInIterator*>(v->ptr)->Next(&result)) JS_SetUndefined(&result);
}

RZL_BUILTIN(F_JS_ForInIteratorDelete) {
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
  if (args[0].Kind() != VALUE_ITERATOR) {
    IteratorImbalance();
    return;
  }
  delete static_cast<ForInIterator*>(args[0].ptr);
  args[0].ptr = nullptr;
  // Leaving undefined behind makes a second delete of the same value return at the first test
  // instead of freeing twice.
  JS_SetUndefined(&args[0]);
}

void JS_RegisterOperators() {
  // Static storage keeps the rows and their name pointers valid after this function returns. Four
  // of the names share the handler F_JS_Fail.
  static const BuiltinRow kRows[] = {
      {"$PRINT", &F_JS_Print, 1, 1},
      {"$FAIL", &F_JS_Fail, 1, 1},
      {"$ERROR", &F_JS_Fail, 1, 1},
      {"ERROR", &F_JS_Fail, 1, 1},
      {"testFailed", &F_JS_Fail, 1, 1},
      {"@@typeof@@", &F_JS_Typeof, 1, 1},
      {"@@new@@", &F_JS_New, 1, 1},
      {"@@delete@@", &F_JS_Delete, 1, 1},
      {"@@try_hook@@", &F_JS_TryHook, 2, 1},
      {"@@try_unhook@@", &F_JS_TryUnhook, 0, 1},
      {"@@throw@@", &F_JS_ThrowOperator, 1, 1},
      {"@@finish_catch@@", &F_JS_FinishCatch, 0, 1},
      {"@@finish_finally@@", &F_JS_FinishFinally, 0, 1},
      {"@@script_ref@@", &F_JS_ScriptRef, 0, 1},
      {"@@instanceof@@", &F_JS_InstanceOf, 2, 1},
      {"@@This@@", &F_JS_This, 0, 1},
      {"@@Null@@", &F_JS_Null, 0, 1},
      {"@@Other@@", &F_JS_Other, 0, 1},
      {"@@GlobalScope@@", &F_JS_GlobalScope, 0, 1},
      {"@@NewRZLArray@@", &F_JS_NewRZLArray, 0, 1},
      {"@@NewArray@@", &F_JS_NewArray, 0, 1},
      {"@@NewObject@@", &F_JS_NewObject, 0, 1},
      {"@@NewProperty@@", &F_JS_NewProperty, 0, 1},
      {"@@ForInIterator@@", &F_JS_ForInIterator, 0, 1},
      {"@@ForInIteratorGetNext@@", &F_JS_ForInIteratorGetNext, 0, 1},
      {"@@ForInIteratorDelete@@", &F_JS_ForInIteratorDelete, 0, 1},
  };
  Builtin_AddRows(kRows);
}
