// Alone in its file: a test program links its own backgrounds and particles in place of these.
// Backgrounds come from their table; a missing index draws nothing.
#include "draw/background.h"
#include "draw/particles.h"
#include "draw/room_draw.h"

bool RoomDraw_BackgroundExists(int32_t background) { return Background_Exists(background); }

void RoomDraw_BackgroundTiled(int32_t background, float x, float y, float xScale, float yScale, bool htiled,
                              bool vtiled, float left, float top, float width, float height, int32_t blend, float alpha) {
  if (Background* b = Background_Get(background)) {
    b->DrawTiled(x, y, xScale, yScale, htiled, vtiled, left, top, width, height, blend, alpha);
  }
}

void RoomDraw_BackgroundPart(int32_t background, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, int32_t blend, float alpha) {
  if (Background* b = Background_Get(background)) b->DrawPart(left, top, width, height, x, y, xScale, yScale, blend, alpha);
}

float RoomDraw_ParticleMaxDepth() { return ParticleSystem_MaxDepth(); }
float RoomDraw_ParticleNextDepthBelow(float depth) { return ParticleSystem_NextDepthBelow(depth); }
void RoomDraw_ParticlesAtDepth(float depth) { ParticleSystem_DrawAtDepth(depth); }
