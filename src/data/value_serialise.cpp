#include "data/value_serialise.h"

#include <cstring>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// The arrays on the path being written, to stop at one that holds itself.
struct WritePath {
  const ValueArray* arrays[kSerialiseMaxDepth];
  int32_t depth = 0;

  bool Holds(const ValueArray* a) const {
    for (int32_t i = 0; i < depth; ++i) {
      if (arrays[i] == a) return true;
    }
    return false;
  }
};

bool WriteReal(IBuffer* b, double d) {
  Value_Free(&b->scratch);
  b->scratch.flags = 0;
  b->scratch.kind = VALUE_REAL;
  b->scratch.real = d;
  return b->Write(kBufferF64, &b->scratch) == kBufferOk;
}

bool WriteU64(IBuffer* b, uint64_t v) {
  return IBuffer_WriteU64(b, static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)) == kBufferOk;
}

bool WriteOn(const RValue* v, IBuffer* b, WritePath* path) {
  // Marks in the top bits belong to the container the value came from, not to the value.
  uint32_t kind = v->Kind();
  if (kind == VALUE_ARRAY && v->arr != nullptr && (path->depth >= kSerialiseMaxDepth || path->Holds(v->arr))) {
    kind = VALUE_UNDEFINED;
  }
  bool ok = IBuffer_WriteS32(b, static_cast<int32_t>(kind)) == kBufferOk;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return WriteReal(b, v->real) && ok;
    case VALUE_STRING: {
      const char* text = Value_GetText(v);
      return b->WriteString(text != nullptr ? text : "") == kBufferOk && ok;
    }
    case VALUE_ARRAY: {
      const ValueArray* a = v->arr;
      if (a == nullptr) return IBuffer_WriteS32(b, 0) == kBufferOk && ok;
      path->arrays[path->depth++] = a;
      ok = IBuffer_WriteS32(b, a->rowCount) == kBufferOk && ok;
      for (int32_t r = 0; r < a->rowCount; ++r) {
        const ArrayRow& row = a->rows[r];
        ok = IBuffer_WriteS32(b, row.length) == kBufferOk && ok;
        for (int32_t c = 0; c < row.length; ++c) ok = WriteOn(&row.cells[c], b, path) && ok;
      }
      --path->depth;
      return ok;
    }
    case VALUE_PTR:
      return WriteU64(b, static_cast<uint64_t>(reinterpret_cast<intptr_t>(v->ptr))) && ok;
    case VALUE_INT32:
      return IBuffer_WriteS32(b, v->v32) == kBufferOk && ok;
    case VALUE_INT64:
      return WriteU64(b, static_cast<uint64_t>(v->v64)) && ok;
    default:
      return ok;
  }
}

// Reading: every count is held against the bytes left, which the reads use up.
struct Reader {
  IBuffer* buffer;
  int64_t budget;
  int32_t depth;
  RValue scratch;
};

bool Spend(Reader* r, int64_t bytes) {
  if (bytes < 0 || bytes > r->budget) return false;
  r->budget -= bytes;
  return true;
}

// The padding the next typed read skips to reach its alignment: charged like data, in every kind of
// buffer (a wrap buffer's position comes round, but its padding is still bytes of the budget).
bool SpendPadding(Reader* r) {
  const IBuffer* b = r->buffer;
  const int64_t a = b->alignment;
  if (a <= 1) return true;
  const int64_t p = b->position;
  const int64_t aligned = ((p + a + b->alignPhase - 1) & ~(a - 1)) - b->alignPhase;
  return Spend(r, aligned - p);
}

// After a read: a read that ended past the data (a text whose terminator is missing) fails, in a
// wrap buffer too (a text never comes round); what is left bounds the budget where nothing wraps.
bool Settle(Reader* r) {
  const IBuffer* b = r->buffer;
  const int64_t left = static_cast<int64_t>(b->usedSize) - b->position;
  if (left < 0) return false;
  if (b->type != kBufferWrap && left < r->budget) r->budget = left;
  return true;
}

bool ReadTyped(Reader* r, int32_t dataType, uint32_t kind) {
  if (!SpendPadding(r) || !Spend(r, Buffer_SizeOfType(dataType))) return false;
  return r->buffer->Read(dataType, &r->scratch) == kBufferOk && Settle(r) && r->scratch.Kind() == kind;
}

bool ReadS32(Reader* r, int32_t* out) {
  if (!ReadTyped(r, kBufferS32, VALUE_INT32)) return false;
  *out = r->scratch.v32;
  return true;
}

// A count of items of at least itemBytes each that must fit in what is left.
bool ReadCount(Reader* r, int64_t itemBytes, int32_t* out) {
  if (!ReadS32(r, out)) return false;
  return *out >= 0 && static_cast<int64_t>(*out) * itemBytes <= r->budget;
}

bool ReadInto(RValue* target, Reader* r);

