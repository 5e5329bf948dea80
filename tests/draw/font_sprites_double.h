// The sprites sprite fonts read, linked in place of the draw library's (font_sprites_double.cpp):
// the sprite table, or the sprites of the lookup a test hands in, whose frames are then drawn
// straight from their regions.
#pragma once
#include <cstdint>

struct FontSpriteInfo;
using FontSpriteLookup = bool (*)(int32_t sprite, FontSpriteInfo* out);
// Null goes back to the sprite table.
void FontSpritesDouble_Use(FontSpriteLookup lookup);
