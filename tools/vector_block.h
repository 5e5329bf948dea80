// The vector block of a vector sprite (a SPRT kind-1 entry's data after its region list, or a whole
// ".kws" file): shapes, bitmaps and the timeline as the runner's vector reader takes them.
#pragma once
#include <cstdint>
#include <vector>

namespace lumarc {

struct VectorFillSpec {
  int32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, anything else: no data
  uint32_t rgba = 0xFF000000u;  // solid: bytes red, green, blue, alpha from the low byte
  int32_t gradientType = 0;     // 0 linear, 1 radial
  int32_t regionIndex = -1;     // gradient, version 8 on
  std::vector<std::pair<int32_t, uint32_t>> stops;  // ratio, rgba
  int32_t fillType = 0;                              // bitmap
  int32_t bitmapId = 0;
  float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
};

struct VectorSubshapeSpec {
  int32_t fillStyle = 0, lineStyle = -1, third = 0;
  std::vector<float> points;  // x, y pairs in twips
  std::vector<int32_t> pairs;
  std::vector<int32_t> triangles;
  std::vector<float> linePoints;
  std::vector<int32_t> lineTriangles;
  std::vector<int32_t> fillEdges;     // version 5 on
  std::vector<float> fillNormals;     // version 5 on
  std::vector<int32_t> lineEdges;     // version 6 on
  std::vector<float> lineNormals;     // version 6 on
};

struct VectorStyleGroupSpec {
  std::vector<VectorFillSpec> fills;
  std::vector<uint32_t> lineColours;  // rgba
  std::vector<VectorSubshapeSpec> subshapes;
};

struct VectorItemSpec {
  int32_t kind = 1;  // 1 shape, 2 bitmap, other: only kind and id
  int32_t id = 0;
  std::vector<VectorStyleGroupSpec> groups;  // shape
  int32_t bitmapType = 6, width = 0, height = 0;
  int32_t regionIndex = -1;        // bitmap, version 8 on
  std::vector<uint8_t> colourData;  // bitmap before version 8
  std::vector<uint8_t> alphaData, palette;
};

struct VectorPlacedSpec {
  int32_t present = 1, index = 0, depth = 1, clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // blue, green, red, alpha
  int32_t add[4] = {0, 0, 0, 0};
  float bounds[4] = {0, 0, 0, 0};  // twips
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrameSpec {
  float bounds[4] = {0, 0, 0, 0};
  std::vector<VectorPlacedSpec> objects;
};

struct VectorDataSpec {
  int32_t version = 8;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemSpec> items;
  int32_t timelineWord = 0;
  float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom in twips
  std::vector<VectorFrameSpec> frames;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length coded
};

std::vector<uint8_t> VectorData_Write(const VectorDataSpec& spec);

}  // namespace lumarc
