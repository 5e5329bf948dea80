// The script value and its reference-counted strings and arrays.
#pragma once
#include <cstddef>
#include <cstdint>

class KWObjectBase;
class CInstance;
struct SharedString;
struct ValueArray;

// Kinds live in the low 24 bits of the kind word; data structures put marks in the top bits.
enum ValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};
constexpr uint32_t kValueKindMask = 0x00FFFFFFu;

// Flag bits of a value.
constexpr uint32_t kValueFlagEnumerable = 1u << 0;
constexpr uint32_t kValueFlagConfigurable = 1u << 1;
constexpr uint32_t kValueFlagWritable = 1u << 2;
constexpr uint32_t kValueFlagOwnsPointee = 1u << 3;  // on a ptr: freeing the value deletes the pointee

// Payload first, then flags, then the kind word: compiled code reads the fields directly.
struct RValue {
  union {
    double real;
    int32_t v32;
    int64_t v64;
    void* ptr;
    SharedString* str;
    ValueArray* arr;
    KWObjectBase* obj;
  };
  uint32_t flags;
  uint32_t kind;

  uint32_t Kind() const { return kind & kValueKindMask; }
};
static_assert(sizeof(RValue) == 16);

// Something a ptr value may own (flag bit 3): freeing the value runs its deleting destructor.
class OwnedPointee {
 public:
  virtual ~OwnedPointee() = default;
};

struct SharedString {
  char* m_text;       // owned, NUL-terminated UTF-8
  int32_t m_refCount;
  int32_t m_length;   // bytes without the terminator
};

// The record whose character positions the string builtins remember; releasing the record forgets
// them (its memory may next hold another text).
extern const SharedString* StringPositionRecord;

struct ArrayRow {
  int32_t length;
  RValue* cells;  // null when length is 0
};

struct ValueArray {
  int32_t refCount;
  ArrayRow* rows;
  RValue* owner;        // the one value that may write without copying
  uint32_t visitStamp;  // text conversion's cycle guard
  int32_t rowCount;
};

// A two-level index packed as row * 32000 + column.
constexpr int32_t kArrayIndexNone = static_cast<int32_t>(0x80000000u);
constexpr int32_t kArrayRowStride = 32000;
// Computed in 64 bits: rows beyond the packable range wrap instead of overflowing.
inline int32_t ArrayIndex_Make(int32_t row, int32_t column) {
  return static_cast<int32_t>(static_cast<int64_t>(row) * kArrayRowStride + column);
}
inline int32_t ArrayIndex_Row(int32_t index) { return index / kArrayRowStride; }
inline int32_t ArrayIndex_Column(int32_t index) { return index % kArrayRowStride; }

// The last failed array access.
struct ArrayIndexFaultRecord {
  uint8_t flag;
  int32_t row;
  int32_t column;
  int32_t rowCount;
  int32_t rowLength;  // -1 when the row itself was outside the array
};
extern ArrayIndexFaultRecord ArrayIndexFault;
inline void Value_ClearArrayIndexFault() { ArrayIndexFault.flag = 0; }

// Values.
void Value_Clear(RValue* v);  // flags 0, undefined, payload 0
void Value_Copy(RValue* dst, const RValue* src);
void Value_Free(RValue* v);
const char* Value_GetText(const RValue* v);
bool Value_SetString(RValue* v, const char* text);
RValue* Value_CreateString(RValue* v, const char* text);
void Value_SetStringShallow(RValue* v, const SharedString* record);
void Value_SetReal(RValue* v, double d);  // releases, then a number
void Value_SetUndefined(RValue* v);       // releases, then cleared
// A number value to pass or store; nothing to release.
inline RValue Value_Real(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
// Object values (defined with the script objects).
void Value_NewObject(RValue* v);
class CScriptRef;
CScriptRef* Value_NewMethod(RValue* v);
KWObjectBase* Locals_Create(int32_t slotCount);

// Strings.
SharedString* SharedString_New(const char* text);
SharedString* SharedString_NewOfLength(int32_t n);
void SharedString_Release(SharedString* s);
SharedString* SharedString_Drop(SharedString* s);  // releases when not null; returns null
void SharedString_Delete(SharedString* s, uint32_t flags);

// Arrays (index is an ArrayIndex).
ValueArray* Array_Create(RValue* owner);
ValueArray* Array_Duplicate(ValueArray* a, RValue* newOwner);
RValue* Array_ElementPtr(RValue* v, int32_t index);
RValue* Value_ArrayRead(RValue* v, int32_t index);
bool Value_GetIndexed(RValue* dst, RValue* src, int32_t index);
void Array_SetElement(RValue* arrayValue, const RValue* x, int32_t index);
void Value_SetIndexed(RValue* dst, RValue* src, int32_t index);
RValue* Array_GetElementForWrite(RValue* v, int32_t index);

// Hooks of the release paths and of object copies; they do nothing.
void RefCount_Lock();
void RefCount_Unlock();
void GC_ObjectCopyHook(void* context, KWObjectBase* object);
