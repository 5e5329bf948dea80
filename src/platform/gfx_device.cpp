/*
 * Converts primitive counts to vertex counts.
 */
#include "platform/gfx_device.h"

// For n = 0, strips and fans still give 1 or 2.
int32_t DevicePrimitive_VertexCount(int32_t kind, int32_t n) {
  switch (kind) {
    case 2:
      return n * 2;
    case 3:
      return n + 1;
    case 4:
      return n * 3;
    case 5:
    case 6:
      return n + 2;
    default:
      return n;
  }
}
