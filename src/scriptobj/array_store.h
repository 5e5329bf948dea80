// Arrays: "Array" objects whose elements live in an element store (internal slot 1) instead of in
// named properties, the store's cell rules and the "length" pair.
//
// The store keeps the length apart from its cells: cells [0, m_slotCount) are real, and past them
// up to the length every element is virtual (a hole below m_holeEnd, undefined with attributes 0
// from there on), so a length costs nothing until an element is written.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

class CInstance;

class JSElementStore : public KWObjectBase {
 public:
  JSElementStore();
  uint32_t m_length = 0;
  uint32_t m_holeEnd = 0;
};

// The most cells a store holds (16 bytes each); a write past them is refused.
constexpr uint32_t kArrayMaxCells = 1u << 25;

// An empty array (length 0) whose store has room for capacity cells, stored into result.
KWObjectBase* JS_ArrayCreate(RValue* result, uint32_t capacity);
// The store of an "Array" object, null for anything else.
JSElementStore* JS_ArrayStoreOf(const KWObjectBase* array);
bool JS_IsArray(const KWObjectBase* object);
uint32_t JS_ArrayStoreLength(const JSElementStore* store);
// A copy of element i (attributes kept, unset for a hole or past the length).
void JS_ArrayStoreRead(const JSElementStore* store, uint32_t index, RValue* result);
// The real cell of element i, null when the element is virtual or past the length.
RValue* JS_ArrayStoreCell(JSElementStore* store, uint32_t index);
// Writes element i (attributes 6), growing the cells and the length; false when refused.
bool JS_ArrayStoreSet(JSElementStore* store, uint32_t index, const RValue* value);
// As JS_ArrayStoreSet with the attributes given.
bool JS_ArrayStoreSetWithAttributes(JSElementStore* store, uint32_t index, const RValue* value,
                                    uint32_t attributes);
// Sets the length: cells past it go, a longer length reads undefined past the old end.
void JS_ArrayStoreSetLength(JSElementStore* store, uint32_t length);
// Makes the cells [0, count) real (count at most the length and kArrayMaxCells).
bool JS_ArrayStoreMaterialise(JSElementStore* store, uint32_t count);

bool JS_ArraySetElement(const RValue* arrayValue, const RValue* key, const RValue* value);
void JS_ArrayPut(KWObjectBase* array, const RValue* value, const char* name);
int32_t JS_ArrayDefineOwnProperty(KWObjectBase* array, const char* name, RValue* descriptor, bool throwFlag);
void JS_ArrayLengthGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArrayLengthSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The index an element name names: decimal digits only (the empty name is element 0), read as a
// 32-bit integer.
bool JS_ArrayIndexOfName(const char* name, uint32_t* index);
