/*
 * Carries out reads, stores and deletes of variables that live in script objects, scope chains or
 * the arguments of outer calls. The two public functions switch on the instance code; most codes
 * go to a helper, which finds the cell and reads or changes it. They also release object and key
 * once the switch is done, so the helpers only borrow them. An unset value means "not found" and
 * is kept apart from undefined, which is an answer. Most failures are raised as script exceptions,
 * so a normal return does not prove that something was stored.
 */
#include "vm/vm_object_vars.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/js_exception.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// An id below the base gives a negative slot, which OwnCell and the scope walks test for before
// indexing.
int32_t SlotOf(const VMVarRef& r) { return r.id - kVariableSlotBase; }

const char* NameOf(VMExec* ctx, const VMVarRef& r) { return Variable_NameOfId(ctx->name, r.instance, r.id); }

// Overwrites the value without releasing it, so it must not be used on one that still owns
// something.
void Unset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// The format must take two strings and then two integers, in the order passed here. Text beyond
// 511 characters is cut off.
void ThrowFormatted(bool reference, const char* format, VMExec* ctx, const VMVarRef& r) {
  char text[512];
  std::snprintf(text, sizeof text, format, Variable_TargetObjectName(r.instance), NameOf(ctx, r), r.id, r.index);
  if (reference) {
    JS_ThrowReferenceError(text);
  } else {
    JS_ThrowTypeError(text);
  }
}

// Such a cell stands for a getter and setter, so callers run those instead of reading or
// overwriting the cell.
bool IsAccessorCell(const RValue* v) {
  return v != nullptr && v->Kind() == VALUE_OBJECT && v->obj != nullptr && v->obj->m_objectKind == OBJECT_KIND_ACCESSOR;
}

// The cell of a slot the object itself holds, without making one.
RValue* OwnCell(KWObjectBase* o, int32_t slot) {
  if (slot < 0) return nullptr;
  // An object with a slot array is answered from that array alone; a slot past its count is absent
  // even if a property map exists.
  if (o->m_slots != nullptr) return slot < o->m_slotCount ? &o->m_slots[slot] : nullptr;
  if (o->m_properties == nullptr) return nullptr;
  const int32_t i = PropertyMap_FindIndex(o->m_properties, slot);
  return i >= 0 ? static_cast<RValue*>(o->m_properties->m_entries[i].m_value) : nullptr;
}

// The first set cell of the slot along the object and its prototypes.
RValue* FindAlongPrototypes(KWObjectBase* o, int32_t slot) {
  // The depth limit makes the walk end even if the prototype links form a ring.
  for (int32_t depth = 0; o != nullptr && depth < 10000; o = o->m_prototype, ++depth) {
    RValue* cell = OwnCell(o, slot);
    if (cell != nullptr && cell->Kind() != VALUE_UNSET) return cell;
  }
  return nullptr;
}

// The object a -9 or -10 operand names: a pointer or an object itself, any other set value its
// object conversion. Null when there is none; *thrown when that threw.
KWObjectBase* ObjectOf(const RValue* value, RValue* converted, bool* failed) {
  *failed = false;
  // A null pointer comes back as null with *failed false, which is how ReadProperty tells it from
  // a failed conversion.
  if (value->Kind() == VALUE_OBJECT || value->Kind() == VALUE_PTR) return static_cast<KWObjectBase*>(value->ptr);
  Value_Clear(converted);
  const int32_t r = F_JS_ToObject(converted, value);
  if (r != 0 || converted->Kind() != VALUE_OBJECT) {
    // Result 2 sets *failed without throwing a second error here.
    if (r != 2) JS_ThrowTypeError("unable to convert to object");
    *failed = true;
    return nullptr;
  }
  // The object belongs to converted, so the caller frees converted only after its last use of the
  // object.
  return converted->obj;
}

// The key of a computed member as text; false (with the exception raised) when it has none.
bool KeyText(const RValue* key, RValue* text, const char* failure) {
  // The text is cleared first because callers pass a fresh local, and they free it whether or not
  // the conversion worked.
  Value_Clear(text);
  const int32_t r = F_JS_ToString(text, key);
  if (r == 1) JS_ThrowTypeError(failure);
  return r == 0 && Value_GetText(text) != nullptr;
}

