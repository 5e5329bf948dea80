// Sprite fonts read their glyph frames from the sprite table.
#include "draw/font_sprites.h"

#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"

namespace {

bool Lookup(int32_t index, FontSpriteInfo* out) {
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

bool FrameBox(int32_t sprite, int32_t frame, int32_t box[4]) {
  return Sprite_FrameInk(sprite, frame, &box[0], &box[1], &box[2], &box[3]);
}

void DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
               uint32_t colour, float alpha) {
  Sprite_DrawFrame(sprite, frame, x, y, xScale, yScale, angle, static_cast<int32_t>(colour), alpha);
}

void DrawFrameColour(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) return;
  s->DrawGeneral(frame, 0, 0, static_cast<float>(s->m_width), static_cast<float>(s->m_height), x, y, xScale, yScale,
                 angle, static_cast<int32_t>(c1), static_cast<int32_t>(c2), static_cast<int32_t>(c3),
                 static_cast<int32_t>(c4), alpha);
}

}  // namespace

void FontSprites_Install() {
  g_FontSprites.lookup = &Lookup;
  g_FontSprites.frameBox = &FrameBox;
  g_FontSprites.drawFrame = &DrawFrame;
  g_FontSprites.drawFrameColour = &DrawFrameColour;
}
