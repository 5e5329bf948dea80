// The fog palette shader: its rules on the CPU oracle, its set-up, and the GPU against the oracle on
// a test card of lights, water and fades, kept as an exact golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/assets.h"
#include "game/fog3d_oracle.h"
#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/png_golden.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/builtin_call.h"

namespace {

using fog3d_oracle::Colour;
using fog3d_oracle::Uniforms;
using gametest::GameHarness;
using gapi::Value;

constexpr uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kMagenta = 0xFFFF00FF,
                   kWhite = 0xFFFFFFFF;
// The player's colours as game colours (red in the low byte).
constexpr uint32_t kPal[4] = {0x402010, 0xFFBE78, 0x3070F0, 0xF8F0E8};

// The set-up's values with one light of radius 640 at the origin and the palette above.
Uniforms SetUpValues() {
  Uniforms u;
  for (int32_t i = 0; i < 4; ++i) {
    u.pal[i][0] = static_cast<float>((kPal[i] & 0xFF) / 255.0);
    u.pal[i][1] = static_cast<float>((kPal[i] >> 8 & 0xFF) / 255.0);
    u.pal[i][2] = static_cast<float>((kPal[i] >> 16 & 0xFF) / 255.0);
  }
  u.lite[0][3] = 640;
  u.waterZ = 3;
  u.waterSpd = 0.01f;
  u.waterXS = 0.001f;
  u.waterYS = 0.004f;
  return u;
}

bool Same(const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
Colour Pal(const Uniforms& u, int32_t i, float scale = 1) {
  return {u.pal[i][0] * scale, u.pal[i][1] * scale, u.pal[i][2] * scale, 1};
}

TEST(fog3d_Oracle, LightsWaterAndFadesOfTheEdgeCases) {
  Uniforms u = SetUpValues();
  // Above the water band everywhere below: the set-up's wave reaches at most z -5 + 32.
  const float high = 40;
  u.lite[0][2] = high;
  const Colour black = {0, 0, 0, 1};
  const struct {
    const char* what;
    float sin, darkness, trans, bloom;
    uint32_t texel;
    float x, y, z;
    Colour want;
  } cases[] = {
      {"exactly the radius away is unlit", 0, 0, 0, 0, kBlue, 640, 0, high, Pal(u, 0)},
      {"the centre with the pulse at 1 is full", 1, 0, 0, 0, kBlue, 0, 0, high, Pal(u, 1)},
      {"half alpha is opaque at half brightness", 1, 0, 0, 0, 0x80FF00FF, 0, 0, high, Pal(u, 3, 128 / 255.0f)},
      {"an almost clear texel passes as sampled", 0, 0, 0, 0, 0x0DFF0000, 0, 0, high, {1, 0, 0, 13 / 255.0f}},
      {"fade 1 makes colour and darkness index 0", 1, 2, 1, 0, kRed, 0, 0, high, Pal(u, 0)},
      {"fade 1 in the dark", 0, 2, 1, 0, kRed, 700, 0, high, Pal(u, 0)},
      {"the darkness colour of an unlit place", 0, 2, 0, 0, kRed, 700, 0, high, Pal(u, 2)},
      {"bloom shifts the darkness too", 0, 1, 0, 0.25f, kRed, 700, 0, high, Pal(u, 2)},
      {"a darkness beyond the palette is black", 0, 5, 0, 0, kRed, 700, 0, high, black},
      {"below the water line is dark though lit", 1, 2, 0, 0, kWhite, 0, 0, -12, Pal(u, 2)},
  };
  for (const auto& c : cases) {
    u.sin = c.sin;
    u.darkness = c.darkness;
    u.trans = c.trans;
    u.bloom = c.bloom;
    const Colour got = fog3d_oracle::Fragment(u, c.texel, kWhite, c.x, c.y, c.z);
    EXPECT_TRUE(Same(got, c.want)) << c.what << ": got " << got.r << " " << got.g << " " << got.b << " " << got.a;
  }
  // The pulse raises a light by at most one percent; half-way out it is half.
  u.sin = 1;
  EXPECT_FLOAT_EQ(fog3d_oracle::Light(u, 0, 0, high), 1.01f);
  u.sin = -1;
  EXPECT_FLOAT_EQ(fog3d_oracle::Light(u, 320, 0, high), 0.495f);
}

TEST(fog3d_Oracle, TheWaterLineWavesBetweenMinusElevenAndMinusFive) {
  Uniforms u = SetUpValues();
  float low = 0, high = -100;
  for (int32_t t = 0; t < 700; ++t) {
    u.gameTime = static_cast<float>(t);
    const float under = fog3d_oracle::Under(u, 37, 11);
    low = std::min(low, under);
    high = std::max(high, under);
  }
  EXPECT_NEAR(low, -11, 1e-3);
  EXPECT_NEAR(high, -5, 1e-3);
  // Place moves the phase too: along y four times as fast as along x.
  u.gameTime = 0;
  EXPECT_FLOAT_EQ(fog3d_oracle::Under(u, 0, 100), -8 + std::sin(0.4f) * 3);
  EXPECT_FLOAT_EQ(fog3d_oracle::Under(u, 400, 0), -8 + std::sin(0.4f) * 3);
  u.waterZ = 0;
  EXPECT_EQ(fog3d_oracle::Under(u, 400, 0), -8);
  u.waterZ = -3;
  EXPECT_EQ(fog3d_oracle::Under(u, 400, 0), -8);
}

// --- The card -------------------------------------------------------------------------------------

constexpr int32_t kCell = 32;

// The texels of every cell: 4 x 4 blocks of the keys, half and almost clear texels, a colour of no key.
std::vector<uint32_t> CellTexels() {
  const uint32_t kinds[] = {kBlack, kBlue, kRed, kMagenta, kWhite, 0x80FF00FF, kBlue, 0x0DFF0000, kRed, 0xFF00FF00,
                            kMagenta, 0x80FFFFFF};
  std::vector<uint32_t> t(kCell * kCell);
  for (int32_t y = 0; y < kCell; ++y) {
    for (int32_t x = 0; x < kCell; ++x) t[static_cast<size_t>(y * kCell + x)] = kinds[(x / 4 + y / 4 * 5) % 12];
  }
  return t;
}

struct Cell {
  const char* what;
  float zPerY, zAt0;      // the world matrix: z = zPerY * y + zAt0
  uint32_t drawColour;    // game colour, red low
  double drawAlpha;
  double bkgPal, trans, bloom;
  // Uniforms over the set-up's; a negative radius keeps the set-up's light 0 at the cell's centre.
  float lite0[4];
  float lite5[4];
  float sin;              // NaN: the set-up's pulse
  float waterZ;           // NaN: the set-up's
};

void SetUniform(const char* name, std::initializer_list<double> values) {
  std::vector<RValue> args;
  args.push_back(vm::Num(vm::Call("shader_get_uniform", {vm::Num(shd::shd_overlord_fog), vm::Str(name)}).Real()));
  for (double v : values) args.push_back(vm::Num(v));
  vm::Call("shader_set_uniform_f", std::move(args));
}

void SetWorld(float zPerY, float zAt0) {
  Value m = bi::array_create({16});
  for (int32_t i = 0; i < 16; ++i) bi::array_set(m, i, i % 5 == 0 ? 1 : 0);
  bi::array_set(m, 6, zPerY);
  bi::array_set(m, 14, zAt0);
  std::vector<RValue> args(2);
  args[0] = vm::Num(2);
  Value_Copy(&args[1], m.Raw());
  vm::Call("matrix_set", std::move(args));
}

TEST(fog3d_Shader, TheGpuDrawsTheCardAsTheOracleSays) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Step();
  for (int32_t i = 0; i < 4; ++i) g.pal[i] = kPal[i];
  const float nan = std::nanf("");
  // Cells in rows of four, left to right.
  const Cell cells[16] = {
      {"the set-up's light above the water", 0, 40, 0xFFFFFF, 1, 0, 0, 0, {16, 16, 40, 20}, {0, 0, 0, 0}, nan, nan},
      {"the set-up's light in the water band", 0, 0, 0xFFFFFF, 1, 0, 0, 0, {-1, -1, -1, -1}, {0, 0, 0, 0}, nan, nan},
      {"the waving water line", 1, -16, 0xFFFFFF, 1, 1, 0, 0, {16, 16, 0, 100000}, {0, 0, 0, 0}, 1, nan},
      {"the still water line", 1, -16, 0xFFFFFF, 1, 1, 0, 0, {16, 16, 0, 100000}, {0, 0, 0, 0}, 1, 0},
      {"a darkness of index 2", 0, 40, 0xFFFFFF, 1, 2, 0, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"bloom a quarter", 0, 40, 0xFFFFFF, 1, 0, 0, 0.25, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"fade 1 over a darkness of 2", 0, 40, 0xFFFFFF, 1, 2, 1, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"fade a half", 0, 40, 0xFFFFFF, 1, 1, 0.5, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"a darkness beyond the palette", 0, 40, 0xFFFFFF, 1, 5, 0, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"two lights summing past 1", 0, 40, 0xFFFFFF, 1, 0, 0, 0, {8, 16, 40, 20}, {24, 16, 40, 20}, -1, nan},
      {"a light exactly its radius from a pixel", 0, 40, 0xFFFFFF, 1, 1, 0, 0, {8.5f - 640, 8.5f, 40, 640},
       {0, 0, 0, 0}, 0, nan},
      {"the centre with the pulse at 1", 0, 40, 0xFFFFFF, 1, 1, 0, 0, {16.5f, 16.5f, 40, 12}, {0, 0, 0, 0}, 1, nan},
      {"drawn in red", 0, 40, 0x0000FF, 1, 0, 0, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"drawn in white at alpha 0.3", 0, 40, 0xFFFFFF, 0.3, 3, 0, 0, {16, 16, 40, 24}, {0, 0, 0, 0}, 0, nan},
      {"a tilted floor under a low light", 0.5f, -52, 0xFFFFFF, 1, 0, 0, 0, {16, 16, 10, 30}, {0, 0, 0, 0}, 0, nan},
      {"fully lit above the water", 0, 40, 0xFFFFFF, 1, 2, 0, 0, {16, 16, 40, 100000}, {0, 0, 0, 0}, 1, nan},
  };

  const std::vector<uint32_t> texels = CellTexels();
  const int32_t source = vm::Call("surface_create", {vm::Num(kCell), vm::Num(kCell)}).Id();
  Graphics_Texture_WritePixels(texels.data(), Texture_GetDeviceTexture(Surface_GetTexture(source)), 0, 0, kCell, kCell);
  const int32_t card = vm::Call("surface_create", {vm::Num(128), vm::Num(128)}).Id();

  Uniforms used[16];
  vm::Call("surface_set_target", {vm::Num(card)});
  vm::Call("draw_clear_alpha", {vm::Num(0), vm::Num(0)});
  // Written as the shader gives it, not blended over the card.
  vm::Call("draw_enable_alphablend", {vm::Num(0)});
  for (int32_t i = 0; i < 16; ++i) {
    const Cell& c = cells[i];
    const float cx = static_cast<float>(i % 4 * kCell), cy = static_cast<float>(i / 4 * kCell);
    g.bkg_pal = c.bkgPal;
    g.transition = c.trans;
    g.transbloom = c.bloom;
    g.exp_px = cx + 16;
    g.exp_py = cy + 16;
    const double time = sc::get_game_time().Real();
    SetWorld(c.zPerY, c.zAt0);
    h.Call(script::scr_start_overlord_3D, {20});

    // What the set-up gives, and what the cell puts over it.
    Uniforms u = SetUpValues();
    u.darkness = static_cast<float>(std::floor(c.bkgPal));
    u.trans = static_cast<float>(c.trans);
    u.bloom = static_cast<float>(c.bloom);
    u.lite[0][0] = cx + 16;
    u.lite[0][1] = cy + 16;
    u.lite[0][3] = 20;
    u.sin = static_cast<float>(std::sin(time * 0.02));
    u.gameTime = static_cast<float>(time);
    if (c.lite0[3] >= 0) {
      const float l[4] = {cx + c.lite0[0], cy + c.lite0[1], c.lite0[2], c.lite0[3]};
      for (int32_t k = 0; k < 4; ++k) u.lite[0][k] = l[k];
      SetUniform("v_vLite0", {l[0], l[1], l[2], l[3]});
    }
    if (c.lite5[3] > 0) {
      const float l[4] = {cx + c.lite5[0], cy + c.lite5[1], c.lite5[2], c.lite5[3]};
      for (int32_t k = 0; k < 4; ++k) u.lite[5][k] = l[k];
      SetUniform("v_vLite5", {l[0], l[1], l[2], l[3]});
    }
    if (!std::isnan(c.sin)) {
      u.sin = c.sin;
      SetUniform("v_vSin", {c.sin});
    }
    if (!std::isnan(c.waterZ)) {
      u.waterZ = c.waterZ;
      SetUniform("v_vWaterZ", {c.waterZ});
    }
    used[i] = u;
    vm::Call("draw_surface_ext", {vm::Num(source), vm::Num(cx), vm::Num(cy), vm::Num(1), vm::Num(1), vm::Num(0),
                                  vm::Num(c.drawColour), vm::Num(c.drawAlpha)});
    vm::Call("shader_reset");
  }
  vm::Call("d3d_transform_set_identity");
  vm::Call("draw_enable_alphablend", {vm::Num(1)});
  vm::Call("surface_reset_target");

  uint32_t* read = Graphics_Texture_ReadPixels(Texture_GetDeviceTexture(Surface_GetTexture(card)), 0, 0, 128, 128);
  ASSERT_NE(read, nullptr);
  GoldenImage image;
  image.width = image.height = 128;
  image.pixels.assign(read, read + 128 * 128);
  Memory_Free(read);

  int32_t wrong = 0;
  for (int32_t y = 0; y < 128; ++y) {
    for (int32_t x = 0; x < 128; ++x) {
      const int32_t i = y / kCell * 4 + x / kCell;
      const Cell& c = cells[i];
      const uint32_t colour = c.drawColour;
      const uint32_t drawWord = static_cast<uint32_t>(c.drawAlpha * 255) << 24 | (colour & 0xFF) << 16 |
                                (colour & 0xFF00) | (colour >> 16 & 0xFF);
      const uint32_t texel = texels[static_cast<size_t>(y % kCell * kCell + x % kCell)];
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float pz = py * c.zPerY + c.zAt0;
      const uint32_t want = fog3d_oracle::Stored(fog3d_oracle::Fragment(used[i], texel, drawWord, px, py, pz));
      const uint32_t got = image.pixels[static_cast<size_t>(y * 128 + x)];
      // Where nothing blends the shader and the oracle agree to the bit: a texel passed as sampled, a
      // fully lit cell, a fade to index 0, the pixel exactly the radius from its light and the one on
      // its centre.
      const int32_t cellX = x % kCell, cellY = y % kCell;
      const bool exact = (texel >> 24) < 26 || i == 15 || i == 6 || (i == 10 && cellX == 8 && cellY == 8) ||
                         (i == 11 && cellX == 16 && cellY == 16);
      if (exact) {
        EXPECT_EQ(got, want) << c.what << ": pixel (" << x << ", " << y << ")";
        if ((texel >> 24) < 26) {
          EXPECT_EQ(got, texel);
        }
      }
      if (got == want) continue;
      // A blend may land a rounding step away; anything more is a fault.
      bool close = true;
      for (int32_t shift = 0; shift < 32; shift += 8) {
        close = close && std::abs(static_cast<int32_t>(got >> shift & 0xFF) - static_cast<int32_t>(want >> shift & 0xFF)) <= 1;
      }
      if (close) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << c.what << ": pixel (" << x << ", " << y << ") texel " << std::hex << texel << ": got " << got
                      << ", the oracle says " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // The named pixels show what they must, not only what the oracle says.
  auto shown = [](uint32_t palColour) {
    return 0xFF000000u | (palColour & 0xFF) << 16 | (palColour & 0xFF00) | (palColour >> 16 & 0xFF);
  };
  EXPECT_EQ(image.pixels[(64 + 8) * 128 + 64 + 8], shown(kPal[1])) << "unlit at the radius: the darkness";
  EXPECT_EQ(image.pixels[(64 + 16) * 128 + 96 + 16], shown(kPal[0])) << "the light's centre: the black texel's own";
  EXPECT_NE(image.pixels[(64 + 16) * 128 + 96 + 17], shown(kPal[0])) << "a pixel beside it already takes some darkness";
  EXPECT_EQ(Golden_Compare("fog3d_card", image), "");
  vm::Call("surface_free", {vm::Num(source)});
  vm::Call("surface_free", {vm::Num(card)});
}

}  // namespace