int32_t ElementOf(const RValue* key) {
  double d = 0;
  if (key->Kind() == VALUE_REAL || key->Kind() == VALUE_BOOL) {
    d = key->real;
  } else if (key->Kind() == VALUE_INT32) {
    d = key->v32;
  } else if (key->Kind() == VALUE_INT64) {
    d = static_cast<double>(key->v64);
  }
  // Out of range reads and writes go to the array's own range check.
  if (!(std::fabs(d) < 2147483647.0)) return -1;
  // The cast drops the fraction, so 2.9 picks element 2. The test above is a negated less-than so
  // that NaN also ends in -1; casting NaN or a huge double to an integer is undefined behaviour.
  return static_cast<int32_t>(d);
}

// The store of argument N of the Arguments object D scopes out; null when a link is missing.
KWObjectBase* OuterArguments(VMExec* ctx, int32_t depth) {
  KWObjectBase* scope = ctx->locals;
  // Depth 0 is the current locals, and each further step follows one outer scope link. The
  // Arguments object is expected in slot 0 of the scope reached.
  for (int32_t d = 0; d < depth && scope != nullptr; ++d) scope = scope->m_outerScope;
  if (scope == nullptr || scope->m_slotCount <= 0) return nullptr;
  const RValue* arguments = scope->GetSlot(0);
  if (arguments == nullptr || arguments->Kind() != VALUE_OBJECT || arguments->obj == nullptr) return nullptr;
  return JS_InternalSlotObject(arguments->obj, 1);
}

void ReadMember(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* key, RValue* result) {
  if (object->Kind() == VALUE_ARRAY) {
    Value_GetIndexed(result, object, ElementOf(key));
    return;
  }
  if (object->Kind() == VALUE_UNDEFINED || object->Kind() == VALUE_UNSET) {
    // An unset object raises a ReferenceError, an undefined one a TypeError.
    const bool unset = object->Kind() == VALUE_UNSET;
    ThrowFormatted(unset, "Variable %s.%s(%d, %d) cannot be resolved.", ctx, r);
    result->kind = VALUE_UNDEFINED;
    return;
  }
  RValue converted;
  bool failed = false;
  KWObjectBase* o = ObjectOf(object, &converted, &failed);
  // The result is still unset here; VM_ReadObjectVariable makes it undefined unless an exception
  // is unwinding.
  if (o == nullptr) return;
  RValue objectValue;
  JS_SetObject(&objectValue, o);
  // Arrays take the key as it is, while other objects need it converted to a property name first.
  if (o->m_className != nullptr && std::strcmp(o->m_className, "Array") == 0) {
    JS_GetElement(&objectValue, key, result);
  } else {
    RValue text;
    if (KeyText(key, &text, "unable to convert key to a string")) JS_Get(o, result, Value_GetText(&text));
    Value_Free(&text);
  }
  Value_Free(&converted);
}

void ReadProperty(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* result) {
  if (object->Kind() == VALUE_UNDEFINED || object->Kind() == VALUE_UNSET) {
    // Ignoring bad references only silences the exception; the read still gives undefined.
    if (!g_VMIgnoreBadRefs) {
      ThrowFormatted(object->Kind() == VALUE_UNSET, "Variable %s.%s(%d, %d) cannot be resolved.", ctx, r);
    }
    result->kind = VALUE_UNDEFINED;
    return;
  }
  RValue converted;
  bool failed = false;
  KWObjectBase* o = ObjectOf(object, &converted, &failed);
  if (o == nullptr) {
    if (!failed) result->kind = VALUE_UNDEFINED;  // a null pointer
    return;
  }
  RValue* cell = FindAlongPrototypes(o, SlotOf(r));
  if (IsAccessorCell(cell)) {
    RValue accessor = *cell;  // an object value holds no counted reference
    // The getter is handed the object being read, even when the accessor was found on one of its
    // prototypes.
    JS_CallGetter(o, result, &accessor);
  } else if (cell != nullptr) {
    Value_GetIndexed(result, cell, r.index);
  }
  Value_Free(&converted);
}

}  // namespace

