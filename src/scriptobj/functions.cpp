/*
 * Builds the runtime's callable objects and runs them. A function record carries a script with its
 * code unit, a native body, or a bare accessor pointer kept in a property, and the call paths
 * choose between them by testing m_script first and m_native second. JS_CallFunction serves
 * ordinary calls and CallHalf serves one half of an accessor pair; both end in RunScript or
 * JS_CallNativeBody. Internal slot 0 of a function holds the object that construction gives to new
 * instances as their prototype and that instanceof searches for. Objects still being filled are
 * held by a ContextStackGuard while others are allocated.
 */
#include "scriptobj/functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/script.h"
#include "scriptobj/array_store.h"
#include "scriptobj/native_bodies.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

constexpr int32_t kCodeWantsArguments = 1;  // argument flags of a code unit
constexpr int32_t kCodeKeepsLocals = 2;

KWObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KWObjectBase*>(instance); }
CInstance* AsInstance(KWObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Any "length" that is not a real counts as 0, which means no padding in JS_CallFunction and no
// extra cells in the Arguments object.
double LengthOf(KWObjectBase* function) {
  RValue length;
  // Unset beforehand, so a lookup that leaves the value alone yields 0 and not stray stack
  // contents.
  JS_SetUnset(&length);
  ScriptObj_GetProperty(function, &length, "length");
  const double n = length.Kind() == VALUE_REAL ? length.real : 0;
  Value_Free(&length);
  return n;
}

void StandardFunction(CScriptRef* f) {
  // The shared initialisation runs first so that the class, prototype and hook set below have the
  // last word.
  JS_StandardInit(f);
  f->m_prototype = g_JSPrototypes.function;
  f->m_className = "Function";
  f->m_hasInstance = &JS_FunctionHasInstance;
}

CScriptRef* NewFunctionRecord() {
  // The local value only carries the new record and is not released; callers get a bare pointer
  // and guard it before they allocate again.
  RValue v;
  return Value_NewMethod(&v);
}

// The locals of one script call: the function's scope becomes their outer scope.
KWObjectBase* NewLocals(CScriptRef* function) {
  CCode* code = function->m_code;
  KWObjectBase* locals = Locals_Create(code != nullptr ? code->m_localCount : 0);
  // A function without a scope object leaves the outer scope as Locals_Create set it.
  if (KWObjectBase* scope = JS_ObjectOf(&CScriptRef_Scope(function))) locals->m_outerScope = scope;
  return locals;
}

// Runs a script function's code unit with the arguments as given; the locals go unless kept.
void RunScript(CScriptRef* function, KWObjectBase* self, RValue* result, int32_t argc, RValue* args,
               bool releaseWhenArguments) {
  CCode* code = function->m_code;
  const int32_t flags = code != nullptr ? code->m_argumentFlags : 0;
  KWObjectBase* locals = NewLocals(function);
  // Holds the locals while the Arguments object is allocated and the code runs.
  ContextStackGuard guardLocals(locals);
  KWObjectBase* arguments = nullptr;
  if ((flags & kCodeWantsArguments) != 0) {
    RValue argumentsValue;
    JS_CreateArgumentsObject(&argumentsValue, function, argc, args, false);
    arguments = argumentsValue.obj;
  }
  // Decided once, so that begin and end stay paired even if recording is switched on or off while
  // the script runs.
  const bool profile = g_ProfilerRecording && code != nullptr;
  if (profile) g_DevTools.profilerBegin(1, code->m_index);
  if (code != nullptr) g_VM.vmExecuteCode(code, self, self, result, locals, argc, args, arguments);
  if (profile) g_DevTools.profilerEnd();
  // Locals outlive the call when the code unit has flag 2, or when it takes an Arguments object
  // and the caller passed false. With flags equal to 1, a call from JS_CallFunction therefore
  // keeps them, while a getter or setter run by CallHalf releases them.
  bool keep = (flags & kCodeKeepsLocals) != 0;
  if (!releaseWhenArguments && (flags & kCodeWantsArguments) != 0) keep = true;
  if (!keep) KWObjectBase::Release(locals);
}

}  // namespace

