// Object.prototype and the Object constructor with its statics.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// The first argument as an object, or null after throwing TypeError "NoMessage".
KWObjectBase* ObjectArgument(int32_t argc, RValue* args) {
  // Callers return at once on null, since the exception has already been thrown.
  KWObjectBase* o = JS_ObjectOf(JS_Arg(argc, args, 0));
  if (o == nullptr) JS_ThrowTypeError("NoMessage");
  return o;
}

// The own names of a walk with the attribute mask, "[[" names skipped.
std::vector<std::string> OwnNames(KWObjectBase* object, int32_t mask) {
  // The names are copied out before anything is done with them, so callers can redefine properties
  // of the same object without disturbing the walk.
  std::vector<std::string> names;
  ForInIterator it(object, mask);
  RValue name;
  while (it.Next(&name)) {
    const char* text = Value_GetText(&name);
    // std::string must not be built from a null pointer, so a name without text is kept as an
    // empty one.
    names.emplace_back(text != nullptr ? text : "");
    Value_Free(&name);
  }
  return names;
}

// The property name of argument 1 as text; false when an exception is pending or was thrown.
bool NameArgument(int32_t argc, RValue* args, RValue* name, const char* message) {
  // Code 2 means that the conversion left an exception pending, so no second one is thrown. On
  // success the caller owns name and has to free it; on failure it is freed here.
  const int32_t code = F_JS_ToString(name, JS_Arg(argc, args, 1));
  if (code == 0 && name->Kind() == VALUE_STRING) return true;
  Value_Free(name);
  if (code != 2) JS_ThrowTypeError(message);
  return false;
}

// Object called without new: undefined, null or no argument gives a fresh object, and other values
// go through the object conversion.
void ObjectCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* value = JS_Arg(argc, args, 0);
  if (JS_IsUndefinedOrUnset(value) || value->Kind() == VALUE_NULL) {
    KWObjectBase* o = JS_NewObject();
    JS_ResultObject(result, o);
    return;
  }
  RValue made;
  JS_SetUnset(&made);
  // The conversion takes a mutable argument array, so it gets a copy of the cell and not the
  // caller's own. The copy is not freed here, since it holds the same contents as the argument.
  RValue copy = *value;
  if (JS_ToObjectValue(made, nullptr, nullptr, 1, &copy) != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  Value_Free(&result);
  result = made;
}

void ObjectConstruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* value = JS_Arg(argc, args, 0);
  // Primitives are converted to an object, and an existing object is returned itself, not copied.
  // Undefined, null and an object cell without a pointer fall through to a new plain object.
  switch (value->Kind()) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
      RValue made;
      JS_SetUnset(&made);
      if (F_JS_ToObject(&made, value) != 0) {
        JS_ThrowTypeError("Could not convert argument to new Object");
        return;
      }
      Value_Free(&result);
      result = made;
      return;
    }
    case VALUE_OBJECT:
      if (value->obj != nullptr) {
        JS_ResultObject(result, value->obj);
        return;
      }
      break;
    default: break;
  }
  JS_ResultObject(result, JS_NewObject());
}

void GetPrototypeOf(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  // A null prototype marks the end of the chain and is reported to the script as null.
  if (o->m_prototype == nullptr) {
    Result_Null(result);
  } else {
    JS_ResultObject(result, o->m_prototype);
  }
}

void GetOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  RValue name;
  if (!NameArgument(argc, args, &name, "Could not convert property name to a string")) return;
  RValue own;
  JS_GetOwnProperty(o, &own, Value_GetText(&name));
  RValue made;
  // The descriptor is built from own, so own is freed only afterwards. Result is replaced last,
  // when nothing more has to be read.
  JS_FromPropertyDescriptor(&made, &own);
  Value_Free(&own);
  Value_Free(&name);
  Value_Free(&result);
  result = made;
}

