/*
 * Reads, writes, defines and deletes named properties under ECMAScript-like attribute rules. Reads
 * ask the get-own hook of each object up the prototype chain; a put first checks permission and
 * then ends in a setter, an element store or a define. Defines and deletes go through the hook
 * resolved for the object, with the default versions here as fallback. "Array" and "Arguments"
 * objects keep elements in a separate store, so index names are split off from ordinary ones. A
 * descriptor is an ordinary value whose flags hold the attributes, or an accessor pair for getters
 * and setters.
 */
#include "scriptobj/property_access.h"

#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "scriptobj/array_store.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/object_model.h"

namespace {

// Compares the text, not the pointer, and an object without a class name matches nothing.
bool IsClass(const KWObjectBase* object, const char* name) {
  return object->m_className != nullptr && std::strcmp(object->m_className, name) == 0;
}

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->real;
  }
}

// The writable test and define treat an undefined cell as absent.
bool IsAbsentOrUndefined(const RValue* v) { return JS_IsUndefinedOrUnset(v); }

// The element store of an "Array" or "Arguments" object (internal slot 1).
KWObjectBase* ElementStore(KWObjectBase* object) { return JS_InternalSlotObject(object, 1); }

// Define reports through codes: 1 for success, 0 for a quiet refusal and 2 for a refusal where the
// caller asked for a throw. Only the code is set here; no exception is raised.
void Reject(int32_t* code, bool throwFlag) { *code = throwFlag ? 2 : 0; }

}  // namespace

// Accepts decimal digits only, leading zeros included, so "12" and "012" both give 12. The output
// is written only on success.
bool JS_IsIndexName(const char* name, int64_t* index) {
  if (name == nullptr || *name == '\0') return false;
  int64_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Once the value reaches INT64_MAX / 10 further digits are ignored, which rules out overflow.
    // An overlong name still counts as an index, with a value far above any 32-bit element count.
    if (value < INT64_MAX / 10) value = value * 10 + (*p - '0');
  }
  *index = value;
  return true;
}

void JS_GetOwnProperty(KWObjectBase* object, RValue* result, const char* name) {
  JSGetOwnPropertyHook hook = JS_ResolveGetOwnProperty(object);
  if (hook == nullptr) {
    JS_SetUnset(result);
    return;
  }
  hook(object, result, name);
}

// Unset means "not here, try the prototype", while undefined is a found value and ends the walk.
// An accessor pair is returned as it is, without calling its getter; JS_Get adds that step.
void ScriptObj_GetProperty(KWObjectBase* object, RValue* result, const char* name) {
  JS_SetUnset(result);
  for (KWObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    // The hook is resolved afresh for each object on the chain, since an array and its prototype
    // may need different ones.
    JSGetOwnPropertyHook hook = JS_ResolveGetOwnProperty(o);
    if (hook == nullptr) {
      JS_SetUnset(result);
      return;
    }
    hook(o, result, name);
    if (result->Kind() != VALUE_UNSET) return;
  }
}

void JS_Get(KWObjectBase* object, RValue* result, const char* name) {
  ScriptObj_GetProperty(object, result, name);
  if (!JS_IsAccessorPairValue(result)) return;
  RValue pair = *result;  // an object value holds no counted reference
  const RValue* getter = JS_InternalSlot(pair.obj, 0);
  // Undefined is stored before the getter is examined, so a pair with only a setter reads as
  // undefined.
  JS_SetUndefined(result);
  if (JS_IsUndefinedOrUnset(getter)) return;
  // The getter runs on the object the read started from, even when the pair was found on a
  // prototype.
  JS_CallGetter(object, result, &pair);
}

