// The little byte stream the ds text forms are written into and read from: little-endian numbers,
// counted texts and the uppercase hexadecimal rendering. Reads past the end give zeros.
#pragma once
#include <cstddef>
#include <cstdint>

class DsStream {
 public:
  DsStream() = default;
  ~DsStream();
  DsStream(const DsStream&) = delete;
  DsStream& operator=(const DsStream&) = delete;

  void WriteInt32(int32_t v);
  void WriteInt64(int64_t v);
  void WriteReal(double v);
  void WriteBytes(const void* bytes, size_t n);
  // An int32 byte count, then the bytes without a terminator (count 0 for null).
  void WriteText(const char* text);

  // The bytes written so far as uppercase hexadecimal: a memory-manager block the caller releases;
  // null when nothing was written.
  char* ToHex() const;

  // Replaces the contents with the bytes of a hexadecimal text and rewinds. Pairs count only when
  // both characters are hexadecimal digits; the bytes come from the leading pairs.
  void FromHex(const char* text);

  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadReal();
  // Copies up to n bytes; returns how many there were.
  size_t ReadBytes(void* out, size_t n);

  size_t Remaining() const { return m_size > m_pos ? m_size - m_pos : 0; }
  size_t Size() const { return m_size; }
  size_t Position() const { return m_pos; }
  const uint8_t* Data() const { return m_data; }

 private:
  void Reserve(size_t extra);

  uint8_t* m_data = nullptr;
  size_t m_capacity = 0;
  size_t m_size = 0;  // bytes held (written or decoded)
  size_t m_pos = 0;   // read position
};
