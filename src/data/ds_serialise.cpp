/*
 * Turns values into stream bytes and back, each as a kind word followed by the payload of its
 * kind, with arrays handled by recursion in both directions. Writing carries the list of arrays
 * now open, which ends cycles. Reading shares one DsReader among all nested calls: its claim total
 * bounds allocation, its depth bounds recursion, and once failed is set each further ReadValue
 * only clears its target. Blocks start zero-filled so that a partly read one can be released
 * whole.
 */
#include "data/ds_serialise.h"

#include <cstring>

#include "data/byte_stream.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// The arrays being written on the current path, to stop at one that holds itself.
struct WritePath {
  const ValueArray* arrays[kDsMaxArrayDepth];
  int32_t depth = 0;

  // Only arrays still open count. An array held twice side by side is written in full both times;
  // one that holds itself is stopped at the inner occurrence.
  bool Holds(const ValueArray* a) const {
    for (int32_t i = 0; i < depth; ++i) {
      if (arrays[i] == a) return true;
    }
    return false;
  }
};

void WriteValueOn(ByteStream* s, const RValue* v, WritePath* path) {
  const uint32_t kind = v->kind;
  // The depth test also keeps the push below inside arrays[], whose last index is 255. Undefined
  // has no payload, so its kind word alone keeps the reader in step.
  if (kind == VALUE_ARRAY && v->arr != nullptr && (path->depth >= kDsMaxArrayDepth || path->Holds(v->arr))) {
    s->WriteInt(VALUE_UNDEFINED);
    return;
  }
  s->WriteInt(static_cast<int32_t>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      s->WriteReal(v->real);
      break;
    case VALUE_STRING:
      s->WriteString(v->str != nullptr ? v->str->m_text : nullptr);
      break;
    case VALUE_ARRAY: {
      const ValueArray* a = v->arr;
      // A null array is written as zero rows and so reads back as an empty array.
      if (a == nullptr) {
        s->WriteInt(0);
        break;
      }
      path->arrays[path->depth++] = a;
      s->WriteInt(a->rowCount);
      for (int32_t r = 0; r < a->rowCount; ++r) {
        const ArrayRow& row = a->rows[r];
        s->WriteInt(row.length);
        for (int32_t c = 0; c < row.length; ++c) WriteValueOn(s, &row.cells[c], path);
      }
      --path->depth;
      break;
    }
    case VALUE_PTR:
      s->WriteInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
      break;
    case VALUE_UNDEFINED:
      break;
    case VALUE_INT32:
      s->WriteInt(v->v32);
      break;
    case VALUE_INT64:
      s->WriteInt64(v->v64);
      break;
    // The kind word is already out and no payload follows; the reader's default case likewise
    // consumes nothing more.
    default:
      DebugConsole.Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(kind));
      break;
  }
}

// A counted text as a string value. A text cut short ends where its bytes end (its missing tail
// reads as zeros); a count past the text's claim is refused.
bool ReadText(RValue* target, DsReader* r) {
  int32_t n = r->stream->ReadInt();
  // The full count is charged before it is cut to what remains: with 10 bytes left, a count of 50
  // claims 50 and then reads 10.
  if (!Ds_AcceptCount(r, n, 1)) return false;
  if (n > r->stream->Remaining()) n = static_cast<int32_t>(r->stream->Remaining());
  SharedString* s = SharedString_NewOfLength(n);
  if (s == nullptr || s->m_text == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(n) + 1);
  r->stream->ReadBytes(s->m_text, n);
  s->m_text[n] = '\0';
  // The length is measured again because a zero byte inside the text ends it: five bytes with a
  // zero third give length 2.
  s->m_length = static_cast<int32_t>(std::strlen(s->m_text));
  target->kind = VALUE_STRING;
  target->flags = 0;
  target->str = s;
  return true;
}

bool ReadArray(RValue* target, DsReader* r) {
  // The writer stops at the same depth, so nesting it produced is not refused here.
  if (r->depth >= kDsMaxArrayDepth) {
    r->failed = true;
    return false;
  }
  int32_t rows = 0;
  if (!Ds_ReadCount(r, 4, &rows)) return false;
  ValueArray* a = Array_Create(target);
  target->kind = VALUE_ARRAY;
  target->flags = 0;
  target->arr = a;
  if (rows == 0) return true;
  a->rows = static_cast<ArrayRow*>(
      MemoryManager::Allocate(static_cast<size_t>(rows) * sizeof(ArrayRow), __FILE__, __LINE__, true));
  if (a->rows == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(rows) * sizeof(ArrayRow));
  // Set before the rows are read, so a failure leaves an array whose unread rows are zero-filled,
  // with no cells and length 0, and can still be released.
  a->rowCount = rows;
  ++r->depth;
  for (int32_t i = 0; i < rows; ++i) {
    int32_t length = 0;
    // Failures leave the loop by break, not return, so that the depth is always restored below.
    if (!Ds_ReadCount(r, 4, &length)) break;
    ArrayRow& row = a->rows[i];
    row.cells = Ds_NewValueBlock(length);
    row.length = length;
    for (int32_t c = 0; c < length && !r->failed; ++c) ReadValue(&row.cells[c], r);
    if (r->failed) break;
  }
  --r->depth;
  return !r->failed;
}

}  // namespace

