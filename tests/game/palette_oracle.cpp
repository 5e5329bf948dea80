/*
 * Matches colours to a palette index by their distance from fixed key colours and turns the index
 * into a pixel. Fragment returns a see-through texel unchanged and asks Index about an opaque one.
 * Index matches the texel, lets a draw colour that is not near white replace that match, then
 * applies bloom before the fade.
 */
#include "game/palette_oracle.h"

#include <algorithm>
#include <cmath>

namespace palette_oracle {

namespace {

float Unit(uint32_t word, int32_t shift) { return static_cast<float>((word >> shift) & 0xFF) / 255.0f; }

float Distance(float r, float g, float b, float kr, float kg, float kb) {
  const float dr = r - kr, dg = g - kg, db = b - kb;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

}  // namespace

// Keys lie at least 1 apart, so a colour is within 0.05 of one at most. A colour near none gets 0,
// as black does.
float PaletteIndex(float r, float g, float b) {
  if (Distance(r, g, b, 0, 0, 0) < 0.05f) return 0;
  if (Distance(r, g, b, 0, 0, 1) < 0.05f) return 1;
  if (Distance(r, g, b, 1, 0, 0) < 0.05f) return 2;
  if (Distance(r, g, b, 1, 0, 1) < 0.05f) return 3;
  if (Distance(r, g, b, 1, 1, 1) < 0.05f) return 3;
  return 0;
}

float Index(uint32_t texel, uint32_t drawColour, float trans, float bloom) {
  float index = PaletteIndex(Unit(texel, 16), Unit(texel, 8), Unit(texel, 0));
  const float r = Unit(drawColour, 16), g = Unit(drawColour, 8), b = Unit(drawColour, 0);
  if (Distance(r, g, b, 1, 1, 1) > 0.05f) index = PaletteIndex(r, g, b);
  // Rounding up makes a small bloom count: index 1 at 0.25 gives ceil(1.75) = 2.
  if (bloom != 0) index = std::clamp(std::ceil(index + 3.0f * bloom), 0.0f, 3.0f);
  if (trans != 0) index = std::clamp(std::floor(index * (1.0f - trans)), 0.0f, 3.0f);
  return index;
}

uint32_t Fragment(uint32_t texel, uint32_t drawColour, const uint32_t pal[4], float trans, float bloom) {
  if ((texel >> 24) < 0xFF) return texel;
  const float index = Index(texel, drawColour, trans, bloom);
  const uint32_t colour = index == 0 ? pal[0] : index == 1 ? pal[1] : index == 2 ? pal[2] : index == 3 ? pal[3] : 0;
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  return (texel & 0xFF000000u) | (red << 16) | (green << 8) | blue;
}

}  // namespace palette_oracle
