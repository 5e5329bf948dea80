/*
 * Gives sprite fonts their sprite data and drawing from one of two sources, chosen by whether
 * g_lookup is set. Without a lookup, calls go to the sprite table and the sprite's own drawing;
 * with one, FakeFrame fetches the sprite and checks the frame, and the region is drawn directly.
 */
#include "font_sprites_double.h"

#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "gfx/texture_table.h"

namespace {

FontSpriteLookup g_lookup = nullptr;

// Calls g_lookup unchecked, so callers must first have found it set. The lookup runs before the
// other tests because they read the info it fills in.
bool FakeFrame(int32_t sprite, int32_t frame, FontSpriteInfo* info) {
  return g_lookup(sprite, info) && info->regions != nullptr && frame >= 0 && frame < info->frameCount;
}

}  // namespace

void FontSpritesDouble_Use(FontSpriteLookup lookup) { g_lookup = lookup; }

bool FontSprite_Lookup(int32_t index, FontSpriteInfo* out) {
  if (g_lookup != nullptr) return g_lookup(index, out);
  const CSprite* s = Sprite_Get(index);
  // A missing sprite leaves *out as it was.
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
  if (g_lookup != nullptr) return false;  // the full frame
  return Sprite_FrameInk(sprite, frame, &box[0], &box[1], &box[2], &box[3]);
}

void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                          uint32_t colour, float alpha) {
  if (g_lookup == nullptr) {
    Sprite_DrawFrame(sprite, frame, x, y, xScale, yScale, angle, static_cast<int32_t>(colour), alpha);
    return;
  }
  FontSpriteInfo info;
  // An unknown sprite or a frame out of range draws nothing.
  if (!FakeFrame(sprite, frame, &info)) return;
  // Callers give degrees and the region call takes radians: 90 * 3.1415927 / 180 is about 1.5708.
  TextureRegion_DrawExt(info.regions[frame], static_cast<float>(info.xOrigin), static_cast<float>(info.yOrigin), x, y,
                        xScale, yScale, angle * 3.1415927f / 180.0f, colour, alpha);
}

void FontSprite_DrawFrameColour(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                                float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (g_lookup == nullptr) {
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return;
    // The part drawn is the whole sprite, from (0, 0) to its full width and height.
    s->DrawGeneral(frame, 0, 0, static_cast<float>(s->m_width), static_cast<float>(s->m_height), x, y, xScale, yScale,
                   angle, static_cast<int32_t>(c1), static_cast<int32_t>(c2), static_cast<int32_t>(c3),
                   static_cast<int32_t>(c4), alpha);
    return;
  }
  FontSpriteInfo info;
  if (!FakeFrame(sprite, frame, &info)) return;
  TextureRegion_DrawGeneral(info.regions[frame], 0, 0, info.width, info.height, x, y, xScale, yScale,
                            angle * 3.1415927f / 180.0f, c1, c2, c3, c4, alpha);
}
