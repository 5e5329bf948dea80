/*
 * Keeps a script array's elements in a separate store object in the array's internal slot 1, and
 * routes element names and "length" to it. The first m_slotCount indexes have real cells; later
 * ones below m_length are virtual, unset below m_holeEnd and undefined from there on.
 * JS_ArrayCreate installs the property hooks and the length accessor, through which definitions
 * and length changes reach JS_ArrayStoreSet and JS_ArrayStoreSetLength. Cells can also outnumber
 * the length, so readers check both bounds. Resizing reallocates the cells, so a cell pointer must
 * not be kept across a write that may grow the store.
 */
#include "scriptobj/array_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "scriptobj/conversions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

JSElementStore::JSElementStore() : KWObjectBase(0, VALUE_UNSET) {
  m_prototype = nullptr;
  m_className = nullptr;
  ObjectTable_Add(this);
}

namespace {

// Gives an index without a cell its value. With a length of 15 and a hole end of 10, indexes 0 to
// 9 are unset, 10 to 14 undefined, and 15 onward unset again.
void SetVirtual(const JSElementStore* store, uint32_t index, RValue* cell) {
  cell->v64 = 0;
  if (index >= store->m_length || index < store->m_holeEnd) {
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
  } else {
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
  }
}

// Grows the real cells to count (at most kArrayMaxCells); new cells take what they read as.
bool GrowCells(JSElementStore* store, uint64_t count) {
  const auto have = static_cast<uint32_t>(store->m_slotCount);
  if (count <= have) return true;
  if (count > kArrayMaxCells) return false;
  const auto n = static_cast<uint32_t>(count);
  store->m_slots = static_cast<RValue*>(Memory_Realloc(store->m_slots, sizeof(RValue) * n));
  for (uint32_t i = have; i < n; ++i) SetVirtual(store, i, &store->m_slots[i]);
  store->m_slotCount = static_cast<int32_t>(n);
  store->m_slotCapacity = static_cast<int32_t>(n);
  return true;
}

void ShrinkCells(JSElementStore* store, uint32_t count) {
  const auto have = static_cast<uint32_t>(store->m_slotCount);
  if (count >= have) return;
  for (uint32_t i = count; i < have; ++i) {
    // The values are released before the block shrinks, because the reallocation simply cuts the
    // cells off and their references would be lost.
    Value_Free(&store->m_slots[i]);
    JS_SetUnset(&store->m_slots[i]);
  }
  if (count == 0) {
    Memory_Free(store->m_slots);
    store->m_slots = nullptr;
  } else {
    store->m_slots = static_cast<RValue*>(Memory_Realloc(store->m_slots, sizeof(RValue) * count));
  }
  store->m_slotCount = static_cast<int32_t>(count);
  store->m_slotCapacity = static_cast<int32_t>(count);
}

// A released store next in line for reuse, taken back as a store; null when the next one is
// something else. Released objects are otherwise only reused as plain ones, so every array would
// make a new store while the old ones piled up on the free list.
JSElementStore* TakeReleasedStore() {
  KWObjectBase* next = g_ObjectFreeList;
  if (next == nullptr || typeid(*next) != typeid(JSElementStore)) return nullptr;
  // The cast relies on the allocation handing back the head of the free list, whose type was just
  // checked. The length and hole end are cleared because they may still describe the array that
  // used the store before.
  auto* store = static_cast<JSElementStore*>(KWObjectBase_Allocate(0, VALUE_UNSET, false));
  store->m_length = 0;
  store->m_holeEnd = 0;
  return store;
}

// Made on first use and shared by the arrays: the accessor functions find their array through
// self, so the pair holds nothing of its own.
KWObjectBase* SharedLengthPair() {
  if (g_JSLibrary.arrayLengthPair == nullptr) {
    g_JSLibrary.arrayLengthPair = JS_CreateNativeAccessorPair(&JS_ArrayLengthGet, &JS_ArrayLengthSet);
  }
  return g_JSLibrary.arrayLengthPair;
}

}  // namespace

bool JS_ArrayIndexOfName(const char* name, uint32_t* index) {
  if (name == nullptr) return false;
  uint32_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  *index = value;
  return true;
}

