#include "scriptobj/result_array.h"

#include <cstring>

#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

KWObjectBase* StoreOf(KWObjectBase* array) { return JS_InternalSlotObject(array, 1); }

// Capacity grows by half, at least to the index written.
void Reserve(KWObjectBase* store, uint32_t index) {
  const auto capacity = static_cast<uint32_t>(store->m_slots != nullptr ? store->m_slotCapacity : 0);
  if (index < capacity) return;
  uint32_t grown = capacity * 3 / 2;
  if (grown <= index) grown = index + 1;
  store->m_slots = static_cast<RValue*>(Memory_Realloc(store->m_slots, sizeof(RValue) * grown));
  for (uint32_t i = capacity; i < grown; ++i) JS_SetUnset(&store->m_slots[i]);
  store->m_slotCapacity = static_cast<int32_t>(grown);
}

}  // namespace

KWObjectBase* JS_ResultArrayNew(RValue* result) {
  KWObjectBase* array = JS_NewObjectValue(result);
  ContextStackGuard guard(array);
  array->m_prototype = g_JSPrototypes.array != nullptr ? g_JSPrototypes.array : g_JSPrototypes.object;
  array->m_className = "Array";
  array->m_getOwnProperty = &JS_ArrayGetOwnProperty;
  JS_SetInternalSlotObject(array, 0, JS_NewConstructorHolder(array, nullptr), kAttrConfigurableWritable);
  KWObjectBase* store = KWObjectBase_Allocate(0, VALUE_UNSET, false);
  store->m_slotCount = 0;
  JS_SetInternalSlotObject(array, 1, store, kAttrNone);
  array->SetPropertyReal("length", 0, kAttrConfigurableWritable);
  return array;
}

void JS_ResultArraySet(KWObjectBase* array, uint32_t index, const RValue* value) {
  KWObjectBase* store = StoreOf(array);
  if (store == nullptr || index >= INT32_MAX) return;
  Reserve(store, index);
  const auto length = static_cast<uint32_t>(store->m_slotCount);
  if (index >= length) {
    // Holes before the new element read as undefined.
    for (uint32_t i = length; i < index; ++i) JS_SetUndefined(&store->m_slots[i]);
    store->m_slotCount = static_cast<int32_t>(index + 1);
    array->SetPropertyReal("length", static_cast<double>(index + 1), kAttrConfigurableWritable);
  }
  JS_WriteCell(&store->m_slots[index], value, kAttrConfigurableWritable);
}

void JS_ResultArrayAppendText(KWObjectBase* array, const char* text, int32_t length) {
  char* copy = static_cast<char*>(Memory_Alloc(static_cast<size_t>(length) + 1));
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  Value_CreateString(&v, copy);
  Memory_Free(copy);
  JS_ResultArraySet(array, JS_ResultArrayLength(array), &v);
  Value_Free(&v);
}

uint32_t JS_ResultArrayLength(KWObjectBase* array) {
  KWObjectBase* store = StoreOf(array);
  return store != nullptr ? static_cast<uint32_t>(store->m_slotCount) : 0;
}
