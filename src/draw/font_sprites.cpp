// Sprite fonts read their glyph frames from the sprite table. Alone in its file: a test program
// links sprites of its own in place of the table.
#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"

// Lets sprite fonts measure and draw their glyphs as frames of ordinary sprites. Each call takes a
// sprite index and goes to the sprite table afresh, so no sprite pointer is kept between calls.
// When the index finds no sprite, the lookup returns false and leaves the output as it was.
bool FontSprite_Lookup(int32_t index, FontSpriteInfo* out) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) return false;
  out->frameCount = s->m_frameCount;
  out->width = s->m_width;
  out->height = s->m_height;
  out->xOrigin = s->m_xOrigin;
  out->yOrigin = s->m_yOrigin;
  out->regions = s->m_regions;
  return true;
}

bool FontSprite_FrameBox(int32_t sprite, int32_t frame, int32_t box[4]) {
  return Sprite_FrameInk(sprite, frame, &box[0], &box[1], &box[2], &box[3]);
}

void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                          uint32_t colour, float alpha) {
  Sprite_DrawFrame(sprite, frame, x, y, xScale, yScale, angle, static_cast<int32_t>(colour), alpha);
}

void FontSprite_DrawFrameColour(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                                float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) return;
  // The source rectangle is the whole frame, from (0, 0) to the sprite's width and height. A
  // missing sprite has already returned by now, as its size is read here.
  s->DrawGeneral(frame, 0, 0, static_cast<float>(s->m_width), static_cast<float>(s->m_height), x, y, xScale, yScale,
                 angle, static_cast<int32_t>(c1), static_cast<int32_t>(c2), static_cast<int32_t>(c3),
                 static_cast<int32_t>(c4), alpha);
}