void VM_ReadObjectVariable(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* key, RValue* result) {
  // The result is reset without a release, so callers must not pass a value that still owns
  // something.
  Unset(result);
  const int32_t slot = SlotOf(r);
  switch (r.instance) {
    case -13: {
      // An argument of an outer scope; a missing link leaves the value unset.
      KWObjectBase* store = OuterArguments(ctx, (r.id >> 8) & 0xFF);
      // The id packs two numbers: 0x0203 is argument 3 of the scope two levels out.
      const int32_t n = r.id & 0xFF;
      if (store != nullptr && n < store->m_slotCount) {
        Value_GetIndexed(result, store->GetSlotDirect(n), kArrayIndexNone);
      } else if (store != nullptr) {
        result->kind = VALUE_UNDEFINED;  // past the arguments, as for the current call's
      }
      break;
    }
    case -12:
      // The walk goes on outwards while the result is unset, so an unset local does not hide a set
      // one further out.
      for (KWObjectBase* scope = ctx->locals; scope != nullptr && result->Kind() == VALUE_UNSET;
           scope = scope->m_outerScope) {
        if (slot >= 0 && scope->m_slotCount > slot) Value_GetIndexed(result, scope->GetSlotDirect(slot), r.index);
      }
      break;
    case -11:
      Variable_ScopeGet(r.id, r.index, result);
      break;
    case -10:
      ReadMember(ctx, r, object, key, result);
      break;
    case -9:
      ReadProperty(ctx, r, object, result);
      break;
    default:
      break;
  }
  if (object != nullptr) Value_Free(object);
  if (key != nullptr) Value_Free(key);
  // Only property and member reads turn "not found" into undefined. The scope codes leave the
  // value unset so that the caller can still tell.
  if (result->Kind() == VALUE_UNSET && (r.instance == -9 || r.instance == -10) && JS_Unwinding == 0) {
    result->kind = VALUE_UNDEFINED;
  }
}

namespace {

VMStoreResult WriteProperty(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* value, bool* answer) {
  if (object->Kind() != VALUE_OBJECT && object->Kind() != VALUE_PTR) {
    if (!g_VMIgnoreBadRefs) ThrowFormatted(false, "Variable %s.%s(%d, %d) cannot be resolved.", ctx, r);
    return kVMStored;
  }
  auto* o = static_cast<KWObjectBase*>(object->ptr);
  if (o == nullptr) return kVMStored;
  RValue* found = FindAlongPrototypes(o, SlotOf(r));
  // The search includes prototypes, so an inherited setter receives the store. A delete skips this
  // and goes to JS_Delete on the object itself.
  if (value != nullptr && IsAccessorCell(found)) {
    JS_CallSetter(o, value, found);
    return kVMStored;
  }
  const char* name = Variable_NameOfId(ctx->name, -9, r.id);
  if (value == nullptr) {
    RValue result;
    Value_Clear(&result);
    JS_Delete(o, &result, name, false);
    *answer = result.Kind() == VALUE_BOOL && result.real != 0;
    Value_Free(&result);
    return kVMStored;
  }
  if (!JS_CanPut(o, name)) return kVMStored;
  // This must be settled before GetPropertyByName, which may hand back a cell for a property that
  // was not there; asked later, a new property could pass for an old one.
  const bool existed = OwnCell(o, SlotOf(r)) != nullptr && OwnCell(o, SlotOf(r))->Kind() != VALUE_UNSET;
  ContextStackGuard context(o);
  RValue* cell = o->GetPropertyByName(name);
  if (cell == nullptr) return kVMStored;
  if (existed) {
    // A store to a read-only property is dropped without an exception.
    if ((cell->flags & kValueFlagWritable) == 0) return kVMStored;
  } else if ((o->m_flags & 1u) == 0) {
    Value_Free(cell);
    cell->v64 = 0;
    cell->kind = VALUE_UNDEFINED;
    return kVMStored;
  }
  // The flags are taken before the store and put back after it, so that writing the value cannot
  // change them. A new property starts enumerable, configurable and writable.
  const uint32_t flags = existed ? cell->flags : kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
  Value_SetIndexed(cell, value, r.index);
  cell->flags = flags;
  return kVMStored;
}

VMStoreResult WriteMember(const VMVarRef& r, RValue* object, RValue* key, RValue* value, bool* answer) {
  if (object->Kind() == VALUE_ARRAY) {
    // Deleting an array element does nothing and leaves the answer false.
    if (value != nullptr) Value_SetIndexed(object, value, ElementOf(key));
    return kVMStored;
  }
  if (object->Kind() != VALUE_OBJECT || object->obj == nullptr) {
    if (!g_VMIgnoreBadRefs) {
      // This text serves only the error message: strings are cut to 63 characters, and kinds other
      // than string and real show as empty brackets.
      char keyText[64] = "";
      if (key->Kind() == VALUE_STRING && Value_GetText(key) != nullptr) {
        std::snprintf(keyText, sizeof keyText, "%s", Value_GetText(key));
      } else if (key->Kind() == VALUE_REAL) {
        std::snprintf(keyText, sizeof keyText, "%g", key->real);
      }
      char text[512];
      std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.",
                    Variable_TargetObjectName(r.instance), keyText, r.id, r.index);
      JS_ThrowTypeError(text);
    }
    return kVMStored;
  }
  KWObjectBase* o = object->obj;
  RValue text;
  if (!KeyText(key, &text, "could not convert array-style access key to a string")) {
    Value_Free(&text);
    return kVMStored;
  }
  // The name points into text, so text is freed only after the delete, setter or put has finished.
  const char* name = Value_GetText(&text);
  if (value == nullptr) {
    RValue result;
    Value_Clear(&result);
    JS_Delete(o, &result, name, false);
    *answer = result.Kind() == VALUE_BOOL && result.real != 0;
    Value_Free(&result);
  } else if (RValue* own = o->FindPropertyByName(name); IsAccessorCell(own)) {
    JS_CallSetter(o, value, own);
  } else {
    JS_Put(o, value, name, false);
  }
  Value_Free(&text);
  return kVMStored;
}