void NamesArray(RValue& result, KWObjectBase* o, int32_t mask) {
  // The names are gathered before the array exists, so its length is known when it is created and
  // each name goes straight to the index it has in the walk.
  const std::vector<std::string> names = OwnNames(o, mask);
  RValue list;
  KWObjectBase* array = JS_ArrayCreate(&list, static_cast<uint32_t>(names.size()));
  ContextStackGuard guard(array);
  JSElementStore* store = JS_ArrayStoreOf(array);
  for (size_t i = 0; i < names.size(); ++i) {
    RValue text;
    text.v64 = 0;
    text.flags = 0;
    Value_CreateString(&text, names[i].c_str());
    JS_ArrayStoreSetWithAttributes(store, static_cast<uint32_t>(i), &text, kAttrAll);
    Value_Free(&text);
  }
  Value_Free(&result);
  // list refers to the same array as the pointer filled above. Its cell passes to result, so it is
  // not freed here.
  result = list;
}

void GetOwnPropertyNames(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Mask 0 walks the own names without the enumerable filter; Keys passes 1 to get the enumerable
  // ones alone.
  if (KWObjectBase* o = ObjectArgument(argc, args)) NamesArray(result, o, 0);
}

void Keys(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (KWObjectBase* o = ObjectArgument(argc, args)) NamesArray(result, o, 1);
}

