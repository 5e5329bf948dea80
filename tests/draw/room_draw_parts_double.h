// The room drawer's backgrounds and particles, linked into the draw tests in place of the library's
// (room_draw_parts_double.cpp): a slot a test fills stands in for that part, an empty one reaches
// the real backgrounds and particle systems.
#pragma once
#include <cstdint>

struct RoomDrawPartsDouble {
  bool (*backgroundExists)(int32_t background) = nullptr;
  void (*backgroundDrawPart)(int32_t background, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, int32_t blend, float alpha) = nullptr;
  float (*particleMaxDepth)() = nullptr;
  float (*particleNextDepthBelow)(float depth) = nullptr;
  void (*particleDrawAtDepth)(float depth) = nullptr;
};
extern RoomDrawPartsDouble g_RoomDrawParts;
