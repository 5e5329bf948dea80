/*
 * Moves single typed values between a saved game's buffer and plain C++ types, using the buffer's
 * scratch value, which is freed and cleared after each use. Int, U32, Float and Count all read
 * through Number, so a caller can read a run of fields and test ok once at the end.
 */
#include "room/saved_fields.h"

#include <cmath>
#include <cstring>

#include "data/buffer.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

void SavedField_Put(IBuffer* buffer, int32_t type, double value) {
  Value_SetReal(&buffer->scratch, value);
  buffer->Write(type, &buffer->scratch);
  Value_Free(&buffer->scratch);
  Value_Clear(&buffer->scratch);
}

int64_t SavedFieldReader::Left() const {
  return buffer->usedSize > buffer->position ? int64_t{buffer->usedSize} - buffer->position : 0;
}

double SavedFieldReader::Number(int32_t type) {
  if (!ok) return 0;
  // The size is tested first, so a field that does not fit is never read.
  if (Buffer_SizeOfType(type) > Left() || buffer->Read(type, &buffer->scratch) != kBufferOk) ok = false;
  double v = 0.0;
  if (ok) {
    const RValue& r = buffer->scratch;
    v = r.Kind() == VALUE_INT32 ? r.v32 : r.Kind() == VALUE_INT64 ? static_cast<double>(r.v64)
                                      : r.Kind() == VALUE_REAL  ? r.real
                                                                : 0.0;
  }
  Value_Free(&buffer->scratch);
  Value_Clear(&buffer->scratch);
  return v;
}

int32_t SavedFieldReader::Int() {
  const double v = Number(kBufferS32);
  return std::isfinite(v) ? static_cast<int32_t>(v) : 0;
}

uint32_t SavedFieldReader::U32() {
  const double v = Number(kBufferU32);
  return std::isfinite(v) && v >= 0 ? static_cast<uint32_t>(v) : 0;
}

float SavedFieldReader::Float() { return static_cast<float>(Number(kBufferF32)); }

char* SavedFieldReader::Text() {
  if (!ok) return nullptr;
  if (Left() < 1) {
    ok = false;
    return nullptr;
  }
  char* text = buffer->ReadString();
  if (text == nullptr) ok = false;
  // The marker is a good read: null is returned with ok still true.
  if (text != nullptr && std::strcmp(text, "\x04") == 0) {
    Memory_Free(text);
    text = nullptr;
  }
  return text;
}

int32_t SavedFieldReader::Count(int64_t minBytes) {
  const int32_t count = Int();
  if (!ok) return 0;
  // Multiplied in 64 bits so a large count cannot wrap: 2000000000 records of 4 bytes need
  // 8000000000 and are refused.
  if (count < 0 || int64_t{count} * minBytes > Left()) {
    ok = false;
    return 0;
  }
  return count;
}