// defineProperties on o; false after throwing.
bool DefineAll(KWObjectBase* o, const RValue* properties) {
  RValue source;
  JS_SetUnset(&source);
  if (JS_ToObjectNoWrap(&source, properties) != 0 || source.Kind() != VALUE_OBJECT) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  std::vector<std::pair<std::string, RValue>> list;
  // The list holds raw cells that are not released with the vector, so each way out after this
  // point has to call discard.
  auto discard = [&list]() {
    for (auto& entry : list) Value_Free(&entry.second);
    list.clear();
  };
  for (const std::string& name : OwnNames(source.obj, 1)) {
    RValue value;
    JS_Get(source.obj, &value, name.c_str());
    RValue descriptor;
    JS_SetUnset(&descriptor);
    const int32_t code = JS_ToPropertyDescriptor(&descriptor, &value);
    // The property value is needed only for the conversion, and freeing it before the code is
    // tested covers success and failure alike.
    Value_Free(&value);
    if (code != 0) {
      discard();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    // The list takes over the descriptor cell, which is why it is not freed in this loop.
    list.emplace_back(name, descriptor);
  }
  ContextStackGuard guard(o);
  for (auto& entry : list) {
    // Only 1 counts as defined; any other answer ends the whole call with a TypeError.
    if (JS_DefineProperty(o, entry.first.c_str(), &entry.second, true) != 1) {
      discard();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  discard();
  return true;
}

void Create(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* prototype = JS_Arg(argc, args, 0);
  // The prototype must be null or an object. A missing or undefined first argument throws, because
  // it is neither.
  if (prototype->Kind() != VALUE_NULL && JS_ObjectOf(prototype) == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  KWObjectBase* o = JS_NewObject();
  ContextStackGuard guard(o);
  o->m_prototype = JS_ObjectOf(prototype);
  // The second argument is examined whenever it is passed, even as undefined. If DefineAll fails
  // it has already thrown, and the new object is never handed to result.
  if (argc >= 2 && !DefineAll(o, &args[1])) return;
  JS_ResultObject(result, o);
}

void DefineProperty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  RValue name;
  if (!NameArgument(argc, args, &name, "NoMessage")) return;
  RValue descriptor;
  JS_SetUnset(&descriptor);
  // The && keeps a descriptor that failed to convert from being defined. Both cells are then freed
  // whatever the outcome, and only after that is the error thrown.
  const bool ok = JS_ToPropertyDescriptor(&descriptor, JS_Arg(argc, args, 2)) == 0 &&
                  JS_DefineProperty(o, Value_GetText(&name), &descriptor, true) == 1;
  Value_Free(&descriptor);
  Value_Free(&name);
  if (!ok) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultObject(result, o);
}

void DefineProperties(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  // Both tests mean that an exception has already been thrown, so there is nothing more to report.
  if (o == nullptr || !DefineAll(o, JS_Arg(argc, args, 1))) return;
  JS_ResultObject(result, o);
}

// seal and freeze: every own property defined again without the cleared bits.
void Fix(RValue& result, int32_t argc, RValue* args, uint32_t cleared) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  // Mask 0 takes in the non-enumerable properties too, since they have to be locked as well.
  for (const std::string& name : OwnNames(o, 0)) {
    RValue descriptor;
    JS_GetOwnProperty(o, &descriptor, name.c_str());
    // A name that no longer answers with an own property has nothing to redefine.
    if (descriptor.Kind() == VALUE_UNSET) continue;
    uint32_t attributes = descriptor.flags & kAttrMask;
    // Configurable is cleared for seal and freeze alike; the cleared argument really decides only
    // about writable. A property that is writable, enumerable and configurable ends as writable
    // and enumerable after seal, and as enumerable alone after freeze.
    attributes &= ~kValueFlagConfigurable;
    // An accessor pair has no writable state of its own, so freeze leaves that bit as it was.
    if ((cleared & kValueFlagWritable) != 0 && !JS_IsAccessorPairValue(&descriptor)) attributes &= ~kValueFlagWritable;
    descriptor.flags = attributes;
    const int32_t code = JS_DefineProperty(o, name.c_str(), &descriptor, true);
    Value_Free(&descriptor);
    if (code != 1) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  // Bit 0 of m_flags is the extensible bit that IsExtensible reads. It is cleared after the loop,
  // so a refused redefinition leaves the object extensible, though properties handled earlier stay
  // locked.
  o->m_flags &= ~1u;
  JS_ResultObject(result, o);
}

void Seal(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Fix(result, argc, args, kValueFlagConfigurable);
}

void Freeze(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Fix(result, argc, args, kValueFlagConfigurable | kValueFlagWritable);
}

void PreventExtensions(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  // Only the extensible bit changes here: existing properties keep their attributes and can still
  // be changed or deleted as those allow.
  o->m_flags &= ~1u;
  JS_ResultObject(result, o);
}

// isSealed (writable false) and isFrozen (writable true).
void IsFixed(RValue& result, int32_t argc, RValue* args, bool writableCounts) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  for (const std::string& name : OwnNames(o, 1)) {
    RValue cell;
    JS_GetOwnProperty(o, &cell, name.c_str());
    // One open property settles the answer. Configurable counts for both questions, writable only
    // for isFrozen and only on data properties. The flags are read before the cell is freed.
    const bool open = (cell.flags & kValueFlagConfigurable) != 0 ||
                      (writableCounts && !JS_IsAccessorPairValue(&cell) && (cell.flags & kValueFlagWritable) != 0);
    Value_Free(&cell);
    if (open) {
      Result_BoolValue(result, false);
      return;
    }
  }
  // With no open property found, the extensible bit decides. An empty object is therefore sealed
  // and frozen as soon as it is not extensible.
  Result_BoolValue(result, (o->m_flags & 1u) == 0);
}

void IsSealed(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { IsFixed(result, argc, args, false); }
void IsFrozen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { IsFixed(result, argc, args, true); }

void IsExtensible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ObjectArgument(argc, args);
  if (o == nullptr) return;
  Result_BoolValue(result, (o->m_flags & 1u) != 0);
}

void ProtoToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  std::string text = "[object ";
  // A missing this object or class name gives "[object ]" instead of appending a null pointer,
  // which std::string does not allow.
  text += o != nullptr && o->m_className != nullptr ? o->m_className : "";
  text += "]";
  Result_String(result, text.c_str());
}

void ProtoToLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  RValue method;
  // toString is looked up on the object, not called directly, so a script's own toString decides
  // the text.
  ScriptObj_GetProperty(o, &method, "toString");
  if (method.Kind() == VALUE_UNSET || !ScriptObj_IsCallable(&method)) {
    Value_Free(&method);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The method's cell is freed only after the call, so it holds the function while that runs. The
  // answer goes straight into result.
  if (CScriptRef* f = JS_FunctionOf(&method)) JS_CallFunction(o, &result, f, 0, nullptr);
  Value_Free(&method);
}

void ProtoValueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) { JS_ResultObject(result, JS_This(self)); }

