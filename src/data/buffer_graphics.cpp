#include "data/buffer_graphics.h"

namespace {

bool NoSurface(int32_t) { return false; }
// Zeroes the sizes as well, so the caller's variables hold no leftover values.
bool NoSurfaceSize(int32_t, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  return false;
}
bool NoPixels(int32_t, uint8_t*) { return false; }
bool NoPixelWrite(int32_t, const uint8_t*) { return false; }
bool NoVertexBuffer(int32_t, VertexBufferView*) { return false; }

}  // namespace

BufferGraphicsHooks g_BufferGraphics = {NoSurface, NoSurfaceSize, NoPixels, NoPixelWrite, NoVertexBuffer};

void BufferGraphics_InstallDefaults() {
  g_BufferGraphics = {NoSurface, NoSurfaceSize, NoPixels, NoPixelWrite, NoVertexBuffer};
}