void JS_CallNativeBody(CScriptRef* f, RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  // The index is a row of the builtin table, put there by FillRz. A negative index, or a false
  // answer from Builtin_Call, falls through to the function's own body.
  if (f->m_builtinIndex >= 0 && Builtin_Call(f->m_builtinIndex, result, self, other, argc, args)) return;
  Builtin_CallBody(f->m_native, result, self, other, argc, args);
}

CScriptRef* CreateFunctionObject(JSNativeBody handler, int32_t length, bool constructor) {
  CScriptRef* f = NewFunctionRecord();
  if (f == nullptr) return nullptr;
  ContextStackGuard guard(f);
  StandardFunction(f);
  f->m_native = handler;
  if (constructor) f->m_construct = &JS_ConstructPlainObject;
  f->SetPropertyReal("length", length, kAttrNone);
  return f;
}

CScriptRef* JS_CreateScriptFunction(int32_t scriptId) {
  // An id of 100003 asks for script 3. The lookup comes before the allocation, so an unknown
  // script leaves no half-made record behind.
  CScript* script = Script_Get(scriptId - 100000);
  if (script == nullptr) return nullptr;
  CScriptRef* f = NewFunctionRecord();
  if (f == nullptr) return nullptr;
  ContextStackGuard guard(f);
  StandardFunction(f);
  // The scope is captured when the function is created, not when it is called; NewLocals later
  // links it behind the locals of each call.
  if (KWObjectBase* locals = g_VM.vmKeepCurrentLocals()) JS_SetObject(&CScriptRef_Scope(f), locals);
  // A script pointer is what sends later calls down the script path, even when the code unit is
  // null; RunScript then executes nothing.
  f->m_script = script;
  f->m_code = script->GetCode();
  f->SetPropertyReal("length", f->m_code != nullptr ? f->m_code->m_argumentCount : 0, kAttrNone);
  f->m_construct = &JS_ConstructScriptObject;
  JS_SetInternalSlotObject(f, 0, JS_NewConstructorHolder(f, "FunctionPrototype"), kAttrConfigurableWritable);
  return f;
}

CScriptRef* JS_CreateNativeFunctionWrapper(void* accessor, int32_t length) {
  CScriptRef* f = NewFunctionRecord();
  if (f == nullptr) return nullptr;
  ContextStackGuard guard(f);
  // Neither m_script nor m_native is set here, so the pointer has to be found by this property
  // name, which CallHalf looks up. It casts the pointer back to a getter or setter type according
  // to the half, so the wrapper must sit in the matching half.
  f->SetPropertyPtr("[[Call_Cpp_Builtin]]", accessor, kAttrNone);
  f->m_hasInstance = &JS_FunctionHasInstance;
  f->m_construct = &JS_ConstructPlainObject;
  f->SetPropertyReal("length", length, kAttrNone);
  return f;
}

namespace {

// Half 0 is the getter and half 1 the setter. The cell is overwritten without a release, so the
// pair must be a fresh one.
void SetHalf(KWObjectBase* pair, int32_t half, KWObjectBase* function) {
  RValue* cell = JS_InternalSlot(pair, half);
  cell->obj = function;
  cell->flags = 0;
  cell->kind = VALUE_ACCESSOR;
}

}  // namespace

KWObjectBase* JS_CreateNativeAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  KWObjectBase* pair = JS_NewAccessorPair();
  ContextStackGuard guard(pair);
  // A null pointer leaves its half as JS_NewAccessorPair made it, and CallHalf treats an unset
  // half as absent.
  if (getter != nullptr) SetHalf(pair, 0, JS_CreateNativeFunctionWrapper(reinterpret_cast<void*>(getter), 0));
  if (setter != nullptr) SetHalf(pair, 1, JS_CreateNativeFunctionWrapper(reinterpret_cast<void*>(setter), 1));
  return pair;
}

KWObjectBase* JS_CreateNativeAccessorPair(JSNativeBody getter, JSNativeBody setter) {
  KWObjectBase* pair = JS_NewAccessorPair();
  ContextStackGuard guard(pair);
  SetHalf(pair, 0, CreateFunctionObject(getter, 0, false));
  SetHalf(pair, 1, CreateFunctionObject(setter, 0, false));
  return pair;
}

