// The flat palette shader and its set-up: the CPU oracle's rules, the shader on the GPU against the
// oracle pixel for pixel, and the key colour of a palette index.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "game/core/assets.h"
#include "game/palette_oracle.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

constexpr uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kMagenta = 0xFFFF00FF,
                   kWhite = 0xFFFFFFFF;
// Position k holds the key that PaletteIndex maps to k, so k is also the index before any fade.
// White is left out because it shares index 3 with magenta.
constexpr uint32_t kKeys[4] = {kBlack, kBlue, kRed, kMagenta};

// Bloom rounds up, so 0.01 already lifts index 0 to ceil(0.03) = 1, while -0.25 leaves index 1 at
// ceil(0.25) = 1. Transition rounds down, so 0.25 takes index 3 to floor(2.25) = 2. With both at
// 1, bloom first lifts every key to 3 and the fade then brings them to 0.
TEST(palette_Oracle, BloomAndTransitionMoveTheIndices) {
  const struct {
    float bloom, trans;
    float want[4];
  } cases[] = {
      {0, 0, {0, 1, 2, 3}},       {0.25f, 0, {1, 2, 3, 3}},   {1, 0, {3, 3, 3, 3}}, {-0.25f, 0, {0, 1, 2, 3}},
      {0, 0.25f, {0, 0, 1, 2}},   {0, 0.5f, {0, 0, 1, 1}},    {0, 1, {0, 0, 0, 0}}, {1, 1, {0, 0, 0, 0}},
      {0.01f, 0, {1, 2, 3, 3}},   {0, 0.99f, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(palette_oracle::Index(kKeys[k], kWhite, c.trans, c.bloom), c.want[k])
          << "bloom " << c.bloom << " transition " << c.trans << " key " << k;
    }
  }
}

TEST(palette_Oracle, KeysTexelsAndDrawColoursNearTheEdges) {
  const uint32_t pal[4] = {0x102030, 0xFFBE78, 0xDCA0FF, 0xFCFBFA};
  auto shown = [&](uint32_t texel, uint32_t draw) { return palette_oracle::Fragment(texel, draw, pal, 0, 0); };
  // pal as the window shows it: 0xAARRGGBB.
  const uint32_t shows[4] = {0xFF302010, 0xFF78BEFF, 0xFFFFA0DC, 0xFFFAFBFC};
  // The limits follow from the 0.05 reach. A draw blue of 243 is 12/255 = 0.047 from white, so the
  // texel decides; 242 is 13/255 = 0.051 away, so the draw colour is matched instead, finds no key
  // and gives index 0.
  const struct {
    const char* what;
    uint32_t texel, draw, want;
  } cases[] = {
      {"blue texel in white", kBlue, kWhite, shows[1]},
      {"white texel", kWhite, kWhite, shows[3]},
      {"grey 248 counts as white", 0xFFF8F8F8, kWhite, shows[3]},
      {"grey 247 matches no key", 0xFFF7F7F7, kWhite, shows[0]},
      {"white glyph drawn in red", kWhite, kRed, shows[2]},
      {"white glyph drawn in magenta", kWhite, kMagenta, shows[3]},
      {"draw blue 243 lets the texel decide", kRed, 0xFFFFFFF3, shows[2]},
      {"draw blue 242 matches no key", kRed, 0xFFFFFFF2, shows[0]},
      {"draw alpha never reaches an opaque texel", kBlue, 0x4CFFFFFF, shows[1]},
      {"a see-through texel passes as sampled", 0x80FF0000, kBlue, 0x80FF0000},
      {"alpha 254 is see-through too", 0xFE0000FF, kWhite, 0xFE0000FF},
      {"green matches no key", 0xFF00FF00, kWhite, shows[0]},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.texel, c.draw), c.want) << c.what;
}

// The texels of the card: every key, the colours just inside and outside a key's reach, see-through
// texels, then a spread of colours near and far from the keys.
std::vector<uint32_t> CardTexels() {
  std::vector<uint32_t> t = {kBlack,     kBlue,      kRed,       kMagenta,   kWhite,     0xFFF8F8F8, 0xFFF7F7F7,
                             0xFF0005FA, 0xFF0A0000, 0x80FFFFFF, 0x00FF0000, 0xFE0000FF, 0xFF00FF00, 0xFFC86432,
                             0xFFFA03FC, 0xFFF30000};
  // Channel values on both sides of the reach: 0x0C is 0.047 from 0 and 0x0D is 0.051; 0xF3 and
  // 0xF2 mirror them below 255, and 0xF8 and 0xF7 do the same for greys near white.
  const uint32_t near[] = {0x00, 0x03, 0x08, 0x0C, 0x0D, 0x40, 0x80, 0xF2, 0xF3, 0xF7, 0xF8, 0xFC, 0xFF};
  // The fixed seed and unsigned wraparound give the same card on each run, so a failing pixel can
  // be found again. Reordering the next() calls changes the card.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  while (t.size() < 256) {
    const uint32_t alpha = next() % 8 == 0 ? (next() % 2 == 0 ? 0x7F : 0x00) : 0xFF;
    const uint32_t r = near[next() % 13], g = near[next() % 13], b = near[next() % 13];
    t.push_back(alpha << 24 | r << 16 | g << 8 | b);
  }
  return t;
}

