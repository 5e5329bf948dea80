/*
 * Forwards the room drawer's background and particle calls to a test's function pointer in
 * g_RoomDrawParts or, where that slot is null, to the real module. The choice is made again on
 * each call and slot by slot, so a test can fake particles and keep real backgrounds. Slots stay
 * filled until somebody assigns a fresh RoomDrawPartsDouble.
 */
#include "room_draw_parts_double.h"

#include "draw/background.h"
#include "draw/particles.h"
#include "draw/room_draw.h"

RoomDrawPartsDouble g_RoomDrawParts;

bool RoomDraw_BackgroundExists(int32_t background) {
  if (g_RoomDrawParts.backgroundExists != nullptr) return g_RoomDrawParts.backgroundExists(background);
  return Background_Exists(background);
}

void RoomDraw_BackgroundTiled(int32_t background, float x, float y, float xScale, float yScale, bool htiled,
                              bool vtiled, float left, float top, float width, float height, int32_t blend, float alpha) {
  // Tiled drawing has no slot and goes to the real background; an index without one draws nothing.
  if (Background* b = Background_Get(background)) {
    b->DrawTiled(x, y, xScale, yScale, htiled, vtiled, left, top, width, height, blend, alpha);
  }
}

void RoomDraw_BackgroundPart(int32_t background, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, int32_t blend, float alpha) {
  // A filled slot is called without looking the background up, so tests can draw tiles with no
  // background loaded.
  if (g_RoomDrawParts.backgroundDrawPart != nullptr) {
    g_RoomDrawParts.backgroundDrawPart(background, left, top, width, height, x, y, xScale, yScale, blend, alpha);
  } else if (Background* b = Background_Get(background)) {
    b->DrawPart(left, top, width, height, x, y, xScale, yScale, blend, alpha);
  }
}

float RoomDraw_ParticleMaxDepth() {
  return g_RoomDrawParts.particleMaxDepth != nullptr ? g_RoomDrawParts.particleMaxDepth() : ParticleSystem_MaxDepth();
}

float RoomDraw_ParticleNextDepthBelow(float depth) {
  return g_RoomDrawParts.particleNextDepthBelow != nullptr ? g_RoomDrawParts.particleNextDepthBelow(depth)
                                                           : ParticleSystem_NextDepthBelow(depth);
}

void RoomDraw_ParticlesAtDepth(float depth) {
  if (g_RoomDrawParts.particleDrawAtDepth != nullptr) {
    g_RoomDrawParts.particleDrawAtDepth(depth);
  } else {
    ParticleSystem_DrawAtDepth(depth);
  }
}