bool ReadArray(RValue* target, Reader* r) {
  if (r->depth >= kSerialiseMaxDepth) return false;
  int32_t rows = 0;
  if (!ReadCount(r, 4, &rows)) return false;
  target->kind = VALUE_ARRAY;
  target->arr = Array_Create(target);
  ValueArray* a = target->arr;
  if (rows == 0) return true;
  const size_t rowBytes = static_cast<size_t>(rows) * sizeof(ArrayRow);
  a->rows = static_cast<ArrayRow*>(MemoryManager::Allocate(rowBytes, __FILE__, __LINE__, true));
  if (a->rows == nullptr) MemoryManager_OutOfMemory(rowBytes);
  a->rowCount = rows;
  ++r->depth;
  bool ok = true;
  for (int32_t i = 0; i < rows && ok; ++i) {
    int32_t length = 0;
    ok = ReadCount(r, 4, &length);
    if (!ok || length == 0) continue;
    const size_t cellBytes = static_cast<size_t>(length) * sizeof(RValue);
    ArrayRow& row = a->rows[i];
    // Zero cells are the real 0: each is a valid value to release if the read stops part way.
    row.cells = static_cast<RValue*>(MemoryManager::Allocate(cellBytes, __FILE__, __LINE__, true));
    if (row.cells == nullptr) MemoryManager_OutOfMemory(cellBytes);
    row.length = length;
    for (int32_t c = 0; c < length && ok; ++c) ok = ReadInto(&row.cells[c], r);
  }
  --r->depth;
  return ok;
}

// Fills a cleared target (real 0).
bool ReadInto(RValue* target, Reader* r) {
  int32_t word = 0;
  if (!ReadS32(r, &word)) return false;
  const auto kind = static_cast<uint32_t>(word);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (!ReadTyped(r, kBufferF64, VALUE_REAL)) return false;
      target->kind = kind;
      target->real = r->scratch.real;
      return true;
    case VALUE_STRING: {
      // The text and its terminator are at least one byte.
      if (!SpendPadding(r) || !Spend(r, 1) || r->buffer->Read(kBufferString, &r->scratch) != kBufferOk) return false;
      if (r->scratch.Kind() != VALUE_STRING || r->scratch.str == nullptr) return false;
      if (!Settle(r) || (r->buffer->type == kBufferWrap && !Spend(r, r->scratch.str->m_length))) return false;
      // The record moves over as it is.
      target->kind = VALUE_STRING;
      target->str = r->scratch.str;
      Value_Clear(&r->scratch);
      return true;
    }
    case VALUE_ARRAY:
      return ReadArray(target, r);
    case VALUE_PTR:
      // An address from a buffer points at nothing of this process.
      if (!ReadTyped(r, kBufferU64, VALUE_INT64)) return false;
      target->kind = VALUE_UNDEFINED;
      target->v64 = 0;
      return true;
    case VALUE_INT32:
      if (!ReadTyped(r, kBufferS32, VALUE_INT32)) return false;
      target->kind = VALUE_INT32;
      target->v64 = 0;
      target->v32 = r->scratch.v32;
      return true;
    case VALUE_INT64:
      if (!ReadTyped(r, kBufferU64, VALUE_INT64)) return false;
      target->kind = VALUE_INT64;
      target->v64 = r->scratch.v64;
      return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
    case VALUE_UNSET:
    case VALUE_OBJECT:  // the null object
      target->kind = kind;
      target->v64 = 0;
      return true;
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR:
      // Their payloads were never written: nothing to point at.
      target->kind = VALUE_UNDEFINED;
      target->v64 = 0;
      return true;
    default:
      return false;  // marks or a kind no writer makes
  }
}

}  // namespace

int32_t IBuffer_WriteS32(IBuffer* buffer, int32_t v) {
  Value_Free(&buffer->scratch);
  buffer->scratch.flags = 0;
  buffer->scratch.kind = VALUE_REAL;
  buffer->scratch.real = v;
  return buffer->Write(kBufferS32, &buffer->scratch);
}

int32_t IBuffer_ReadS32(IBuffer* buffer) {
  buffer->Read(kBufferS32, &buffer->scratch);
  const int32_t v = Arg_GetInt32(&buffer->scratch, 0);
  Value_Free(&buffer->scratch);
  Value_Clear(&buffer->scratch);
  return v;
}

bool RValue_Serialise(const RValue* value, IBuffer* buffer) {
  if (value == nullptr || buffer == nullptr) return false;
  WritePath path;
  return WriteOn(value, buffer, &path);
}

bool RValue_Deserialise(RValue* value, IBuffer* buffer) {
  if (value == nullptr || buffer == nullptr) return false;
  const int32_t position = buffer->position;
  const int32_t phase = buffer->alignPhase;
  Reader r;
  r.buffer = buffer;
  r.budget = static_cast<int64_t>(buffer->usedSize) - position;
  if (r.budget < 0) r.budget = 0;
  r.depth = 0;
  Value_Clear(&r.scratch);
  RValue built;
  built.v64 = 0;
  built.flags = 0;
  built.kind = VALUE_REAL;
  const bool ok = ReadInto(&built, &r);
  Value_Free(&r.scratch);
  if (!ok) {
    Value_Free(&built);
    buffer->position = position;
    buffer->alignPhase = phase;
    return false;
  }
  value->kind = built.kind;
  value->v64 = built.v64;
  if (built.Kind() == VALUE_ARRAY && built.arr != nullptr) built.arr->owner = value;
  return true;
}