namespace {

// The bound arguments of a function made by bind followed by the given ones, as borrowed copies.
bool PrependBoundArguments(CScriptRef* function, int32_t argc, const RValue* args, std::vector<RValue>* out) {
  const RValue* cell = function->FindPropertyByName("[[BoundArgs]]");
  KWObjectBase* list = cell != nullptr ? JS_ObjectOf(cell) : nullptr;
  const JSElementStore* store = list != nullptr ? JS_ArrayStoreOf(list) : nullptr;
  // False tells the caller to go on with its own argc and args, since there is nothing to put in
  // front.
  if (store == nullptr || store->m_length == 0) return false;
  // The length can exceed the cells really allocated: a length of 5 over 3 slots contributes 3
  // arguments.
  const uint32_t cells = std::min(store->m_length, static_cast<uint32_t>(store->m_slotCount));
  out->reserve(cells + static_cast<size_t>(argc));
  for (uint32_t i = 0; i < cells; ++i) {
    RValue v = store->m_slots[i];
    // Holes in the list are passed as undefined. Bound arguments 7 and a hole, called with 9, give
    // 7, undefined, 9.
    if (v.Kind() == VALUE_UNSET) JS_SetUndefined(&v);
    out->push_back(v);
  }
  for (int32_t i = 0; i < argc; ++i) out->push_back(args[i]);
  return true;
}

}  // namespace

int32_t JS_CallFunction(KWObjectBase* self, RValue* result, CScriptRef* function, int32_t argc, RValue* args) {
  // A bound this replaces whatever object the caller supplied.
  if (KWObjectBase* bound = JS_ObjectOf(&CScriptRef_BoundThis(function))) self = bound;
  // Declared outside the branch because args may point into this storage until the body has
  // returned; the same holds for the padded copy below.
  std::vector<RValue> withBound;
  if ((function->m_flags & kObjectFlagBoundFunction) != 0 && PrependBoundArguments(function, argc, args, &withBound)) {
    argc = static_cast<int32_t>(withBound.size());
    args = withBound.data();
  }
  if (function->m_script != nullptr) {
    const double n = LengthOf(function);
    std::vector<RValue> extended;
    // Only script functions are padded, and the count is compared after bound arguments were
    // added. With "length" 3 and one argument 5, the script sees 5, undefined, undefined and an
    // argc of 3; surplus arguments pass through unchanged. The limit of 65536 bounds the copy
    // whatever "length" says.
    if (n > argc) {
      // Missing arguments read as undefined up to "length"; the given ones are borrowed.
      const auto count = static_cast<size_t>(std::min(n, 65536.0));
      extended.resize(count);
      for (size_t i = 0; i < count; ++i) {
        if (static_cast<int32_t>(i) < argc) {
          extended[i] = args[i];
        } else {
          JS_SetUndefined(&extended[i]);
        }
      }
      argc = static_cast<int32_t>(count);
      args = extended.data();
    }
    RunScript(function, self, result, argc, args, false);
  } else if (function->m_native != nullptr) {
    ContextStackGuard guard(self);
    JS_CallNativeBody(function, *result, AsInstance(self), AsInstance(self), argc, args);
  }
  // The bodies return no status of their own, so it is read from the global unwinding state.
  return JS_Unwinding != 0 ? 2 : 0;
}

int32_t ScriptObj_CallIfFunction(KWObjectBase* self, CInstance*, RValue* function, int32_t argc, RValue* args,
                                 RValue* result) {
  CScriptRef* f = JS_FunctionOf(function);
  if (f == nullptr) return 1;
  return JS_CallFunction(self, result, f, argc, args);
}

