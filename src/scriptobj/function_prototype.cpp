// Function.prototype and the Function constructor: toString, apply, call and bind.
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// apply takes at most this many arguments from an array-like "length": a larger count is a
// RangeError before anything is allocated.
constexpr double kApplyMaxArguments = 65535;

// Serves as the body of Function.prototype and of the Function constructor: arguments are ignored
// and result stays as the caller set it, so no source text is ever compiled.
void Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Getter and setter of a bound function's "caller" and "arguments", so that reading or writing
// either one throws.
void ThrowNoMessage(RValue&, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("NoMessage"); }

// The this of apply, call and bind as chosen from thisArg; kept alive by the caller's context.
KWObjectBase* ChooseThis(const RValue* thisArg) {
  // Objects are used as they are and primitives are wrapped. A null object pointer, a value
  // F_JS_ToObject turns down and the kinds not listed end at the global object, so the result is
  // never a null this.
  switch (thisArg->Kind()) {
    case VALUE_OBJECT:
      if (thisArg->obj != nullptr) return thisArg->obj;
      return g_GlobalObject;
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
    case VALUE_NULL: case VALUE_BOOL: {
      RValue wrapped;
      JS_SetUnset(&wrapped);
      if (F_JS_ToObject(&wrapped, thisArg) == 0 && wrapped.Kind() == VALUE_OBJECT) return wrapped.obj;
      return g_GlobalObject;
    }
    default: return g_GlobalObject;
  }
}

void FunctionToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  if (!JS_HasClass(o, "Function")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // No source text is available to print: a script function shows its name, a native one its
  // address. snprintf cuts a long name to fit the buffer.
  char text[1024];
  auto* f = dynamic_cast<CScriptRef*>(o);
  if (f != nullptr && f->m_script != nullptr) {
    std::snprintf(text, sizeof text, "function %s() {}", f->m_script->m_name != nullptr ? f->m_script->m_name : "");
  } else {
    std::snprintf(text, sizeof text, "function %p() {}",
                  f != nullptr ? reinterpret_cast<void*>(f->m_native) : static_cast<void*>(nullptr));
  }
  Result_String(result, text);
}

// Calls the function with arguments copied out of an array-like object. The elements are read by
// name through JS_Get, so any object with a "length" will do, not just arrays.
void FunctionApply(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue selfValue;
  JS_SetObject(&selfValue, JS_This(self));
  CScriptRef* f = JS_FunctionOf(&selfValue);
  if (f == nullptr) {
    JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    return;
  }
  KWObjectBase* thisObject = ChooseThis(JS_Arg(argc, args, 0));
  ContextStackGuard guardThis(thisObject);
  const RValue* list = JS_Arg(argc, args, 1);
  // A missing, undefined or null list means a call without arguments, not an error.
  if (list->Kind() == VALUE_NULL || JS_IsUndefinedOrUnset(list)) {
    JS_CallFunction(thisObject, &result, f, 0, nullptr);
    return;
  }
  KWObjectBase* source = JS_ObjectOf(list);
  if (source == nullptr) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  RValue lengthValue;
  JS_Get(source, &lengthValue, "length");
  double length = 0;
  const int32_t code = lengthValue.Kind() == VALUE_UNSET ? 0 : JS_NumberOfValue(&lengthValue, &length);
  Value_Free(&lengthValue);
  // Code 2 means an exception is already pending, so nothing more is thrown here.
  if (code == 2) return;
  // NaN and negative lengths become 0 and 2.9 becomes 2. Together with the limit below, which also
  // stops infinity, this keeps the cast to int32_t in range.
  if (std::isnan(length) || length <= 0) length = 0;
  length = std::trunc(length);
  if (length > kApplyMaxArguments) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const auto count = static_cast<int32_t>(length);
  std::vector<RValue> values(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    JS_Get(source, &values[static_cast<size_t>(i)], name);
    // A missing element is passed as undefined, so the arguments after it keep their positions.
    if (values[static_cast<size_t>(i)].Kind() == VALUE_UNSET) JS_SetUndefined(&values[static_cast<size_t>(i)]);
  }
  JS_CallFunction(thisObject, &result, f, count, values.data());
  // The copies belong to this function and must outlive the call.
  for (RValue& v : values) Value_Free(&v);
}

