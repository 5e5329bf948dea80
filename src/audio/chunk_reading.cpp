/*
 * Decodes little-endian words and checks that texts and offset tables end inside their data before
 * callers follow them.
 */
#include "audio/chunk_reading.h"

#include <cstring>

uint32_t AudioChunk_U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float AudioChunk_F32(const uint8_t* p) {
  const uint32_t u = AudioChunk_U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

bool AudioChunk_ImageText(const uint8_t* image, size_t imageSize, uint32_t offset, std::string* out) {
  out->clear();
  if (offset == 0) return true;
  if (offset >= imageSize || std::memchr(image + offset, 0, imageSize - offset) == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(image + offset));
  return true;
}

bool AudioChunk_OffsetTable(const uint8_t* body, size_t size, uint32_t* count) {
  *count = 0;
  if (size == 0) return true;
  if (body == nullptr || size < 4) return false;
  *count = AudioChunk_U32(body);
  // The product is widened to 64 bits because it could wrap in 32: a count of 0x40000000 would
  // come out as 0 and pass.
  return static_cast<uint64_t>(*count) * 4 + 4 <= size;
}