namespace {

// The call of one half of an accessor pair; argc 0 for the getter, 1 for the setter.
void CallHalf(KWObjectBase* self, RValue* accessor, int32_t half, RValue* result, RValue* value) {
  if (!JS_IsAccessorPairValue(accessor)) return;
  const RValue* cell = JS_InternalSlot(accessor->obj, half);
  // Reading through a pair without a getter gives undefined, while writing through one without a
  // setter does nothing.
  if (cell->Kind() == VALUE_UNSET) {
    if (half == 0) JS_SetUndefined(result);
    return;
  }
  // JS_FunctionOf accepts only VALUE_OBJECT, so the kind is changed on a copy and the pair's own
  // cell stays an accessor.
  RValue functionValue = *cell;
  functionValue.kind = VALUE_OBJECT;
  CScriptRef* f = JS_FunctionOf(&functionValue);
  if (f == nullptr) return;
  const int32_t argc = half == 0 ? 0 : 1;
  if (f->m_script != nullptr) {
    // A setter call arrives with a null result pointer, so its body writes here and the value is
    // thrown away.
    RValue scratch;
    JS_SetUndefined(&scratch);
    RunScript(f, self, half == 0 ? result : &scratch, argc, value, true);
    Value_Free(&scratch);
    return;
  }
  if (f->m_native != nullptr) {
    ContextStackGuard guard(self);
    RValue scratch;
    JS_SetUndefined(&scratch);
    JS_CallNativeBody(f, half == 0 ? *result : scratch, AsInstance(self), AsInstance(self), argc, value);
    Value_Free(&scratch);
    return;
  }
  // A wrapper has no hooks of its own: its cell is read directly.
  const RValue* native = f->FindPropertyByName("[[Call_Cpp_Builtin]]");
  if (native == nullptr || native->Kind() != VALUE_PTR || native->ptr == nullptr) return;
  if (half == 0) {
    reinterpret_cast<BuiltinVariableGetter>(native->ptr)(AsInstance(self), 0, result);
  } else {
    reinterpret_cast<BuiltinVariableSetter>(native->ptr)(AsInstance(self), 0, value);
  }
}

}  // namespace

void ScriptObj_CallGetter(KWObjectBase* self, RValue* result, RValue* accessor) {
  CallHalf(self, accessor, 0, result, nullptr);
}

void ScriptObj_CallSetter(KWObjectBase* self, RValue* value, RValue* accessor) {
  CallHalf(self, accessor, 1, nullptr, value);
}

void JS_CreateArgumentsObject(RValue* result, CScriptRef* callee, int32_t argc, const RValue* args, bool strict) {
  KWObjectBase* arguments = JS_NewObjectValue(result);
  ContextStackGuard guard(arguments);
  arguments->m_getOwnProperty = &JS_ArgumentsGetOwnProperty;
  arguments->m_className = "Arguments";
  arguments->SetPropertyReal("length", argc, kAttrConfigurableWritable);
  // The store covers the larger of the argument count and the callee's "length", but the "length"
  // property reports only argc. One argument to a callee of length 3 gives "length" 1 and three
  // cells, the last two undefined.
  const double calleeLength = callee != nullptr ? LengthOf(callee) : 0;
  const int32_t count = calleeLength > argc ? static_cast<int32_t>(std::min(calleeLength, 65536.0)) : argc;
  KWObjectBase* store = KWObjectBase_Allocate(count, VALUE_UNDEFINED, false);
  JS_SetInternalSlotObject(arguments, 1, store, kAttrNone);
  for (int32_t i = argc - 1; i >= 0; --i) JS_WriteCell(store->GetSlotDirect(i), &args[i], kAttrAll);
  if (!strict && callee != nullptr) {
    RValue calleeValue;
    JS_SetObject(&calleeValue, callee);
    calleeValue.flags = kAttrConfigurableWritable;
    JS_DefineProperty(arguments, "callee", &calleeValue, false);
  }
}

// Answers 1 when the function's prototype object is on the value's chain, 0 when it is not or the
// value is no object, and 2 when slot 0 holds no object. The walk starts at the value's prototype,
// so the prototype object is not an instance by being itself.
int32_t JS_FunctionHasInstance(CScriptRef* function, const RValue* value) {
  KWObjectBase* o = JS_ObjectOf(value);
  if (o == nullptr) return 0;
  KWObjectBase* prototype = JS_InternalSlotObject(function, 0);
  if (prototype == nullptr) return 2;
  for (KWObjectBase* p = o->m_prototype; p != nullptr; p = p->m_prototype) {
    if (p == prototype) return 1;
  }
  return 0;
}

void JS_ConstructPlainObject(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { JS_NewObjectValue(&result); }

void JS_ConstructScriptObject(RValue& result, CInstance* function, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_NewObjectValue(&result);
  ContextStackGuard guard(o);
  // For a construct hook the self instance is the function being constructed, not the new object.
  auto* f = static_cast<CScriptRef*>(AsObject(function));
  o->m_prototype = JS_InternalSlotObject(f, 0);
  if (f->m_script != nullptr) {
    // What the script returns is dropped, so the new object stays the result.
    RValue ignored;
    JS_SetUndefined(&ignored);
    JS_CallFunction(o, &ignored, f, argc, args);
    Value_Free(&ignored);
  }
}
