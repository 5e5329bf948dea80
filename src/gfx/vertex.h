// What drawers hand the batcher: the primitive kinds, the vertex layouts of the fixed formats and
// their format ids. The device draws the same kinds from the same layouts.
#pragma once
#include <cstdint>

// Primitive kinds (the values scripts pass to draw_primitive_begin, pr_pointlist ...).
constexpr int32_t kPrimitivePointList = 1;
constexpr int32_t kPrimitiveLineList = 2;
constexpr int32_t kPrimitiveLineStrip = 3;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kPrimitiveTriangleStrip = 5;
constexpr int32_t kPrimitiveTriangleFan = 6;

// Format ids of the fixed formats are their vertex sizes; a custom format id has kVertexFormatCustom set.
constexpr int32_t kVertexFormatColour = 16;
constexpr int32_t kVertexFormatTextured = 24;
constexpr int32_t kVertexFormatNormalTextured = 36;
constexpr int32_t kVertexFormatCustom = 0x1000000;

// Colours are 0xAARRGGBB words.
struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};
struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct NormalTexturedVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(ColourVertex) == kVertexFormatColour && sizeof(TexturedVertex) == kVertexFormatTextured &&
              sizeof(NormalTexturedVertex) == kVertexFormatNormalTextured);

// The vertices of a run of n that make whole primitives of the kind (the rest is never drawn).
constexpr int32_t Primitive_WholeVertices(int32_t kind, int32_t n) {
  if (n < 1) return 0;
  switch (kind) {
    case kPrimitiveLineList:
      return n - n % 2;
    case kPrimitiveLineStrip:
      return n < 2 ? 0 : n;
    case kPrimitiveTriangleList:
      return n - n % 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
      return n < 3 ? 0 : n;
    default:
      return n;
  }
}

// The primitives n vertices of the kind make.
constexpr int32_t Primitive_Count(int32_t kind, int32_t n) {
  if (n < 1) return 0;
  switch (kind) {
    case kPrimitiveLineList:
      return n / 2;
    case kPrimitiveLineStrip:
      return n - 1;
    case kPrimitiveTriangleList:
      return n / 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
      return n < 2 ? 0 : n - 2;
    default:
      return n;
  }
}