VMStoreResult WriteOuterLocal(VMExec* ctx, const VMVarRef& r, RValue* value, bool* answer) {
  const int32_t slot = SlotOf(r);
  for (KWObjectBase* scope = ctx->locals; scope != nullptr; scope = scope->m_outerScope) {
    // Scopes too small to have the slot are passed over; without this test GetSlotDirect would be
    // asked for a slot beyond the count.
    if (slot < 0 || scope->m_slotCount <= slot) continue;
    RValue* cell = scope->GetSlotDirect(slot);
    // An unset cell does not count as the variable, so the store reaches the nearest scope where
    // it is set.
    if (cell->Kind() == VALUE_UNSET) continue;
    ContextStackGuard context(scope);
    if (value != nullptr) {
      // Only the first match is written, and a local further out with the same slot keeps its
      // value.
      Value_SetIndexed(cell, value, r.index);
    } else if ((cell->flags & kValueFlagConfigurable) != 0) {
      Value_Free(cell);
      cell->v64 = 0;
      cell->kind = VALUE_UNDEFINED;
      *answer = true;
    }
    return kVMStored;
  }
  // Only a store that had scopes to search and found no set cell counts as failed. A delete that
  // finds nothing reports kVMStored with the answer false.
  return ctx->locals == nullptr || value == nullptr ? kVMStored : kVMStoreFailed;
}

}  // namespace

VMStoreResult VM_WriteObjectVariable(VMExec* ctx, const VMVarRef& r, RValue* object, RValue* key, RValue* value,
                                     bool* answer) {
  *answer = false;
  // For -9 and -10 object must not be null, and -10 needs key as well, since their helpers read
  // them unchecked.
  VMStoreResult result = kVMStored;
  if (value == nullptr && (r.instance == -9 || r.instance == -10) && object != nullptr &&
      object->Kind() == VALUE_UNSET) {
    // Deleting through an object that was never found: there is no variable to delete.
    JS_ThrowReferenceError("Cannot find variable to delete");
    // This early return skips the common release at the end, so both operands are freed here.
    Value_Free(object);
    if (key != nullptr) Value_Free(key);
    return result;
  }
  switch (r.instance) {
    case -13: {
      const int32_t n = r.id & 0xFF;
      const int32_t depth = (r.id >> 8) & 0xFF;
      KWObjectBase* store = OuterArguments(ctx, depth);
      if (store == nullptr) {
        VM_Error("Unable to find any instance for argument scope '%d / %d'", n, depth);
      } else if (value != nullptr && n < store->m_slotCount) {
        // A store past the arguments is dropped.
        ContextStackGuard context(store);
        // Arguments are stored whole: the reference's own array index is not used for this code.
        Value_SetIndexed(store->GetSlotDirect(n), value, kArrayIndexNone);
      }
      break;
    }
    case -12:
      result = WriteOuterLocal(ctx, r, value, answer);
      break;
    case -11:
      if (value != nullptr) {
        Variable_ScopeSet(r.id, r.index, value);
      } else {
        *answer = Variable_ScopeDelete(r.id, r.index);
      }
      break;
    case -10:
      result = WriteMember(r, object, key, value, answer);
      break;
    case -9:
      result = WriteProperty(ctx, r, object, value, answer);
      break;
    default:
      break;
  }
  if (object != nullptr) Value_Free(object);
  if (key != nullptr) Value_Free(key);
  return result;
}
