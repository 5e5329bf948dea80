// What the libraries below the graphics back end ask of it: the archive's texture pages, the
// cameras' view, and the buffers' surfaces and vertex buffers. The runner, the drawing and the
// actions call the back end directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstddef>
#include <cstdint>

// A vertex buffer as the byte buffers copy it.
struct VertexBufferView {
  const uint8_t* data;  // the vertex bytes
  int64_t bytes;
  int32_t vertexCount;
  int32_t stride;   // bytes a vertex, from its format
  bool frozen;
  bool hasFormat;
};

struct GfxInterface {
  // Archive textures: a new texture id from image data (at most size bytes; -1 when none is made),
  // and the extra value of the newer TXTR entries (device-texture flag 0x10).
  int32_t (*textureAddFromImageData)(const uint8_t* data, size_t size, int32_t kind, int32_t flags);
  void (*textureSetExtra)(int32_t texture, uint32_t extra);
  // The width and height a page's image declares in its header (nothing decoded) and the largest
  // side the device takes; false when the header gives no size cheaply (the page is then only made).
  bool (*texturePageSize)(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* limit);
  // A camera's drawing: the device's view and projection matrices (16 floats, row-major) and the
  // room area the view shows.
  void (*setViewProjection)(const float view[16], const float projection[16]);
  void (*setViewBounds)(float x, float y, float width, float height, float angle);
  // The byte buffers' transfers: a surface's existence and size, the whole surface as 32-bit pixels
  // (width x height x 4 bytes) read and written, and a vertex buffer's bytes. Default: none exists.
  bool (*surfaceExists)(int32_t surface);
  bool (*surfaceSize)(int32_t surface, int32_t* width, int32_t* height);
  bool (*surfaceReadPixels)(int32_t surface, uint8_t* pixels);
  bool (*surfaceWritePixels)(int32_t surface, const uint8_t* pixels);
  bool (*vertexBufferView)(int32_t id, VertexBufferView* view);
};
extern GfxInterface g_Gfx;

// Puts every slot back to its default.
void GfxInterface_Reset();
