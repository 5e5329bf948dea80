#include "data/buffer.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"

// One type test, one bounds test and one byte move each; the other operations are the base's, for
// which a fast buffer behaves as a fixed one.

Buffer_Fast::~Buffer_Fast() = default;

int32_t Buffer_Fast::Write(int32_t dataType, RValue* value) {
  if (dataType != kBufferU8) return kBufferWrongType;
  if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(size)) return kBufferNoRoom;
  data[position++] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  return kBufferOk;
}

int32_t Buffer_Fast::Read(int32_t dataType, RValue* result) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = 0;
  if (dataType != kBufferU8) return kBufferWrongType;
  if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(size)) return kBufferNoRoom;
  result->real = data[position++];
  return kBufferOk;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* result) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = 0;
  if (dataType == kBufferU8 && static_cast<uint32_t>(offset) < static_cast<uint32_t>(size)) result->real = data[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, RValue* value) {
  if (dataType == kBufferU8 && static_cast<uint32_t>(offset) < static_cast<uint32_t>(size)) {
    data[offset] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
  }
}
