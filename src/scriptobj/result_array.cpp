/*
 * Builds result arrays on top of the element store. Appending text goes through JS_ResultArraySet
 * at the current length, so gap filling and the index limit sit in one place.
 */
#include "scriptobj/result_array.h"

#include <cstdint>
#include <cstring>

#include "runtime/memory_manager.h"
#include "scriptobj/array_store.h"
#include "scriptobj/object_model.h"

KWObjectBase* JS_ResultArrayNew(RValue* result) { return JS_ArrayCreate(result, 0); }

void JS_ResultArraySet(KWObjectBase* array, uint32_t index, const RValue* value) {
  JSElementStore* store = JS_ArrayStoreOf(array);
  // An index of INT32_MAX or above is dropped without an error.
  if (store == nullptr || index >= INT32_MAX) return;
  // Elements skipped over read as undefined, not as holes.
  RValue undefined;
  JS_SetUndefined(&undefined);
  // With length 2 and index 5, elements 2, 3 and 4 are written first.
  for (uint32_t i = store->m_length; i < index; ++i) {
    if (!JS_ArrayStoreSet(store, i, &undefined)) return;
  }
  JS_ArrayStoreSet(store, index, value);
}

void JS_ResultArrayAppendText(KWObjectBase* array, const char* text, int32_t length) {
  // Value_CreateString is given no length, so the slice needs its own terminated copy.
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

uint32_t JS_ResultArrayLength(KWObjectBase* array) { return JS_ArrayStoreLength(JS_ArrayStoreOf(array)); }
