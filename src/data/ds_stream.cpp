/*
 * Gathers bytes for the hexadecimal text forms and reads them back. Writers append at the end and
 * grow the block when needed, ToHex renders everything held, and FromHex refills the same block
 * and rewinds it for the Read calls. Reading and writing keep separate positions, and no read goes
 * past the bytes held.
 */
#include "data/ds_stream.h"

#include <cstring>

#include "runtime/memory_manager.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A digit's value; other characters give what the same rule makes of them.
uint8_t Nibble(char c) {
  // Bit 0x40 is set in letters of both cases but not in digits: 'A' is 0x41 and gives 9 + 1 = 10,
  // 'f' is 0x66 and gives 15, '7' is 0x37 and gives 7.
  const auto u = static_cast<uint8_t>(c);
  return static_cast<uint8_t>(((u & 0x40) != 0 ? 9 : 0) + (u & 0x0F));
}

}  // namespace

DsStream::~DsStream() { Memory_Free(m_data); }

void DsStream::Reserve(size_t extra) {
  if (m_size + extra <= m_capacity) return;
  // Doubling keeps repeated small writes cheap. At capacity 64 and size 60, 10 more bytes lead to
  // 128, while 200 more lead to exactly 260.
  size_t grown = m_capacity * 2;
  if (grown < m_size + extra) grown = m_size + extra;
  if (grown < 64) grown = 64;
  void* p = MemoryManager::Reallocate(m_data, grown, __FILE__, __LINE__);
  if (p == nullptr) MemoryManager_OutOfMemory(grown);
  m_data = static_cast<uint8_t*>(p);
  m_capacity = grown;
}

void DsStream::WriteBytes(const void* bytes, size_t n) {
  if (n == 0 || bytes == nullptr) return;
  Reserve(n);
  std::memcpy(m_data + m_size, bytes, n);
  m_size += n;
}

// The host is little-endian, which is the order of the text forms.
void DsStream::WriteInt32(int32_t v) { WriteBytes(&v, sizeof v); }
void DsStream::WriteInt64(int64_t v) { WriteBytes(&v, sizeof v); }
void DsStream::WriteReal(double v) { WriteBytes(&v, sizeof v); }

void DsStream::WriteText(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  WriteInt32(static_cast<int32_t>(n));
  WriteBytes(text, n);
}

char* DsStream::ToHex() const {
  if (m_size == 0) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  auto* out = static_cast<char*>(MemoryManager::Allocate(m_size * 2 + 1, __FILE__, __LINE__, false));
  if (out == nullptr) MemoryManager_OutOfMemory(m_size * 2 + 1);
  for (size_t i = 0; i < m_size; ++i) {
    out[2 * i] = kDigits[m_data[i] >> 4];
    out[2 * i + 1] = kDigits[m_data[i] & 0x0F];
  }
  out[m_size * 2] = '\0';
  return out;
}

void DsStream::FromHex(const char* text) {
  // A null or empty text leaves both the old contents and the read position alone.
  if (text == nullptr || text[0] == '\0') return;
  const size_t length = std::strlen(text);
  size_t n = 0;
  // A last digit without a partner is ignored. The count cannot exceed the number of pairs, so
  // decoding stays inside the text.
  for (size_t i = 0; i + 1 < length; i += 2) {
    if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++n;
  }
  m_size = 0;
  m_pos = 0;
  Reserve(n);
  for (size_t k = 0; k < n; ++k) {
    m_data[k] = static_cast<uint8_t>((Nibble(text[2 * k]) << 4) | Nibble(text[2 * k + 1]));
  }
  m_size = n;
}

size_t DsStream::ReadBytes(void* out, size_t n) {
  const size_t take = n < Remaining() ? n : Remaining();
  if (take > 0) std::memcpy(out, m_data + m_pos, take);
  m_pos += take;
  return take;
}

// A number cut by the end of the bytes reads as zero and consumes what was left.
int32_t DsStream::ReadInt32() {
  int32_t v = 0;
  if (Remaining() < sizeof v) {
    m_pos = m_size;
    return 0;
  }
  ReadBytes(&v, sizeof v);
  return v;
}

int64_t DsStream::ReadInt64() {
  int64_t v = 0;
  if (Remaining() < sizeof v) {
    m_pos = m_size;
    return 0;
  }
  ReadBytes(&v, sizeof v);
  return v;
}

double DsStream::ReadReal() {
  double v = 0;
  if (Remaining() < sizeof v) {
    m_pos = m_size;
    return 0;
  }
  ReadBytes(&v, sizeof v);
  return v;
}
