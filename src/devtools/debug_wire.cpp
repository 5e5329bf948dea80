/*
 * Decodes debugger requests and encodes replies byte by byte, and maps places in bytecode to
 * handles and back. The DebugRequest readers share one position and one bad mark: plain numbers
 * read past the end as 0, while an excessive length or count sets the mark for good. The DebugOut
 * writers build on one another down to DebugOut_Bytes, except the patching of a placeholder, which
 * overwrites bytes already in the buffer.
 */
#include "devtools/debug_wire.h"

#include <cstring>

#include "data/buffer.h"
#include "runtime/code.h"

uint32_t DebugRequest::U32() {
  uint8_t b[4] = {};
  // Bytes past the end stay 0 and do not set the bad mark: with only 34 12 left, the result is
  // 0x1234. The position still moves by 4.
  for (int32_t i = 0; i < 4; ++i) {
    if (position_ + i < length_) b[i] = data_[position_ + i];
  }
  position_ += 4;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

uint64_t DebugRequest::U64() {
  const uint64_t low = U32();
  const uint64_t high = U32();
  return low | high << 32;
}

double DebugRequest::F64() {
  const uint64_t bits = U64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string DebugRequest::String() {
  const uint32_t n = U32();
  if (bad_ || n > static_cast<uint32_t>(Remaining())) {
    bad_ = true;
    return {};
  }
  const auto* start = reinterpret_cast<const char*>(data_ + position_);
  position_ += static_cast<int32_t>(n);
  // The position has moved by all n bytes even when the text ends sooner: six bytes "ab", zero,
  // "cde" give "ab".
  return std::string(start, strnlen(start, n));
}

bool DebugRequest::Bytes(uint32_t n, std::vector<uint8_t>* out) {
  if (bad_ || n > static_cast<uint32_t>(Remaining())) {
    bad_ = true;
    out->clear();
    return false;
  }
  out->assign(data_ + position_, data_ + position_ + n);
  position_ += static_cast<int32_t>(n);
  return true;
}

uint32_t DebugRequest::Count(uint32_t itemBytes) {
  const uint32_t n = U32();
  // Dividing avoids the overflow that n * itemBytes could have: 20 bytes left at 8 each allow a
  // count of at most 2.
  if (bad_ || (itemBytes > 0 && n > static_cast<uint32_t>(Remaining()) / itemBytes)) {
    bad_ = true;
    return 0;
  }
  return n;
}

void DebugOut_Bytes(IBuffer* out, const void* bytes, int32_t length) {
  if (length > 0) out->WriteBytes(bytes, length, 1);
}

void DebugOut_U8(IBuffer* out, uint8_t v) { DebugOut_Bytes(out, &v, 1); }

void DebugOut_U16(IBuffer* out, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  DebugOut_Bytes(out, b, 2);
}

void DebugOut_U32(IBuffer* out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  DebugOut_Bytes(out, b, 4);
}

void DebugOut_U64(IBuffer* out, uint64_t v) {
  DebugOut_U32(out, static_cast<uint32_t>(v));
  DebugOut_U32(out, static_cast<uint32_t>(v >> 32));
}

void DebugOut_F32(IBuffer* out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  DebugOut_U32(out, bits);
}

void DebugOut_F64(IBuffer* out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  DebugOut_U64(out, bits);
}

void Debug_WriteString(IBuffer* out, const char* text) {
  if (text == nullptr) text = "<null>";
  const size_t n = std::strlen(text);
  // The length includes the closing zero, so "abc" sends 4 and then four bytes.
  DebugOut_U32(out, static_cast<uint32_t>(n + 1));
  DebugOut_Bytes(out, text, static_cast<int32_t>(n + 1));
}

void Debug_WriteCodeBytes(IBuffer* out, const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length < 0) length = 0;
  DebugOut_U32(out, static_cast<uint32_t>(length));
  DebugOut_Bytes(out, bytes, length);
  static const uint8_t kZeros[4] = {};
  // Length 5 adds 3 zeros and length 8 adds none; the outer mask turns 4 into 0. The length word
  // leaves the padding out.
  DebugOut_Bytes(out, kZeros, (4 - (length & 3)) & 3);
}

int32_t DebugOut_Placeholder(IBuffer* out) {
  const int32_t at = out->position;
  DebugOut_U32(out, 0);
  return at;
}

void DebugOut_PatchU32(IBuffer* out, int32_t at, uint32_t v) {
  if (at < 0 || at + 4 > out->size) return;
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  // Writing through the data pointer leaves the buffer's position alone, so appending goes on
  // where it was.
  std::memcpy(out->GetDataPtr() + at, b, 4);
}

uint64_t Debug_CodeHandle(const CCode* unit, int32_t offset) {
  if (unit == nullptr || unit->m_bytecode == nullptr || unit->m_bytecode->m_code == nullptr || unit->m_index < 0) {
    return 0;
  }
  // The added 1 keeps unit 0 distinct from the empty handle: index 0, offset 16 gives 0x100000010.
  return (static_cast<uint64_t>(unit->m_index) + 1) << 32 | static_cast<uint32_t>(offset);
}

CCode* Debug_CodeFromHandle(uint64_t handle, int32_t* offset) {
  const uint64_t high = handle >> 32;
  // The upper limit keeps high - 1 within int32_t, at most 0x7FFFFFFF.
  if (high == 0 || high > 0x80000000u) return nullptr;
  const auto index = static_cast<int32_t>(high - 1);
  const auto at = static_cast<int32_t>(handle & 0xFFFFFFFFu);
  for (CCode* unit = g_CodeList; unit != nullptr; unit = unit->m_next) {
    if (unit->m_index != index || unit->m_bytecode == nullptr || unit->m_bytecode->m_code == nullptr) continue;
    // An offset with its top bit set turns negative in the cast and is refused here, as is one
    // equal to the size. The caller's offset is written only on success.
    if (at < 0 || at >= unit->m_bytecode->m_size) return nullptr;
    if (offset != nullptr) *offset = at;
    return unit;
  }
  return nullptr;
}