void ProtoHasOwnProperty(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue name;
  if (F_JS_ToString(&name, JS_Arg(argc, args, 0)) != 0) {
    Value_Free(&name);
    return;
  }
  KWObjectBase* o = JS_This(self);
  bool present = false;
  // An object whose lookup yields no hook is reported as having no own property. Otherwise
  // presence is judged by the cell's kind, so a property that holds undefined still counts as
  // present.
  if (JSGetOwnPropertyHook hook = JS_ResolveGetOwnProperty(o)) {
    RValue cell;
    hook(o, &cell, Value_GetText(&name) != nullptr ? Value_GetText(&name) : "");
    present = cell.Kind() != VALUE_UNSET;
    Value_Free(&cell);
  }
  Value_Free(&name);
  Result_BoolValue(result, present);
}

void ProtoIsPrototypeOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_This(self);
  KWObjectBase* v = JS_ObjectOf(JS_Arg(argc, args, 0));
  bool found = false;
  // The walk starts at the argument's prototype, so an object is not reported as its own
  // prototype. A value that is not an object starts at null and gives false.
  for (KWObjectBase* p = v != nullptr ? v->m_prototype : nullptr; p != nullptr && !found; p = p->m_prototype) {
    found = p == o;
  }
  Result_BoolValue(result, found);
}

void ProtoPropertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue name;
  if (F_JS_ToString(&name, JS_Arg(argc, args, 0)) != 0) {
    Value_Free(&name);
    return;
  }
  RValue cell;
  JS_GetOwnProperty(JS_This(self), &cell, Value_GetText(&name) != nullptr ? Value_GetText(&name) : "");
  // The cell comes from the object's own properties, so an inherited enumerable property gives
  // false. The flags have to be read before the cell is freed.
  const bool enumerable = !JS_IsUndefinedOrUnset(&cell) && (cell.flags & kValueFlagEnumerable) != 0;
  Value_Free(&cell);
  Value_Free(&name);
  Result_BoolValue(result, enumerable);
}

}  // namespace

// Builds the object that ends the prototype chains and the constructor that carries the static
// methods. g_JSPrototypes.object is set before the constructor and methods are made, so that code
// run by those calls can already find it.
void JS_SetupObjectPrototype() {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guard(prototype);
  prototype->m_className = "[[Object]]";
  // Set to null explicitly, so that walks such as the one in ProtoIsPrototypeOf stop here.
  prototype->m_prototype = nullptr;
  g_JSPrototypes.object = prototype;
  CScriptRef* constructor = JS_NewConstructor(&ObjectCall, &ObjectConstruct, 1, prototype, kAttrConfigurableWritable);
  g_JSLibrary.objectConstructor = constructor;
  prototype->SetPropertyObject("constructor", constructor, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toString", &ProtoToString, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "toLocaleString", &ProtoToLocaleString, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "valueOf", &ProtoValueOf, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "hasOwnProperty", &ProtoHasOwnProperty, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "isPrototypeOf", &ProtoIsPrototypeOf, 0, kAttrConfigurableWritable);
  JS_DefineMethod(prototype, "propertyIsEnumerable", &ProtoPropertyIsEnumerable, 0, kAttrConfigurableWritable);
  // length is the argument count each function reports to scripts. It is not enforced, so the
  // bodies read their arguments through JS_Arg or check argc themselves.
  static const struct {
    const char* name;
    JSNativeBody body;
    int32_t length;
  } kStatics[] = {
      {"getPrototypeOf", &GetPrototypeOf, 1},       {"getOwnPropertyDescriptor", &GetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", &GetOwnPropertyNames, 1}, {"create", &Create, 2},
      {"defineProperty", &DefineProperty, 3},       {"defineProperties", &DefineProperties, 2},
      {"seal", &Seal, 1},                           {"freeze", &Freeze, 1},
      {"preventExtensions", &PreventExtensions, 1}, {"isSealed", &IsSealed, 1},
      {"isFrozen", &IsFrozen, 1},                   {"isExtensible", &IsExtensible, 1},
      {"keys", &Keys, 1},
  };
  for (const auto& s : kStatics) JS_DefineMethod(constructor, s.name, s.body, s.length, kAttrConfigurableWritable);
  g_GlobalObject->SetPropertyObject("Object", constructor, kAttrNone);
  // Everything made before this step gets the Object prototype behind it.
  if (g_JSPrototypes.function != nullptr) g_JSPrototypes.function->m_prototype = prototype;
}