void WriteValue(ByteStream* stream, const RValue* v) {
  WritePath path;
  WriteValueOn(stream, v, &path);
}

bool ReadValue(RValue* target, DsReader* r) {
  // The target is released first, so it must already hold a valid or zero-filled value, never raw
  // memory.
  Value_Free(target);
  Value_Clear(target);
  if (r->failed) return false;
  ByteStream* s = r->stream;
  const uint32_t kind = static_cast<uint32_t>(s->ReadInt());
  if (r->mode == kDsReadLegacy) {
    // The kind and this real are read only to reach the text, which follows whatever the kind
    // says.
    s->ReadReal();
    return ReadText(target, r);
  }
  if (r->mode == kDsReadOlder) {
    switch (kind) {
      case VALUE_REAL:
        target->kind = VALUE_REAL;
        target->real = s->ReadReal();
        return true;
      case VALUE_STRING:
        return ReadText(target, r);
      case VALUE_ARRAY:
        return ReadArray(target, r);
      case VALUE_UNDEFINED:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        // The older form has no payload for these: they read as zero.
        target->kind = kind;
        return true;
      default:
        // Anything else (marks, pointers, objects) would be trusted state: undefined.
        return true;
    }
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      target->kind = kind;
      target->real = s->ReadReal();
      return true;
    case VALUE_STRING:
      return ReadText(target, r);
    case VALUE_ARRAY:
      return ReadArray(target, r);
    case VALUE_PTR:
      // An address from a text points at nothing of this process.
      s->ReadInt64();
      return true;
    case VALUE_UNDEFINED:
      return true;
    case VALUE_INT32:
      target->kind = VALUE_INT32;
      target->v32 = s->ReadInt();
      return true;
    case VALUE_INT64:
      target->kind = VALUE_INT64;
      target->v64 = s->ReadInt64();
      return true;
    default:
      DebugConsole.Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind));
      return true;
  }
}

int32_t Ds_ReadModeFor(int32_t header, int32_t currentHeader, bool legacy) {
  if (legacy) return kDsReadLegacy;
  // Tested for equality only, so any header other than the current one selects the older form.
  if (header != currentHeader) return kDsReadOlder;
  return kDsReadCurrent;
}

bool Ds_AcceptCount(DsReader* r, int64_t n, int32_t bytesPerItem) {
  if (n < 0) {
    r->failed = true;
    return false;
  }
  // The claim adds up over the whole text. For 100 bytes the limit is 612: 150 rows at 4 bytes
  // claim 600 and pass, and a further count of 4 makes 616 and fails.
  r->claimed += n * bytesPerItem;
  if (r->claimed > static_cast<int64_t>(r->stream->GetSize()) + kDsReadShortTail) {
    r->failed = true;
    return false;
  }
  return true;
}

bool Ds_ReadCount(DsReader* r, int32_t bytesPerItem, int32_t* count) {
  const int32_t n = r->stream->ReadInt();
  *count = 0;
  if (!Ds_AcceptCount(r, n, bytesPerItem)) return false;
  *count = n;
  return true;
}

RValue* Ds_NewValueBlock(int64_t n) {
  if (n <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(n) * sizeof(RValue);
  void* p = MemoryManager::Allocate(bytes, __FILE__, __LINE__, true);
  if (p == nullptr) MemoryManager_OutOfMemory(bytes);
  return static_cast<RValue*>(p);
}

void Ds_FreeValueBlock(RValue* block, int32_t n) {
  if (block == nullptr) return;
  for (int32_t i = 0; i < n; ++i) Value_Free(&block[i]);
  Memory_Free(block);
}

bool Ds_ReadValueBlock(DsReader* r, int32_t n, RValue** block) {
  RValue* values = Ds_NewValueBlock(n);
  for (int32_t i = 0; i < n && !r->failed; ++i) ReadValue(&values[i], r);
  if (r->failed) {
    // All n values are released, including those never reached, which are still zero-filled.
    Ds_FreeValueBlock(values, n);
    *block = nullptr;
    return false;
  }
  *block = values;
  return true;
}
