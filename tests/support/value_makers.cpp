/*
 * Builds script values for tests and turns them back into text. OfKind sets payload, flags and
 * kind, and most makers then overwrite just the payload member their kind uses.
 */
#include "support/value_makers.h"

#include "runtime/convert.h"
#include "runtime/memory_manager.h"

namespace vm {

RValue OfKind(uint32_t kind, int64_t payload) {
  RValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}

RValue Num(double d) {
  RValue v = OfKind(VALUE_REAL);
  v.real = d;
  return v;
}

RValue Bool(double d) {
  RValue v = OfKind(VALUE_BOOL);
  v.real = d;
  return v;
}

RValue I32(int32_t n) {
  // Writing v32 replaces only half of the payload, so I32(1) holds 0x5A5A5A5A00000001 on a
  // little-endian machine.
  RValue v = OfKind(VALUE_INT32, int64_t{0x5A5A5A5A} << 32);
  v.v32 = n;
  return v;
}

RValue I64(int64_t n) { return OfKind(VALUE_INT64, n); }
RValue Undef() { return OfKind(VALUE_UNDEFINED); }
RValue Unset() { return OfKind(VALUE_UNSET); }

RValue Str(const char* text) {
  RValue v = Undef();
  Value_SetString(&v, text);
  return v;
}

RValue Ptr(const void* p) {
  RValue v = OfKind(VALUE_PTR);
  v.ptr = const_cast<void*>(p);
  return v;
}

RValue Obj(const void* p) {
  RValue v = OfKind(VALUE_OBJECT);
  v.obj = static_cast<KWObjectBase*>(const_cast<void*>(p));
  return v;
}

void MakeRow(RValue* v, std::initializer_list<double> values) {
  *v = Undef();
  int32_t i = 0;
  for (double d : values) {
    RValue x = Num(d);
    Value_SetIndexed(v, &x, i++);
  }
}

void Put(RValue* v, int32_t index, RValue x) {
  Value_SetIndexed(v, &x, index);
  // Freed only after the store has read it.
  Value_Free(&x);
}

std::string Text(const RValue& v) {
  size_t capacity = 16;
  char* block = static_cast<char*>(Memory_Alloc(capacity));
  block[0] = '\0';
  char* cursor = block;
  // Takes the addresses because the block may be moved to grow, so block is read again afterwards.
  Value_ToString(&cursor, &block, &capacity, &v);
  std::string out(block);
  Memory_Free(block);
  return out;
}

}  // namespace vm