// Draws the 16 x 16 card 64 times into a 128 x 128 surface, one tile for each pairing of a fade
// with a draw colour, then reads the surface back and works out every pixel again on the CPU.
TEST(palette_Shader, TheGpuDrawsWhatTheOracleSaysPixelForPixel) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Step();
  const uint32_t pal[4] = {0x382210, 0xFFBE78, 0xDCA0FF, 0xFCFBFA};
  for (int32_t i = 0; i < 4; ++i) g.pal[i] = pal[i];

  const std::vector<uint32_t> texels = CardTexels();
  const int32_t source = vm::Call("surface_create", {vm::Num(16), vm::Num(16)}).Id();
  Graphics_Texture_WritePixels(texels.data(), Texture_GetDeviceTexture(Surface_GetTexture(source)), 0, 0, 16, 16);
  const int32_t card = vm::Call("surface_create", {vm::Num(128), vm::Num(128)}).Id();

  // Columns: bloom and transition; rows: the draw colour (game colour, red low) and alpha.
  const struct {
    double bloom, trans;
  } fades[8] = {{0, 0}, {0.25, 0}, {1, 0}, {-0.25, 0}, {0, 0.25}, {0, 0.5}, {0, 1}, {1, 1}};
  // Rows 5 and 6 stand on either side of the white limit in blue, and 0xF8F8F8 still counts as
  // white. The alphas below 1 check that draw alpha leaves the pixel alone.
  const struct {
    uint32_t colour;
    double alpha;
  } draws[8] = {{0xFFFFFF, 1},   {0xFF0000, 1},   {0x0000FF, 0.3}, {0xFF00FF, 1},
                {0x000000, 1},   {0xF3FFFF, 1},   {0xF2FFFF, 1},   {0xF8F8F8, 0.6}};

  vm::Call("surface_set_target", {vm::Num(card)});
  vm::Call("draw_clear_alpha", {vm::Num(0), vm::Num(0)});
  // Written as the shader gives it, not blended over the card.
  vm::Call("draw_enable_alphablend", {vm::Num(0)});
  for (int32_t column = 0; column < 8; ++column) {
    for (int32_t row = 0; row < 8; ++row) {
      // Both values must be in place before scr_start_overlord sets the shader up for this tile.
      g.transbloom = fades[column].bloom;
      g.transition = fades[column].trans;
      h.Call(script::scr_start_overlord);
      vm::Call("draw_surface_ext", {vm::Num(source), vm::Num(16 * column), vm::Num(16 * row), vm::Num(1), vm::Num(1),
                                    vm::Num(0), vm::Num(draws[row].colour), vm::Num(draws[row].alpha)});
      vm::Call("shader_reset");
    }
  }
  vm::Call("draw_enable_alphablend", {vm::Num(1)});
  vm::Call("surface_reset_target");

  uint32_t* got = Graphics_Texture_ReadPixels(Texture_GetDeviceTexture(Surface_GetTexture(card)), 0, 0, 128, 128);
  ASSERT_NE(got, nullptr);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 128; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      // Pixel (20, 40) lies in column 1, row 2, and shows texel (4, 8) of the card, which is
      // texels[8 * 16 + 4].
      const auto& fade = fades[x / 16];
      const auto& draw = draws[y / 16];
      const uint32_t colour = draw.colour;
      // Swaps red and blue to get from the game's order to 0xAARRGGBB: 0xFF0000 at alpha 1 becomes
      // 0xFF0000FF. The cast drops the fraction, so alpha 0.3 gives 76.
      const uint32_t drawWord = static_cast<uint32_t>(draw.alpha * 255) << 24 | (colour & 0xFF) << 16 |
                                (colour & 0xFF00) | (colour >> 16 & 0xFF);
      const uint32_t texel = texels[static_cast<size_t>(y % 16 * 16 + x % 16)];
      const uint32_t want = palette_oracle::Fragment(texel, drawWord, pal, static_cast<float>(fade.trans),
                                                     static_cast<float>(fade.bloom));
      const uint32_t pixel = got[y * 128 + x];
      // Counts every mismatch but prints only the first ten; the && keeps the counter still when
      // the pixel matches.
      if (pixel != want && ++wrong <= 10) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") texel " << std::hex << texel << " draw " << drawWord
                      << ": got " << pixel << ", the oracle says " << want;
      }
    }
  }
  Memory_Free(got);
  EXPECT_EQ(wrong, 0);
  vm::Call("surface_free", {vm::Num(source)});
  vm::Call("surface_free", {vm::Num(card)});
}

TEST(palette_Shader, TheSetUpFeedsThePaletteAndRaisesTheFogFlag) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Step();
  // Starts with the fog flag down and another shader current, so the checks below pass only if
  // scr_start_overlord changes both.
  g.cam3d_fog_on = false;
  vm::Call("shader_set", {vm::Num(shd::shd_overlord_fog)});
  h.Call(script::scr_start_overlord);
  EXPECT_EQ(vm::Call("shader_current").Real(), shd::shd_overlord_flat);
  EXPECT_TRUE(g.cam3d_fog_on.truth());
  vm::Call("shader_reset");
  EXPECT_EQ(vm::Call("shader_current").Real(), -1);
}

// The wanted values are game colours with red in the low byte, so 0xFF0000 for index 1 is blue. An
// index within rounding error of 3 counts as 3, while 1.5, numbers out of range, a string and
// undefined all give 0, the same as index 0.
TEST(palette_Shader, PalshadeGivesTheKeyColourOfAnIndex) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    Value index;
    double want;
  } cases[] = {{Value(0), 0},        {Value(1), 0xFF0000}, {Value(2), 0x0000FF}, {Value(3), 0xFF00FF},
               {Value(4), 0},        {Value(1.5), 0},      {Value(-1), 0},       {Value(3 + 1e-11), 0xFF00FF},
               {Value("3"), 0},      {Value::Undefined(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(h.Call(script::scr_palshade, {c.index}).Real(), c.want) << c.index.Real();
  }
}

}  // namespace