KWObjectBase* JS_ArrayCreate(RValue* result, uint32_t capacity) {
  // Released arrays leave their store just before or just after their other two objects on the
  // free list, so it is looked for on both sides of them.
  JSElementStore* store = TakeReleasedStore();
  // The store is not reachable from the array until slot 1 is set, so it is guarded while the
  // other objects are made.
  ContextStackGuard guardStore(store);
  KWObjectBase* array = JS_NewObjectValue(result);
  ContextStackGuard guard(array);
  array->m_prototype = g_JSPrototypes.array;
  array->m_className = "Array";
  array->m_getOwnProperty = &JS_ArrayGetOwnProperty;
  array->m_defineOwnProperty = &JS_ArrayDefineOwnProperty;
  array->SetPropertyObject("length", SharedLengthPair(), kAttrConfigurableWritable);
  JS_SetInternalSlotObject(array, 0, JS_NewConstructorHolder(array, nullptr), kAttrNone);
  if (store == nullptr) store = TakeReleasedStore();
  if (store == nullptr) store = new JSElementStore();
  JS_SetInternalSlotObject(array, 1, store, kAttrNone);
  // Capacity only prepares cells; the length stays 0 until elements are stored. A larger request
  // is capped instead of refused.
  GrowCells(store, std::min<uint64_t>(capacity, kArrayMaxCells));
  return array;
}

JSElementStore* JS_ArrayStoreOf(const KWObjectBase* array) {
  if (!JS_HasClass(array, "Array")) return nullptr;
  KWObjectBase* store = JS_InternalSlotObject(const_cast<KWObjectBase*>(array), 1);
  // Yields null when the slot holds something other than a store, so callers can fall back to
  // property access.
  return dynamic_cast<JSElementStore*>(store);
}

bool JS_IsArray(const KWObjectBase* object) { return JS_HasClass(object, "Array"); }

uint32_t JS_ArrayStoreLength(const JSElementStore* store) { return store != nullptr ? store->m_length : 0; }

void JS_ArrayStoreRead(const JSElementStore* store, uint32_t index, RValue* result) {
  if (store == nullptr || index >= store->m_length) {
    JS_SetUnset(result);
    return;
  }
  if (index < static_cast<uint32_t>(store->m_slotCount)) {
    const RValue* cell = &store->m_slots[index];
    // Overwritten without a release, so result must not arrive holding a value that still has to
    // be freed. The flags set below carry the cell's attributes, without the ownership bit.
    result->v64 = 0;
    Value_Copy(result, cell);
    result->flags = cell->flags & ~kValueFlagOwnsPointee;
    return;
  }
  SetVirtual(store, index, result);
}

// Null also for an element that exists but has no cell yet; JS_ArrayStoreMaterialise gives the
// leading elements cells first.
RValue* JS_ArrayStoreCell(JSElementStore* store, uint32_t index) {
  if (store == nullptr || index >= store->m_length || index >= static_cast<uint32_t>(store->m_slotCount)) {
    return nullptr;
  }
  return &store->m_slots[index];
}

bool JS_ArrayStoreMaterialise(JSElementStore* store, uint32_t count) {
  return GrowCells(store, std::min(count, store->m_length));
}

bool JS_ArrayStoreSetWithAttributes(JSElementStore* store, uint32_t index, const RValue* value,
                                    uint32_t attributes) {
  if (store == nullptr) return false;
  ContextStackGuard guard(store);
  const auto have = static_cast<uint64_t>(store->m_slotCount);
  if (index >= have) {
    // 64-bit arithmetic: capacity x 3 / 2 must not wrap.
    uint64_t grown = have * 3 / 2;
    // Growing by half keeps repeated appends cheap: 8 cells become 12 for index 8. A distant index
    // such as 20 gets exactly 21 cells.
    if (grown <= index) grown = static_cast<uint64_t>(index) + 1;
    // Near the limit the spare room is dropped, so a write is refused only when the index itself
    // does not fit.
    if (grown > kArrayMaxCells) grown = static_cast<uint64_t>(index) + 1;
    if (!GrowCells(store, grown)) return false;
  }
  // Raised after GrowCells, which fills new cells by the old length: writing index 3 to an empty
  // store leaves 0 to 2 as holes, where the new length would make them undefined.
  if (index >= store->m_length) store->m_length = index + 1;
  JS_WriteCell(&store->m_slots[index], value, attributes);
  return true;
}

