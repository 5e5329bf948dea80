#include "runtime/value.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"

// Hooks of the release paths: values belong to the main thread, so they stay empty.
void RefCount_Lock() {}
void RefCount_Unlock() {}
void GC_ObjectCopyHook(void* /*context*/, KWObjectBase* /*object*/) {}

namespace {

// The copy step without taking ownership of an ownerless array: used to take a value into a
// temporary before anything it may live in is released or moved.
void CopyShared(RValue* dst, const RValue* src) {
  dst->kind = src->kind;
  dst->flags = src->flags;
  switch (src->Kind()) {
    case VALUE_PTR:
      dst->v64 = src->v64;
      // One value owns a pointee: a copy that owned it too would delete it a second time.
      dst->flags &= ~kValueFlagOwnsPointee;
      break;
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_ITERATOR:
      dst->v64 = src->v64;
      break;
    case VALUE_INT32:
      dst->v32 = src->v32;
      break;
    case VALUE_STRING:
      dst->str = src->str;
      if (dst->str != nullptr) ++dst->str->m_refCount;
      break;
    case VALUE_ARRAY:
      dst->arr = src->arr;
      if (dst->arr != nullptr) ++dst->arr->refCount;
      break;
    case VALUE_OBJECT:
      dst->obj = src->obj;
      // The collector's context stack does not exist yet; the hook ignores its context.
      if (dst->obj != nullptr) GC_ObjectCopyHook(nullptr, dst->obj);
      break;
    default:
      break;
  }
}

// A fresh temporary holding a shared copy of src.
RValue TakeCopy(const RValue* src) {
  RValue tmp;
  tmp.v64 = 0;
  CopyShared(&tmp, src);
  return tmp;
}

// Moves a temporary into its final place; the place owns an ownerless array as a copy would.
void Place(RValue* dst, const RValue& tmp) {
  *dst = tmp;
  if (dst->Kind() == VALUE_ARRAY && dst->arr != nullptr && dst->arr->owner == nullptr) dst->arr->owner = dst;
}

// dst := copy of src, safe when src lives inside what dst releases.
void Assign(RValue* dst, const RValue* src) {
  // Releasing first would delete a pointee the value owns and leave it pointing at freed memory.
  if (dst == src) return;
  const RValue tmp = TakeCopy(src);
  Value_Free(dst);
  Place(dst, tmp);
}

// Handed out after a fatal error that returns (errors captured), so callers never see null.
RValue g_faultCell;

RValue* FaultCell() {
  g_faultCell.v64 = 0;
  g_faultCell.flags = 0;
  g_faultCell.kind = VALUE_REAL;
  return &g_faultCell;
}

void RecordFault(const ValueArray* a, int32_t row, int32_t column) {
  ArrayIndexFault.flag = 1;
  ArrayIndexFault.row = row;
  ArrayIndexFault.column = column;
  ArrayIndexFault.rowCount = a != nullptr ? a->rowCount : 0;
  ArrayIndexFault.rowLength =
      (a != nullptr && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

// Memory blocks are limited to 32-bit sizes; anything near that is refused before it wraps.
constexpr int64_t kMaxArrayBlockBytes = 0x7FFFFFFF;

bool ArraySizeRefused(int64_t count, size_t itemSize, const char* what) {
  if (count <= static_cast<int64_t>(kMaxArrayBlockBytes / static_cast<int64_t>(itemSize))) return false;
  Error_Raise("array too large: %lld %s", static_cast<long long>(count), what);
  return true;
}

// Makes row `row` exist (row + 1 rows, new rows empty). False only after a refused size.
bool GrowRows(ValueArray* a, int32_t row) {
  if (row < a->rowCount) return true;
  const int64_t count = static_cast<int64_t>(row) + 1;
  if (ArraySizeRefused(count, sizeof(ArrayRow), "rows")) return false;
  auto* rows = static_cast<ArrayRow*>(Memory_Realloc(a->rows, static_cast<size_t>(count) * sizeof(ArrayRow)));
  if (rows == nullptr) {
    Error_Raise("array too large: %lld rows", static_cast<long long>(count));
    return false;
  }
  // A reused block may hold stale bytes past the old end.
  std::memset(rows + a->rowCount, 0, static_cast<size_t>(count - a->rowCount) * sizeof(ArrayRow));
  a->rows = rows;
  a->rowCount = static_cast<int32_t>(count);
  return true;
}

// Makes cell `column` of the row exist (column + 1 cells, new cells the number 0).
bool GrowRow(ArrayRow* r, int32_t column) {
  if (column < r->length) return true;
  const int64_t count = static_cast<int64_t>(column) + 1;
  if (ArraySizeRefused(count, sizeof(RValue), "cells")) return false;
  auto* cells = static_cast<RValue*>(Memory_Realloc(r->cells, static_cast<size_t>(count) * sizeof(RValue)));
  if (cells == nullptr) {
    Error_Raise("array too large: %lld cells", static_cast<long long>(count));
    return false;
  }
  std::memset(cells + r->length, 0, static_cast<size_t>(count - r->length) * sizeof(RValue));
  r->cells = cells;
  r->length = static_cast<int32_t>(count);
  return true;
}

enum class GrowResult { Cell, Negative, Refused };

// Grows the array so that [row][column] exists; negative parts are not grown.
GrowResult GrowTo(ValueArray* a, int32_t row, int32_t column) {
  if (!GrowRows(a, row)) return GrowResult::Refused;
  if (row < 0 || column < 0) return GrowResult::Negative;
  if (!GrowRow(&a->rows[row], column)) return GrowResult::Refused;
  return GrowResult::Cell;
}

// The store step of an element write; consumes tmp either way.
void SetElementTaking(RValue* v, RValue tmp, int32_t index) {
  Memory_PushTag("Array Set Value");
  ValueArray* a = v->arr;
  const int32_t row = ArrayIndex_Row(index);
  const int32_t column = ArrayIndex_Column(index);
  switch (GrowTo(a, row, column)) {
    case GrowResult::Cell: {
      RValue* cell = &a->rows[row].cells[column];
      Value_Free(cell);
      Value_Clear(cell);
      Place(cell, tmp);
      break;
    }
    case GrowResult::Negative:
      RecordFault(a, row, column);
      Value_Free(&tmp);
      break;
    case GrowResult::Refused:
      Value_Free(&tmp);
      break;
  }
  Memory_PopTag();
}

void FreeArrayRecord(ValueArray* a) {
  for (int32_t r = 0; r < a->rowCount; ++r) {
    ArrayRow& row = a->rows[r];
    for (int32_t c = 0; c < row.length; ++c) {
      RValue* cell = &row.cells[c];
      const uint32_t k = cell->Kind();
      if (k >= VALUE_STRING && k <= VALUE_VEC3) {
        Value_Free(cell);
        Value_Clear(cell);
      }
    }
    Memory_Free(row.cells);
  }
  Memory_Free(a->rows);
  Memory_Free(a);
}

}  // namespace

ArrayIndexFaultRecord ArrayIndexFault;

// ---------------------------------------------------------------------------------------------
// Values

void Value_Clear(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

void Value_Copy(RValue* dst, const RValue* src) {
  CopyShared(dst, src);
  if (dst->Kind() == VALUE_ARRAY && dst->arr != nullptr && dst->arr->owner == nullptr) dst->arr->owner = dst;
}

// Every released payload pointer is nulled, so releasing the same value twice does nothing.
void Value_Free(RValue* v) {
  switch (v->Kind()) {
    case VALUE_STRING:
      if (v->str != nullptr) SharedString_Release(v->str);
      v->str = nullptr;
      break;
    case VALUE_ARRAY: {
      ValueArray* a = v->arr;
      if (a == nullptr) break;
      RefCount_Lock();
      v->arr = nullptr;
      const int32_t before = a->refCount--;
      if (a->owner == v) a->owner = nullptr;
      if (before <= 1) FreeArrayRecord(a);
      RefCount_Unlock();
      break;
    }
    case VALUE_PTR:
      if ((v->flags & kValueFlagOwnsPointee) != 0 && v->ptr != nullptr) {
        auto* pointee = static_cast<OwnedPointee*>(v->ptr);
        v->ptr = nullptr;
        delete pointee;
      }
      break;
    default:
      break;
  }
}

const char* Value_GetText(const RValue* v) {
  if (v->Kind() != VALUE_STRING || v->str == nullptr) return nullptr;
  return v->str->m_text;
}

bool Value_SetString(RValue* v, const char* text) {
  // The record is made first: the text may belong to the value being replaced.
  SharedString* s = SharedString_New(text);
  Value_Free(v);
  Value_Clear(v);
  v->kind = VALUE_STRING;
  v->str = s;
  return s != nullptr;
}

RValue* Value_CreateString(RValue* v, const char* text) {
  v->str = SharedString_New(text);
  v->kind = VALUE_STRING;
  return v;
}

void Value_SetStringShallow(RValue* v, const SharedString* record) {
  SharedString* s = nullptr;
  if (record != nullptr) {
    s = static_cast<SharedString*>(Memory_Alloc(sizeof(SharedString)));
    if (s != nullptr) {
      s->m_refCount = 1;
      s->m_length = record->m_text != nullptr ? record->m_length : 0;
      s->m_text = nullptr;
      if (record->m_text != nullptr) {
        s->m_text = static_cast<char*>(Memory_Alloc(static_cast<size_t>(s->m_length) + 1));
        std::memcpy(s->m_text, record->m_text, static_cast<size_t>(s->m_length));
        s->m_text[s->m_length] = '\0';
      }
    }
  }
  Value_Free(v);
  v->flags = 0;
  v->kind = VALUE_STRING;
  v->str = s;
}

void Value_SetReal(RValue* v, double d) {
  Value_Free(v);
  v->kind = VALUE_REAL;
  v->real = d;
}

void Value_SetUndefined(RValue* v) {
  Value_Free(v);
  Value_Clear(v);
}

// ---------------------------------------------------------------------------------------------
// Strings

const SharedString* StringPositionRecord = nullptr;

SharedString* SharedString_New(const char* text) {
  auto* s = static_cast<SharedString*>(Memory_Alloc(sizeof(SharedString)));
  if (s == nullptr) return nullptr;
  s->m_length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  s->m_text = String_Duplicate(text);
  s->m_refCount = 1;
  return s;
}

SharedString* SharedString_NewOfLength(int32_t n) {
  if (n < 0) n = 0;
  auto* s = static_cast<SharedString*>(Memory_Alloc(sizeof(SharedString)));
  if (s == nullptr) return nullptr;
  s->m_text = static_cast<char*>(Memory_Alloc(static_cast<size_t>(n) + 1));
  if (s->m_text != nullptr) s->m_text[n] = '\0';
  s->m_length = n;
  s->m_refCount = 1;
  return s;
}

void SharedString_Release(SharedString* s) {
  RefCount_Lock();
  if (--s->m_refCount <= 0) {
    if (s == StringPositionRecord) StringPositionRecord = nullptr;
    Memory_Free(s->m_text);
    s->m_text = nullptr;
    s->m_length = 0;
    Memory_Free(s);
  }
  RefCount_Unlock();
}

SharedString* SharedString_Drop(SharedString* s) {
  if (s != nullptr) SharedString_Release(s);
  return nullptr;
}

// The holder's reference goes; the record's memory goes only with the last reference, whatever
// the flags say, so a shared record is never freed under its other holders nor freed twice.
// Without bit 0 the storage is the caller's: only the text is released.
void SharedString_Delete(SharedString* s, uint32_t flags) {
  if (s == nullptr) return;
  if ((flags & 1u) != 0) {
    SharedString_Release(s);
    return;
  }
  RefCount_Lock();
  if (--s->m_refCount <= 0) {
    if (s == StringPositionRecord) StringPositionRecord = nullptr;
    Memory_Free(s->m_text);
    s->m_text = nullptr;
    s->m_length = 0;
  }
  RefCount_Unlock();
}

// ---------------------------------------------------------------------------------------------
// Arrays

ValueArray* Array_Create(RValue* owner) {
  auto* a = static_cast<ValueArray*>(Memory_Alloc(sizeof(ValueArray)));
  a->refCount = 1;
  a->rows = nullptr;
  a->owner = owner;
  a->visitStamp = 0;
  a->rowCount = 0;
  return a;
}

ValueArray* Array_Duplicate(ValueArray* a, RValue* newOwner) {
  ValueArray* d = Array_Create(newOwner);
  d->rowCount = a->rowCount;
  if (a->rowCount > 0) {
    d->rows = static_cast<ArrayRow*>(Memory_Alloc(static_cast<size_t>(a->rowCount) * sizeof(ArrayRow)));
    for (int32_t r = 0; r < a->rowCount; ++r) {
      const ArrayRow& from = a->rows[r];
      ArrayRow& to = d->rows[r];
      to.length = from.length;
      to.cells = nullptr;
      if (from.length <= 0) continue;
      to.cells = static_cast<RValue*>(Memory_Alloc(static_cast<size_t>(from.length) * sizeof(RValue)));
      for (int32_t c = 0; c < from.length; ++c) {
        to.cells[c].v64 = 0;
        Value_Copy(&to.cells[c], &from.cells[c]);
      }
    }
  }
  // The caller's reference moves to the copy; normally others still hold the original.
  RefCount_Lock();
  if (--a->refCount <= 0) FreeArrayRecord(a);
  RefCount_Unlock();
  return d;
}

RValue* Array_ElementPtr(RValue* v, int32_t index) {
  if (v->Kind() == VALUE_UNSET) {
    Error_Raise("ARRAY argument is unset");
    return nullptr;
  }
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr) return nullptr;
  const ValueArray* a = v->arr;
  const int32_t row = ArrayIndex_Row(index);
  const int32_t column = ArrayIndex_Column(index);
  if (row < 0 || row >= a->rowCount) return nullptr;
  const ArrayRow& r = a->rows[row];
  if (column < 0 || column >= r.length) return nullptr;
  return &r.cells[column];
}

RValue* Value_ArrayRead(RValue* v, int32_t index) {
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr) {
    Error_Raise("trying to index variable that is not an array");
    return FaultCell();
  }
  ValueArray* a = v->arr;
  const int32_t row = ArrayIndex_Row(index);
  const int32_t column = ArrayIndex_Column(index);
  if (a->owner == nullptr) a->owner = v;
  if (row < 0 || row >= a->rowCount) {
    Error_Raise("first index out of bounds request %d maximum size is %d", row, a->rowCount);
    return FaultCell();
  }
  ArrayRow& r = a->rows[row];
  if (column < 0 || column >= r.length) {
    Error_Raise("second index out of bounds request %d,%d maximum size is %d", row, column, r.length);
    return FaultCell();
  }
  return &r.cells[column];
}

bool Value_GetIndexed(RValue* dst, RValue* src, int32_t index) {
  if (src->Kind() != VALUE_ARRAY) {
    if (index != kArrayIndexNone) Error_Raise("trying to index a variable which is not an array");
    Assign(dst, src);
    return true;
  }
  ValueArray* a = src->arr;
  if (a != nullptr && a->owner == nullptr) a->owner = src;
  if (index == kArrayIndexNone) {
    Assign(dst, src);
    return true;
  }
  const int32_t row = ArrayIndex_Row(index);
  const int32_t column = ArrayIndex_Column(index);
  if (a != nullptr && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
    Assign(dst, &a->rows[row].cells[column]);
    return true;
  }
  RecordFault(a, row, column);
  Value_Free(dst);
  dst->kind = VALUE_REAL;
  dst->v64 = 0;
  return false;
}

void Array_SetElement(RValue* arrayValue, const RValue* x, int32_t index) {
  if (arrayValue->Kind() != VALUE_ARRAY) return;
  // Taken first: x may be a cell of this array, which growth moves.
  const RValue tmp = TakeCopy(x);
  if (arrayValue->arr == nullptr) arrayValue->arr = Array_Create(arrayValue);
  SetElementTaking(arrayValue, tmp, index);
}

void Value_SetIndexed(RValue* dst, RValue* src, int32_t index) {
  if (dst->Kind() == VALUE_ARRAY && index == kArrayIndexNone && src->Kind() == VALUE_ARRAY &&
      src->arr != nullptr && src->arr->owner == nullptr) {
    src->arr->owner = src;
  }
  if (index == kArrayIndexNone) {
    Assign(dst, src);
    return;
  }
  // Taken before dst changes: src may live inside what dst releases or copies.
  const RValue tmp = TakeCopy(src);
  if (dst->Kind() != VALUE_ARRAY) {
    Value_Free(dst);
    dst->kind = VALUE_ARRAY;
    dst->arr = nullptr;
  }
  ValueArray* a = dst->arr;
  if (a == nullptr) {
    dst->arr = Array_Create(dst);
  } else if (a->owner != dst && a->refCount != 1) {
    dst->arr = Array_Duplicate(a, dst);
  }
  if (dst->arr->owner == nullptr) dst->arr->owner = dst;
  SetElementTaking(dst, tmp, index);
}

RValue* Array_GetElementForWrite(RValue* v, int32_t index) {
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr) {
    Value_Free(v);
    v->flags = 0;
    v->kind = VALUE_ARRAY;
    v->arr = Array_Create(v);
  } else if (v->arr->owner != v && v->arr->refCount != 1) {
    v->arr = Array_Duplicate(v->arr, v);
  }
  ValueArray* a = v->arr;
  const int32_t row = ArrayIndex_Row(index);
  const int32_t column = ArrayIndex_Column(index);
  switch (GrowTo(a, row, column)) {
    case GrowResult::Cell:
      return &a->rows[row].cells[column];
    case GrowResult::Negative:
      return nullptr;
    case GrowResult::Refused:
      break;
  }
  return FaultCell();
}
