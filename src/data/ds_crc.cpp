/*
 * Computes the checksum with tables built once, on first use. The first table advances the
 * register by one byte, and each further table adds the effect of one more zero byte, so the main
 * loop can fold in four bytes with four lookups.
 */
#include "data/ds_crc.h"

#include <cstring>

namespace {

struct CrcTables {
  uint32_t t[4][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < 4; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    }
  }
};

const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}

}  // namespace

uint32_t Ds_Crc32(const void* bytes, size_t length) {
  const CrcTables& tb = Tables();
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = 0xFFFFFFFFu;
  // Four bytes a step (slicing by four), then the rest one by one.
  while (length >= 4) {
    // Assembled by shifts, low byte first, so the result does not depend on the machine's byte
    // order or on alignment.
    c ^= static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
    // The first byte has three more after it, hence t[3]; the last has none, hence t[0].
    c = tb.t[3][c & 0xFFu] ^ tb.t[2][(c >> 8) & 0xFFu] ^ tb.t[1][(c >> 16) & 0xFFu] ^ tb.t[0][c >> 24];
    p += 4;
    length -= 4;
  }
  while (length-- > 0) c = (c >> 8) ^ tb.t[0][(c ^ *p++) & 0xFFu];
  return c;
}

uint32_t Ds_Crc32Text(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return Ds_Crc32(text, std::strlen(text));
}