bool JS_ArrayStoreSet(JSElementStore* store, uint32_t index, const RValue* value) {
  return JS_ArrayStoreSetWithAttributes(store, index, value, kAttrConfigurableWritable);
}

void JS_ArrayStoreSetLength(JSElementStore* store, uint32_t length) {
  const auto cells = static_cast<uint32_t>(store->m_slotCount);
  const uint32_t capacity = std::max(cells, store->m_length);
  // Take 10 holes without cells, shortened to 5: the hole end stays at 10. Lengthening to 8 then
  // lowers it to 5, so 5 to 7 read as undefined rather than as holes again.
  if (length < capacity) {
    ShrinkCells(store, length);
  } else if (length > capacity) {
    // Elements past the old capacity read as undefined, the holes before it stay.
    store->m_holeEnd = std::min(store->m_holeEnd, capacity);
  }
  store->m_length = length;
}

bool JS_ArraySetElement(const RValue* arrayValue, const RValue* key, const RValue* value) {
  KWObjectBase* object = JS_ObjectOf(arrayValue);
  if (object == nullptr) return false;
  JSElementStore* store = JS_ArrayStoreOf(object);
  // Only a whole real key in the 32-bit range reaches the store; other keys become property names.
  // That path returns false even though it defines the property, so true means that an element was
  // written.
  if (store != nullptr && key->Kind() == VALUE_REAL && key->real >= 0 && key->real <= 4294967295.0 &&
      std::trunc(key->real) == key->real) {
    return JS_ArrayStoreSet(store, static_cast<uint32_t>(key->real), value);
  }
  RValue name;
  JS_SetUnset(&name);
  const char* text = nullptr;
  if (key->Kind() == VALUE_STRING) {
    text = Value_GetText(key);
  } else if (F_JS_ToString(&name, key) == 0) {
    text = Value_GetText(&name);
  }
  RValue descriptor = *value;
  descriptor.flags = kAttrNone;
  JS_DefineOwnProperty(object, text != nullptr ? text : "", &descriptor, false);
  Value_Free(&name);
  return false;
}

void JS_ArrayPut(KWObjectBase* array, const RValue* value, const char* name) {
  uint32_t index = 0;
  if (JS_ArrayIndexOfName(name, &index)) {
    RValue arrayValue;
    RValue key;
    JS_SetObject(&arrayValue, array);
    // Passed as a real because JS_ArraySetElement takes no other kind of key as an index.
    JS_SetReal(&key, index);
    JS_ArraySetElement(&arrayValue, &key, value);
    return;
  }
  RValue descriptor = *value;
  JS_DefineProperty(array, name, &descriptor, false);
}

int32_t JS_ArrayDefineOwnProperty(KWObjectBase* array, const char* name, RValue* descriptor, bool throwFlag) {
  uint32_t index = 0;
  JSElementStore* store = JS_ArrayStoreOf(array);
  if (store != nullptr && JS_ArrayIndexOfName(name, &index)) {
    // The descriptor gives just the value here; its attribute flags are replaced by configurable
    // and writable.
    JS_ArrayStoreSet(store, index, descriptor);
    return 1;
  }
  // Calls the plain definition directly, since JS_DefineProperty goes through the object's hook
  // and would lead back here.
  return JS_DefineOwnProperty(array, name, descriptor, throwFlag);
}

void JS_ArrayLengthGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  JSElementStore* store = JS_ArrayStoreOf(JS_This(self));
  Result_Real(result, store != nullptr ? store->m_length : 0);
}

void JS_ArrayLengthSet(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  JSElementStore* store = JS_ArrayStoreOf(JS_This(self));
  if (store == nullptr || argc < 1) return;
  JS_ArrayStoreSetLength(store, Arg_GetUInt32(args, 0));
}
