/*
 * Gives runtime objects the script-object traits: a prototype, a class name and hooks for reading,
 * defining and deleting properties. New objects take their prototype from one shared table, so the
 * table must be filled first if they are to have one. A hook is searched on the object and then up
 * its prototype chain, which lets objects without a hook of their own inherit the nearest one.
 * Reads hand out copies of cells, while JS_WriteCell replaces a cell's value and attributes
 * together.
 */
#include "scriptobj/object_model.h"

#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/variable_names.h"
#include "scriptobj/property_access.h"

JSPrototypeTable g_JSPrototypes{};

RValue* JS_InternalSlot(KWObjectBase* object, int32_t slot) {
  return object->GetPropertyCell(kInternalSlotKeyBase + slot);
}

// Looks the key up without creating it, unlike JS_InternalSlot, so a mere read leaves no empty
// cell behind. A missing map, a missing key and a value of another kind all give null.
KWObjectBase* JS_InternalSlotObject(KWObjectBase* object, int32_t slot) {
  if (object->m_properties == nullptr) return nullptr;
  const int32_t i = PropertyMap_FindIndex(object->m_properties, kInternalSlotKeyBase + slot);
  if (i < 0) return nullptr;
  const auto* cell = static_cast<const RValue*>(object->m_properties->m_entries[i].m_value);
  return JS_ObjectOf(cell);
}

void JS_SetInternalSlotObject(KWObjectBase* object, int32_t slot, KWObjectBase* value, uint32_t attributes) {
  RValue v;
  JS_SetObject(&v, value);
  JS_WriteCell(JS_InternalSlot(object, slot), &v, attributes);
}

void JS_StandardInit(KWObjectBase* object) {
  object->m_prototype = g_JSPrototypes.object;
  object->m_flags |= 1u;
  object->m_className = "Object";
  object->m_getOwnProperty = &JS_DefaultGetOwnProperty;
  object->m_deleteProperty = &JS_DeleteProperty;
  object->m_defineOwnProperty = &JS_DefineOwnProperty;
}

KWObjectBase* JS_NewObject() {
  RValue v;
  Value_NewObject(&v);
  JS_StandardInit(v.obj);
  return v.obj;
}

KWObjectBase* JS_NewObjectValue(RValue* result) {
  KWObjectBase* o = JS_NewObject();
  JS_SetObject(result, o);
  return o;
}

KWObjectBase* JS_NewConstructorHolder(KWObjectBase* owner, const char* className) {
  KWObjectBase* holder = JS_NewObject();
  // Nothing else refers to the holder yet, so it stays on the context stack while the property is
  // set.
  ContextStackGuard guard(holder);
  if (className != nullptr) holder->m_className = className;
  holder->SetPropertyObject("constructor", owner, kAttrConfigurableWritable);
  return holder;
}

KWObjectBase* JS_NewAccessorPair() {
  KWObjectBase* pair = KWObjectBase_Allocate(2, VALUE_UNSET, false);
  pair->m_objectKind = OBJECT_KIND_ACCESSOR;
  pair->m_prototype = nullptr;
  pair->m_className = nullptr;
  return pair;
}

bool JS_IsAccessorPairValue(const RValue* value) {
  return value->Kind() == VALUE_OBJECT && value->obj != nullptr && value->obj->m_objectKind == OBJECT_KIND_ACCESSOR;
}

bool JS_IsFunctionObject(const KWObjectBase* object) {
  return object != nullptr && object->m_objectKind == OBJECT_KIND_METHOD;
}

JSGetOwnPropertyHook JS_ResolveGetOwnProperty(const KWObjectBase* object) {
  for (const KWObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
  }
  return nullptr;
}

JSDeletePropertyHook JS_ResolveDeleteProperty(const KWObjectBase* object) {
  for (const KWObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    if (o->m_deleteProperty != nullptr) return o->m_deleteProperty;
  }
  return nullptr;
}

JSDefineOwnPropertyHook JS_ResolveDefineOwnProperty(const KWObjectBase* object) {
  for (const KWObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
  }
  return nullptr;
}

void JS_DefaultGetOwnProperty(KWObjectBase* object, RValue* result, const char* name) {
  JS_SetUnset(result);
  // Reading a name registers it, so a second object's lookup of the name shares its slot id.
  const int32_t slot = Variable_SlotOfNameAdd(object, name);
  if (slot < 0) return;
  const RValue* cell = nullptr;
  // Values sit either in a slot array or in a property map. When the array exists the map is not
  // consulted, and a slot at or past the count means the name is absent.
  if (object->m_slots != nullptr) {
    if (slot < object->m_slotCount) cell = &object->m_slots[slot];
  } else if (object->m_properties != nullptr) {
    const int32_t i = PropertyMap_FindIndex(object->m_properties, slot);
    if (i >= 0) cell = static_cast<const RValue*>(object->m_properties->m_entries[i].m_value);
  }
  if (cell == nullptr) return;
  result->v64 = 0;
  Value_Copy(result, cell);
  // The attributes come along; ownership of a pointee never does.
  result->flags = cell->flags & ~kValueFlagOwnsPointee;
}

void JS_WriteCell(RValue* cell, const RValue* value, uint32_t attributes) {
  // The copy is taken before the cell is freed; the other order could destroy the source when it
  // lives inside the old contents.
  RValue copy;
  copy.v64 = 0;
  Value_Copy(&copy, value);
  Value_Free(cell);
  *cell = copy;
  // Copying may have recorded the local variable as the array's owner. That address dies with this
  // call, so ownership moves to the cell, while an array owned elsewhere keeps its owner.
  if (cell->Kind() == VALUE_ARRAY && cell->arr != nullptr &&
      (cell->arr->owner == nullptr || cell->arr->owner == &copy)) {
    cell->arr->owner = cell;
  }
  cell->flags = attributes;
}