// An own value decides by its writable bit and an own pair by having a setter. When the name is
// absent or undefined, the extensible flag gives the first answer and the prototype chain may
// replace it.
bool JS_CanPut(KWObjectBase* object, const char* name) {
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  bool answer;
  if (IsAbsentOrUndefined(&own)) {
    answer = (object->m_flags & 1u) != 0;
    if (object->m_prototype != nullptr) {
      RValue inherited;
      ScriptObj_GetProperty(object->m_prototype, &inherited, name);
      // An inherited value replaces the extensible answer: one with flags 3 has no writable bit
      // and blocks the put. An inherited accessor pair leaves the answer alone, as JS_Put will
      // look for its setter.
      if (inherited.Kind() != VALUE_UNSET && inherited.Kind() != VALUE_UNDEFINED && !JS_IsAccessorPairValue(&inherited)) {
        answer = (inherited.flags & kValueFlagWritable) != 0;
      }
      Value_Free(&inherited);
    }
  } else if (JS_IsAccessorPairValue(&own)) {
    answer = !JS_IsUndefinedOrUnset(JS_InternalSlot(own.obj, 1));
  } else {
    answer = (own.flags & kValueFlagWritable) != 0;
  }
  Value_Free(&own);
  return answer;
}

void JS_Put(KWObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
  if (!JS_CanPut(object, name)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  RValue descriptor = *value;  // borrowed: define copies it
  // With no own value the whole chain is searched, because an inherited setter must take the
  // assignment instead of a new own property hiding it.
  if (own.Kind() == VALUE_UNSET || JS_IsAccessorPairValue(&own)) {
    RValue found;
    ScriptObj_GetProperty(object, &found, name);
    if (JS_IsAccessorPairValue(&found)) {
      RValue pair = found;
      // The setter runs on the object being assigned to, not on the prototype that holds the pair.
      JS_CallSetter(object, const_cast<RValue*>(value), &pair);
      Value_Free(&own);
      return;
    }
    Value_Free(&found);
    // A property created by assignment is enumerable, configurable and writable.
    descriptor.flags = kAttrAll;
  } else {
    // Assigning to an existing property changes its value only, so its attributes are carried over
    // into the descriptor.
    descriptor.flags = own.flags & kAttrMask;
    // Indexes past the length also come this way when JS_ArrayGetOwnProperty is the hook, since it
    // reports them as undefined and not as unset.
    if (JS_ArrayStoreOf(object) != nullptr) {
      Value_Free(&own);
      JS_ArrayPut(object, &descriptor, name);
      return;
    }
    if (IsClass(object, "Arguments")) {
      JS_ArgumentsPut(object, &descriptor, name);
      Value_Free(&own);
      return;
    }
  }
  Value_Free(&own);
  JS_DefineProperty(object, name, &descriptor, throwFlag);
}

// Runs through the refusal checks in order and writes the cell only after they have passed, so a
// refused define leaves the property as it was. An attribute missing from the descriptor counts as
// off: redefining a configurable value with flags 7 by a descriptor with flags 2 leaves flags 2.
int32_t JS_DefineOwnProperty(KWObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
  RValue current;
  JS_GetOwnProperty(object, &current, name);
  int32_t code = 1;
  const uint32_t d = descriptor->flags & kAttrMask;
  const uint32_t c = current.flags & kAttrMask;
  if (IsAbsentOrUndefined(&current)) {
    // A new name needs an extensible object; bit 0 of the object's flags says so.
    if ((object->m_flags & 1u) == 0) {
      Reject(&code, throwFlag);
    } else {
      ContextStackGuard guard(object);
      RValue* cell = object->GetPropertyByName(name);
      if (cell != nullptr) JS_WriteCell(cell, descriptor, d);
    }
    Value_Free(&current);
    return code;
  }
  // Nothing would change, so this succeeds even on a property that is fixed.
  if (JS_IsAbsentDescriptor(descriptor) || (JS_SameValue(&current, descriptor) && c == d)) {
    Value_Free(&current);
    return 1;
  }
  const bool currentConfigurable = (c & kValueFlagConfigurable) != 0;
  // A non-configurable property cannot have configurable or enumerable switched on. With current
  // flags 4, a descriptor with flags 6 is refused because it sets the configurable bit.
  if (!currentConfigurable &&
      ((d & kValueFlagConfigurable) != 0 || ((d & kValueFlagEnumerable) != 0 && (c & kValueFlagEnumerable) == 0))) {
    Reject(&code, throwFlag);
    Value_Free(&current);
    return code;
  }
  uint32_t attributes = d;
  const bool currentAccessor = JS_IsAccessorPairValue(&current);
  const bool descriptorAccessor = JS_IsAccessorPairValue(descriptor);
  if (currentAccessor != descriptorAccessor) {
    if (!currentConfigurable) {
      Reject(&code, throwFlag);
      Value_Free(&current);
      return code;
    }
    // Changing between value and accessor keeps enumerable and configurable only where both sides
    // have them, and takes writable from the descriptor. Current flags 6 and descriptor flags 7
    // give 4 | (7 & 6 & 3) = 6, so the enumerable bit drops out.
    attributes = (d & kValueFlagWritable) | (d & c & (kValueFlagEnumerable | kValueFlagConfigurable));
  } else if (!currentAccessor) {
    // A fixed read-only value can neither change nor become writable again. A fixed but still
    // writable one passes, so its value may change and it may be made read-only, for example from
    // flags 4 to 0.
    if (!currentConfigurable && (c & kValueFlagWritable) == 0 &&
        ((d & kValueFlagWritable) != 0 || !JS_SameValue(&current, descriptor))) {
      Reject(&code, throwFlag);
      Value_Free(&current);
      return code;
    }
  } else if (!currentConfigurable) {
    // Two accessor pairs on a fixed property: the halves may not change.
    if (!JS_SameValue(JS_InternalSlot(current.obj, 0), JS_InternalSlot(descriptor->obj, 0)) ||
        !JS_SameValue(JS_InternalSlot(current.obj, 1), JS_InternalSlot(descriptor->obj, 1))) {
      Reject(&code, throwFlag);
      Value_Free(&current);
      return code;
    }
  }
  Value_Free(&current);
  ContextStackGuard guard(object);
  RValue* cell = object->GetPropertyByName(name);
  if (cell != nullptr) JS_WriteCell(cell, descriptor, attributes);
  return 1;
}

int32_t JS_DefineProperty(KWObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
  JSDefineOwnPropertyHook hook = JS_ResolveDefineOwnProperty(object);
  // Defining works even when no object on the chain has a hook, whereas JS_GetOwnProperty then
  // reports the name as unset.
  if (hook == nullptr) hook = &JS_DefineOwnProperty;
  return hook(object, name, descriptor, throwFlag);
}

int32_t JS_DefinePropertyByValue(KWObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag) {
  const char* text = Value_GetText(name);
  return JS_DefineProperty(object, text != nullptr ? text : "", descriptor, throwFlag);
}

// Tries the array store, then the "Arguments" store, then ordinary cells. The boolean answer goes
// to result; the return value is 0, or 2 after a TypeError has been thrown.
int32_t JS_DeleteProperty(KWObjectBase* object, RValue* result, const char* name, bool strict) {
  int64_t index = 0;
  uint32_t element = 0;
  if (JSElementStore* elements = JS_ArrayStoreOf(object); elements != nullptr && JS_ArrayIndexOfName(name, &element)) {
    // An index past the length is answered with false, unlike a missing ordinary name, which
    // counts as deleted.
    if (element >= JS_ArrayStoreLength(elements)) {
      JS_SetBool(result, false);
      return 0;
    }
    RValue current;
    JS_ArrayStoreRead(elements, element, &current);
    // A hole needs a real cell before it can be overwritten: deleting a hole at index 5 asks the
    // store to materialise 6 elements. The cell then holds undefined with no attributes, and later
    // elements do not move.
    const bool hole = current.Kind() == VALUE_UNSET;
    const bool cellIsReal = JS_ArrayStoreCell(elements, element) != nullptr;
    Value_Free(&current);
    // A virtual element is already undefined or a hole; only a real cell has anything to drop.
    if (cellIsReal || (hole && JS_ArrayStoreMaterialise(elements, element + 1))) {
      RValue undefined;
      JS_SetUndefined(&undefined);
      JS_WriteCell(JS_ArrayStoreCell(elements, element), &undefined, kAttrNone);
    }
    JS_SetBool(result, true);
    return 0;
  }
  if (IsClass(object, "Arguments") && JS_IsIndexName(name, &index)) {
    KWObjectBase* store = ElementStore(object);
    // The range check comes before the cast to 32 bits, so a huge index is turned away here.
    if (store == nullptr || index >= store->m_slotCount) {
      JS_SetBool(result, false);
      return 0;
    }
    RValue undefined;
    JS_SetUndefined(&undefined);
    JS_WriteCell(store->GetSlotDirect(static_cast<int32_t>(index)), &undefined, kAttrNone);
    JS_SetBool(result, true);
    return 0;
  }
  // The default get hook registers a name it has not met; this uses the other lookup, and a
  // negative slot simply means there is nothing to delete.
  const int32_t slot = Variable_SlotOfName(object, name);
  RValue* cell = nullptr;
  if (slot >= 0) {
    if (object->m_slots != nullptr) {
      if (slot < object->m_slotCount) cell = &object->m_slots[slot];
    } else if (object->m_properties != nullptr) {
      const int32_t i = PropertyMap_FindIndex(object->m_properties, slot);
      if (i >= 0) cell = static_cast<RValue*>(object->m_properties->m_entries[i].m_value);
    }
  }
  if (cell == nullptr || cell->Kind() == VALUE_UNSET) {
    JS_SetBool(result, true);
    return 0;
  }
  // A protected property gives false, and only strict mode turns that into an exception.
  if ((cell->flags & kValueFlagConfigurable) == 0) {
    JS_SetBool(result, false);
    if (strict) {
      JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
      return 2;
    }
    return 0;
  }
  Value_Free(cell);
  // The cell stays in its array or map and is marked unset, which lookups treat as absent, so
  // other slots keep their positions.
  JS_SetUnset(cell);
  JS_SetBool(result, true);
  return 0;
}

int32_t JS_Delete(KWObjectBase* object, RValue* result, const char* name, bool strict) {
  JSDeletePropertyHook hook = JS_ResolveDeleteProperty(object);
  if (hook == nullptr) hook = &JS_DeleteProperty;
  return hook(object, result, name, strict);
}

// False means the read was not answered and result is untouched, so the caller must handle that
// case. Outside arrays the cell is copied as found, and a stored accessor pair is returned without
// calling its getter.
bool JS_GetElement(const RValue* objectValue, const RValue* key, RValue* result) {
  KWObjectBase* object = JS_ObjectOf(objectValue);
  if (object == nullptr) return false;
  if (!IsClass(object, "Array")) {
    RValue keyText;
    JS_SetUnset(&keyText);
    if (key->Kind() != VALUE_STRING) {
      if (F_JS_ToString(&keyText, key) != 0) {
        Value_Free(&keyText);
        return false;
      }
      key = &keyText;
    }
    const char* text = Value_GetText(key);
    RValue* cell = text != nullptr ? object->FindPropertyByName(text) : nullptr;
    // The text may point into keyText, so it is released only after the lookup.
    Value_Free(&keyText);
    if (cell == nullptr) return false;
    result->v64 = 0;
    Value_Copy(result, cell);
    result->flags = cell->flags & ~kValueFlagOwnsPointee;
    return true;
  }
  JSElementStore* store = JS_ArrayStoreOf(object);
  // An undefined key or an array without a store still counts as answered, with undefined.
  if (key->Kind() == VALUE_UNDEFINED || store == nullptr) {
    JS_SetUndefined(result);
    return true;
  }
  int32_t index;
  // Real keys are cut towards zero, so 2.9 reads element 2.
  if (key->Kind() == VALUE_REAL) {
    index = static_cast<int32_t>(Real_TruncInt64(key->real));
  } else {
    index = Arg_GetInt32(key, 0);
  }
  // The unsigned comparison also catches negative keys: -1 becomes 4294967295, which no 32-bit
  // length exceeds.
  if (static_cast<uint32_t>(index) < JS_ArrayStoreLength(store)) {
    JS_ArrayStoreRead(store, static_cast<uint32_t>(index), result);
  } else {
    JS_SetUndefined(result);
  }
  return true;
}

void JS_ArrayGetOwnProperty(KWObjectBase* object, RValue* result, const char* name) {
  uint32_t index = 0;
  JSElementStore* store = JS_ArrayStoreOf(object);
  // Names that are not indexes, and arrays without a store, fall back to the ordinary cell lookup.
  if (store == nullptr || !JS_ArrayIndexOfName(name, &index)) {
    JS_DefaultGetOwnProperty(object, result, name);
    return;
  }
  // Past the length an index is an own undefined: the prototype chain is never asked.
  if (index >= JS_ArrayStoreLength(store)) {
    JS_SetUndefined(result);
    return;
  }
  JS_ArrayStoreRead(store, index, result);
}

void JS_ArgumentsGetOwnProperty(KWObjectBase* object, RValue* result, const char* name) {
  int64_t index = 0;
  const bool digits = name != nullptr && (*name == '\0' || JS_IsIndexName(name, &index));
  KWObjectBase* store = ElementStore(object);
  // An index past the stored elements falls through to the ordinary lookup and can end as unset,
  // so the prototype chain may still answer. Arrays differ here and report undefined.
  if (digits && store != nullptr && index < store->m_slotCount) {
    const RValue* cell = store->GetSlotDirect(static_cast<int32_t>(index));
    result->v64 = 0;
    Value_Copy(result, cell);
    result->flags = cell->flags & ~kValueFlagOwnsPointee;
    return;
  }
  JS_DefaultGetOwnProperty(object, result, name);
}

void JS_ArgumentsPut(KWObjectBase* object, const RValue* descriptor, const char* name) {
  int64_t index = 0;
  KWObjectBase* store = ElementStore(object);
  // The upper limit keeps the cast to a 32-bit slot from wrapping. Larger indexes and other names
  // become ordinary properties through the define path.
  if (JS_IsIndexName(name, &index) && store != nullptr && index <= INT32_MAX) {
    ContextStackGuard guard(store);
    JS_WriteCell(store->GetSlotDirect(static_cast<int32_t>(index)), descriptor, descriptor->flags & kAttrMask);
    return;
  }
  // Define takes a descriptor it may modify, so it gets a local copy of the caller's constant one.
  RValue copy = *descriptor;
  JS_DefineProperty(object, name, &copy, false);
}

// Returns 0 on success and 1 when value is not an object, when data and accessor fields are mixed,
// or when a getter or setter is neither callable nor undefined. The descriptor may already be
// partly filled on failure, so use it only after 0. Fields are read through the prototype chain,
// so inherited ones count too.
int32_t JS_ToPropertyDescriptor(RValue* descriptor, const RValue* value) {
  KWObjectBase* o = JS_ObjectOf(value);
  if (o == nullptr) return 1;
  JS_SetUndefined(descriptor);
  bool isData = false;
  RValue field;
  ScriptObj_GetProperty(o, &field, "value");
  // Presence is what matters: a "value" field that holds undefined still makes this a data
  // descriptor.
  if (field.Kind() != VALUE_UNSET) {
    *descriptor = field;  // the descriptor takes the reference
    // These flags belong to the cell the field was read from, not to the property being described.
    descriptor->flags = 0;
    isData = true;
  }
  uint32_t attributes = 0;
  static const struct {
    const char* name;
    uint32_t bit;
  } kBits[] = {{"enumerable", kValueFlagEnumerable}, {"configurable", kValueFlagConfigurable},
               {"writable", kValueFlagWritable}};
  for (const auto& b : kBits) {
    ScriptObj_GetProperty(o, &field, b.name);
    if (field.Kind() != VALUE_UNSET) {
      if (JS_ToBoolean(&field)) attributes |= b.bit;
      // Naming "writable" makes it a data descriptor even when the field is false, and a "get" or
      // "set" beside it is then refused.
      if (b.bit == kValueFlagWritable) isData = true;
    }
    Value_Free(&field);
  }
  descriptor->flags = attributes;
  ScriptObj_GetProperty(o, &field, "get");
  KWObjectBase* pair = nullptr;
  if (field.Kind() != VALUE_UNSET) {
    if (isData || (!ScriptObj_IsCallable(&field) && field.Kind() != VALUE_UNDEFINED)) {
      Value_Free(&field);
      return 1;
    }
    pair = JS_NewAccessorPair();
    RValue* getter = JS_InternalSlot(pair, 0);
    *getter = field;
    getter->kind = VALUE_ACCESSOR;
    // An explicitly undefined getter still produces a pair, with this half unset, so reading the
    // property gives undefined.
    if (field.Kind() == VALUE_UNDEFINED) JS_SetUnset(getter);
    JS_SetObject(descriptor, pair);
    // JS_SetObject clears the flags, so the attributes have to be stored again.
    descriptor->flags = attributes;
  }
  ScriptObj_GetProperty(o, &field, "set");
  if (field.Kind() == VALUE_UNSET) return 0;
  if (isData || (!ScriptObj_IsCallable(&field) && field.Kind() != VALUE_UNDEFINED)) {
    Value_Free(&field);
    return 1;
  }
  // A pair made for "get" is reused, so both functions end up in one object; a descriptor with
  // only "set" gets its pair here.
  if (pair == nullptr) {
    pair = JS_NewAccessorPair();
    JS_SetObject(descriptor, pair);
    descriptor->flags = attributes;
  }
  RValue* setter = JS_InternalSlot(pair, 1);
  *setter = field;
  setter->kind = VALUE_ACCESSOR;
  if (field.Kind() == VALUE_UNDEFINED) JS_SetUnset(setter);
  return 0;
}

// Builds the reverse of JS_ToPropertyDescriptor: a pair yields "get" and "set", a plain value
// yields "value" and "writable", and both forms get "enumerable" and "configurable".
void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor) {
  if (JS_IsUndefinedOrUnset(descriptor)) {
    JS_SetUndefined(result);
    return;
  }
  KWObjectBase* o = JS_NewObjectValue(result);
  ContextStackGuard guard(o);
  const uint32_t a = descriptor->flags;
  RValue field;
  auto define = [&](const char* name) {
    // The fields of the new object are themselves fully writable, whatever attributes they
    // describe.
    field.flags = kAttrAll;
    JS_DefineProperty(o, name, &field, false);
  };
  if (JS_IsAccessorPairValue(descriptor)) {
    for (int32_t half = 0; half < 2; ++half) {
      const RValue* cell = JS_InternalSlot(descriptor->obj, half);
      // A half is stored under the accessor kind and must be turned into an object value before
      // scripts can use the function. An empty half becomes undefined.
      if (cell->Kind() == VALUE_ACCESSOR && cell->obj != nullptr) {
        JS_SetObject(&field, cell->obj);
      } else {
        JS_SetUndefined(&field);
      }
      define(half == 0 ? "get" : "set");
    }
  } else {
    field = *descriptor;  // borrowed: define copies it
    define("value");
    JS_SetBool(&field, (a & kValueFlagWritable) != 0);
    define("writable");
  }
  JS_SetBool(&field, (a & kValueFlagEnumerable) != 0);
  define("enumerable");
  JS_SetBool(&field, (a & kValueFlagConfigurable) != 0);
  define("configurable");
}

bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t ka = a->Kind();
  const uint32_t kb = b->Kind();
  // Number kinds are compared with each other as doubles, so an int32 3 equals a real 3.0. Other
  // values of different kinds are never the same.
  if (IsNumberKind(ka) && IsNumberKind(kb)) return NumberOf(a) == NumberOf(b);
  if (ka != kb) return false;
  switch (ka) {
    case VALUE_STRING: {
      const char* x = Value_GetText(a);
      const char* y = Value_GetText(b);
      return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT:
    // Objects and accessor halves are the same only by identity; their contents are not compared.
    case VALUE_ACCESSOR: return a->obj == b->obj;
    case VALUE_BOOL: return (a->real != 0) == (b->real != 0);
    default: return false;
  }
}

bool JS_IsDataDescriptor(const RValue* descriptor) {
  // Undefined passes, since a descriptor that names only attributes carries an undefined value.
  return descriptor->Kind() != VALUE_UNSET && !JS_IsAccessorPairValue(descriptor);
}