void FunctionCall(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue selfValue;
  JS_SetObject(&selfValue, JS_This(self));
  CScriptRef* f = JS_FunctionOf(&selfValue);
  if (f == nullptr) {
    JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    return;
  }
  KWObjectBase* thisObject = ChooseThis(JS_Arg(argc, args, 0));
  ContextStackGuard guardThis(thisObject);
  // Argument 0 is the this value, so the rest are passed on in place: with argc 3 the function
  // gets two arguments, starting at args + 1. Nothing is copied, hence nothing is freed.
  JS_CallFunction(thisObject, &result, f, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

// Makes a new function object that shares the target's code and adds three things: a this value, a
// list of leading arguments and the flag that marks it as bound. The target itself is not changed.
void FunctionBind(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue selfValue;
  JS_SetObject(&selfValue, JS_This(self));
  CScriptRef* target = JS_FunctionOf(&selfValue);
  if (target == nullptr) {
    JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
    return;
  }
  KWObjectBase* thisObject = ChooseThis(JS_Arg(argc, args, 0));
  ContextStackGuard guardThis(thisObject);
  CScriptRef* bound = CreateFunctionObject(nullptr, 0, false);
  ContextStackGuard guard(bound);
  // The copy comes before the properties set below, so that "caller", "arguments" and "length" end
  // up with the bound function's own values instead of the target's.
  bound->CopyProperties(target);
  bound->m_className = target->m_className;
  bound->m_prototype = target->m_prototype;
  // The bound function runs the target's body with the bound this and the bound arguments first.
  bound->m_script = target->m_script;
  bound->m_code = target->m_code;
  bound->m_native = target->m_native;
  bound->m_builtinIndex = target->m_builtinIndex;
  bound->m_construct = target->m_construct;
  bound->m_hasInstance = target->m_hasInstance;
  KWObjectBase* thrower = JS_CreateNativeAccessorPair(&ThrowNoMessage, &ThrowNoMessage);
  bound->SetPropertyObject("caller", thrower, kAttrNone);
  bound->SetPropertyObject("arguments", thrower, kAttrNone);
  RValue length;
  JS_SetUnset(&length);
  ScriptObj_GetProperty(target, &length, "length");
  const double targetLength = length.Kind() == VALUE_REAL ? length.real : 0;
  Value_Free(&length);
  // argc counts the this argument too, hence the + 1: a target of length 3 bound with a this and
  // one argument has argc 2 and gets 3 + 1 - 2 = 2. Binding more arguments than the target
  // declares gives 0, not a negative length.
  const double boundLength = std::max(0.0, targetLength + 1 - argc);
  // Takes over the attributes that "length" already has from the copied properties. The mask drops
  // the flag bits that are not attributes.
  RValue* lengthCell = bound->GetPropertyByName("length");
  const uint32_t lengthAttributes = lengthCell != nullptr && lengthCell->Kind() != VALUE_UNSET ? lengthCell->flags : kAttrNone;
  bound->SetPropertyReal("length", boundLength, lengthAttributes & kAttrMask);
  RValue thisValue;
  JS_SetObject(&thisValue, thisObject);
  JS_WriteCell(&CScriptRef_BoundThis(bound), &thisValue, 0);
  RValue list;
  KWObjectBase* array = JS_ArrayCreate(&list, argc > 1 ? static_cast<uint32_t>(argc - 1) : 0);
  // The list is reachable only from here until it is stored as a property, so it is guarded while
  // it is filled.
  ContextStackGuard guardList(array);
  JSElementStore* store = JS_ArrayStoreOf(array);
  // args[0] is the this value, so args[1] becomes element 0 of the list.
  for (int32_t i = 1; i < argc; ++i) JS_ArrayStoreSet(store, static_cast<uint32_t>(i - 1), &args[i]);
  // ForInIterator::Next skips names that start with "[[" unless internal names are asked for,
  // which keeps this list out of for-in walks and JSON.
  bound->SetPropertyObject("[[BoundArgs]]", array, kAttrNone);
  bound->m_flags |= kObjectFlagBoundFunction;
  JS_ResultObject(result, bound);
}

}  // namespace

void JS_SetupFunctionPrototype() {
  CScriptRef* prototype = CreateFunctionObject(&Nothing, 0, false);
  ContextStackGuard guard(prototype);
  prototype->m_className = "[[Function]]";
  prototype->m_prototype = nullptr;
  // Stored before the methods are defined, so the prototype can already be found in the table
  // while their function objects are made.
  g_JSPrototypes.function = prototype;
  JS_DefineMethod(prototype, "toString", &FunctionToString, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "apply", &FunctionApply, 1, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "call", &FunctionCall, 1, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "bind", &FunctionBind, 1, kAttrConfigurableWritable);
  CScriptRef* constructor = JS_NewConstructor(&Nothing, &Nothing, 0, prototype, kAttrConfigurableWritable);
  // Held in g_JSLibrary as well as under the global name, so native code has a reference that does
  // not depend on a lookup by name.
  g_JSLibrary.functionConstructor = constructor;
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  g_GlobalObject->SetPropertyObject("Function", constructor, kAttrNone);
}
