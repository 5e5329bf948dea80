// What buffers need of the graphics back end: surfaces for pixel transfers and vertex buffers for
// the vertex copies. The graphics layer installs its routines; until then no surface or vertex
// buffer exists.
#pragma once
#include <cstdint>

struct VertexBufferView {
  const uint8_t* data;  // the vertex bytes
  int64_t bytes;
  int32_t vertexCount;
  int32_t stride;   // bytes a vertex, from its format
  bool frozen;
  bool hasFormat;
};

struct BufferGraphicsHooks {
  bool (*surfaceExists)(int32_t surface);
  bool (*surfaceSize)(int32_t surface, int32_t* width, int32_t* height);
  // The whole surface as 32-bit pixels, width x height x 4 bytes.
  bool (*readPixels)(int32_t surface, uint8_t* pixels);
  bool (*writePixels)(int32_t surface, const uint8_t* pixels);
  bool (*vertexBuffer)(int32_t id, VertexBufferView* view);
};
extern BufferGraphicsHooks g_BufferGraphics;

void BufferGraphics_InstallDefaults();
