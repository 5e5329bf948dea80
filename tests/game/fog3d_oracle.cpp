/*
 * Works out one fragment as a chain of pure functions without shared state. The texel, or a draw
 * colour that isn't white, becomes a palette index; bloom and fade shift the index, and the
 * palette turns it into a colour. That colour is then mixed towards the darkness colour, first by
 * depth in the water and then by lack of light.
 */
#include "game/fog3d_oracle.h"

#include <algorithm>
#include <cmath>

#include "game/palette_oracle.h"

namespace fog3d_oracle {

namespace {

float Unit(uint32_t word, int32_t shift) { return static_cast<float>((word >> shift) & 0xFF) / 255.0f; }

// Bloom goes first: 0.25 lifts index 1 to ceil(1.75) = 2. With bloom and trans both 0 the index
// isn't clamped, so a darkness of 5 reaches Palette and gives black.
float Shift(const Uniforms& u, float index) {
  if (u.bloom != 0) index = std::clamp(std::ceil(index + 3.0f * u.bloom), 0.0f, 3.0f);
  if (u.trans != 0) index = std::clamp(std::floor(index * (1.0f - u.trans)), 0.0f, 3.0f);
  return index;
}

Colour Palette(const Uniforms& u, float index) {
  for (int32_t i = 0; i < 4; ++i) {
    if (index == static_cast<float>(i)) return {u.pal[i][0], u.pal[i][1], u.pal[i][2], 1};
  }
  return {0, 0, 0, 1};
}

float Mix(float x, float y, float a) { return x * (1.0f - a) + y * a; }

Colour Mix(const Colour& x, const Colour& y, float a) {
  return {Mix(x.r, y.r, a), Mix(x.g, y.g, a), Mix(x.b, y.b, a), Mix(x.a, y.a, a)};
}

float Shadow(const Uniforms& u, const float lite[4], float x, float y, float z) {
  const float dx = x - lite[0], dy = y - lite[1], dz = z - lite[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // This also returns before the division when the radius is 0, so unset lights add nothing.
  if (d >= lite[3]) return 0;
  return (1.0f - d / lite[3]) * (1.0f + u.sin * 0.01f);
}

}  // namespace

float Under(const Uniforms& u, float x, float y) {
  // Zero, negative and NaN heights all give the flat line.
  if (!(u.waterZ > 0)) return -8.0f;
  const float phase = u.gameTime * u.waterSpd + x * u.waterXS + y * u.waterYS;
  return -8.0f + std::sin(phase) * u.waterZ;
}

float Light(const Uniforms& u, float x, float y, float z) {
  float light = 0;
  for (const auto& lite : u.lite) light += Shadow(u, lite, x, y, z);
  return light;
}

Colour Fragment(const Uniforms& u, uint32_t texel, uint32_t drawColour, float x, float y, float z) {
  const Colour t = {Unit(texel, 16), Unit(texel, 8), Unit(texel, 0), Unit(texel, 24)};
  const float under = Under(u, x, y);
  if (t.a < 0.1f) return t;
  float index = palette_oracle::PaletteIndex(t.r, t.g, t.b);
  const float dr = Unit(drawColour, 16) - 1, dg = Unit(drawColour, 8) - 1, db = Unit(drawColour, 0) - 1;
  if (std::sqrt(dr * dr + dg * dg + db * db) > 0.05f) {
    index = palette_oracle::PaletteIndex(Unit(drawColour, 16), Unit(drawColour, 8), Unit(drawColour, 0));
  }
  Colour lit = Palette(u, Shift(u, index));
  lit.r *= t.a;
  lit.g *= t.a;
  lit.b *= t.a;
  const float light = Light(u, x, y, z);
  const Colour dark = Palette(u, Shift(u, u.darkness));
  Colour base = lit;
  // At 16 above the line f is 0.5 and half the darkness is mixed in; at or below the line it is
  // all darkness.
  if (z <= under + 32.0f) {
    const float f = std::clamp(z - under, 0.0f, 32.0f) / 32.0f;
    base = Mix(lit, dark, std::clamp(1.0f - f, 0.0f, 1.0f));
  }
  Colour out = Mix(base, dark, std::clamp(1.0f - light, 0.0f, 1.0f));
  out.a = 1;
  return out;
}

uint32_t Stored(const Colour& c) {
  // Clamping comes first, so a value above 1 can't spill into the neighbouring channel.
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace fog3d_oracle
