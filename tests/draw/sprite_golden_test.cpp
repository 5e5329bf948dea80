// Sprites through the whole back end onto the GL device, compared with a PNG golden to the pixel
// (see tests/gfx/png_golden.h for regenerating it): archive frames on a page and a run-time sprite,
// plain, scaled, mirrored, rotated, stretched, in parts, with four corner colours and blended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "tools/archive_writer.h"

namespace {

constexpr int32_t kSize = 128;
constexpr uint32_t kClear = 0, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// An 8 x 8 frame with an L in the frame's colour and a black dot at its top right, so turns and
// mirrors show.
void PaintFrame(std::vector<uint32_t>* page, int32_t pageWidth, int32_t left, uint32_t colour) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t c = kClear;
      if (x < 2 || y >= 6) c = colour;
      if (x >= 5 && x < 7 && y >= 1 && y < 3) c = kBlack;
      (*page)[static_cast<size_t>(y * pageWidth + left + x)] = c;
    }
  }
}

lumarc::TextureRegionSpec Region(uint16_t sx, int16_t page) {
  lumarc::TextureRegionSpec r;
  const uint16_t f[10] = {sx, 0, 8, 8, 0, 0, 8, 8, 8, 8};
  for (int32_t i = 0; i < 10; ++i) r.fields[i] = f[i];
  r.page = page;
  return r;
}

TEST(sprite_Golden, ScaledMirroredRotatedAndBlendedSprites) {
  ASSERT_TRUE(GLTest_Open(kSize, kSize));
  g_DrawState = DrawState{};
  g_TextureDrawState = TextureDrawState{};

  // A page of four frames: red, blue, white, red again.
  std::vector<uint32_t> pixels(32 * 8, kClear);
  const uint32_t colours[4] = {kRed, kBlue, kWhite, kRed};
  for (int32_t i = 0; i < 4; ++i) PaintFrame(&pixels, 32, i * 8, colours[i]);
  const int32_t page = Texture_Create(32, 8, reinterpret_cast<uint8_t*>(pixels.data()), 32 * 8 * 4);
  ASSERT_GE(page, 0);
  lumarc::ArchiveWriter w;
  w.TexturePages({Region(0, static_cast<int16_t>(page)), Region(8, static_cast<int16_t>(page)),
                  Region(16, static_cast<int16_t>(page)), Region(24, static_cast<int16_t>(page))});
  lumarc::SpriteSpec spec;
  spec.name = "spr_l";
  spec.width = spec.height = 8;
  spec.xOrigin = spec.yOrigin = 4;
  spec.frames = {0, 1, 2, 3};
  w.Sprites({spec});
  lumarc::BuiltArchive built;
  std::string error;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  const uint32_t at = built.DataOffset("SPRT");
  uint32_t size = 0;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT") size = c.size;
  }
  ASSERT_TRUE(Sprite_LoadChunk(built.bytes.data() + at, size, built.bytes.data(), built.bytes.size()));
  CSprite* s = Sprite_Get(0);
  ASSERT_NE(s, nullptr);

  // A run-time sprite of two frames from a strip, origin at its top left.
  std::vector<uint32_t> strip(16 * 8, kClear);
  PaintFrame(&strip, 16, 0, kWhite);
  PaintFrame(&strip, 16, 8, kBlue);
  CSprite runtime;
  ASSERT_TRUE(runtime.LoadFromPixels(strip.data(), 16, 8, 2, false, false, false, 0, 0, true));

  Frame_Begin();
  Draw_Clear(0xFFFF00FFu);
  g_Transform.noCulling = true;
  // Row 1: every frame plain, then frame -1 and frame 5.
  for (int32_t f = 0; f < 4; ++f) s->DrawSimple(f, 8.0f + f * 12, 8);
  s->DrawSimple(-1, 60, 8);
  s->DrawSimple(5, 72, 8);
  runtime.DrawSimple(0, 84, 4);
  runtime.DrawSimple(-1, 96, 4);
  // Row 2: scaled, mirrored each way, and rotated.
  s->Draw(0, 12, 30, 2, 2, 0, 0xFFFFFF, 1);
  s->Draw(0, 34, 30, -1, 1, 0, 0xFFFFFF, 1);
  s->Draw(0, 48, 30, 1, -1, 0, 0xFFFFFF, 1);
  s->Draw(0, 62, 30, 1, 1, 90, 0xFFFFFF, 1);
  s->Draw(0, 76, 30, 1, 1, 180, 0xFFFFFF, 1);
  s->Draw(0, 94, 30, 2, 2, 45, 0xFFFFFF, 1);
  runtime.Draw(1, 108, 24, 1.5f, 1.5f, 270, 0xFFFFFF, 1);
  // Row 3: blended to blue and to half alpha over a black bar, stretched.
  Draw_SetColour(0x000000);
  Draw_Rectangle(4, 44, 124, 52, false);
  s->Draw(2, 12, 48, 1, 1, 0, 0xFF0000, 1);  // white frame times blue
  s->Draw(0, 26, 48, 1, 1, 0, 0xFFFFFF, 0.5f);
  s->Draw(2, 40, 48, 1, 1, 0, 0x00FF00, 0.5f);
  s->DrawStretched(1, 52, 42, 24, 12, 0xFFFFFF, 1);
  runtime.DrawStretched(0, 80, 42, 16, 16, 0x0000FF, 1);
  // Row 4: parts, the general form with four colours, and the four-corner form.
  s->DrawPart(0, 0, 4, 8, 4, 8, 70, 1, 1, 0xFFFFFF, 1);
  s->DrawPart(1, 2, 2, 4, 4, 20, 66, 3, 3, 0xFFFFFF, 1);
  runtime.DrawPart(1, 0, 0, 4, 8, 40, 66, 2, 1, 0xFFFFFF, 1);
  s->DrawGeneral(2, 0, 0, 8, 8, 56, 66, 2, 2, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
  s->DrawGeneral(2, 0, 0, 8, 8, 90, 66, 2, 2, 30, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 1);
  s->DrawPos(1, 8, 96, 40, 90, 36, 120, 4, 110, 1);
  // Row 5: tiled run-time frames across a strip.
  runtime.DrawTiled(0, 50, 100, 1, 1, true, false, 48, 96, 76, 16, 0xFFFFFF, 1);
  GraphicsFlush();
  g_Transform.noCulling = false;

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kSize, kSize, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("sprites", got), "");

  runtime.Clear();
  Sprite_ClearAll();
  GLTest_Close();
}

}  // namespace
