// The eleven texture and region drawers through the whole back end onto the GL device, compared
// with a PNG golden to the pixel (see png_golden.h for regenerating it). Scales stay whole so that
// no pixel centre falls on a texel edge, where renderers may round either way.
#include <gtest/gtest.h>

#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gfx/device_texture.h"
#include "gl_fixture.h"
#include "image_fixtures.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

TEST(batch_Golden, TheElevenRegionDrawers) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));

  const int32_t id = GLTest_CheckerTexture();
  ASSERT_GE(id, 0);
  TextureRegion r = GLTest_CheckerRegion(id);

  Frame_Begin();
  Frame_Clear(0xFF202020, 1.0f, 0, 7);
  Graphics_SetTextureInterpolation(false);
  EXPECT_TRUE(Texture_Draw(id, 2, 2));
  EXPECT_TRUE(TextureRegion_Draw(&r, 36, 2));
  EXPECT_TRUE(TextureRegion_DrawPos(&r, 62, 2, 84, 4, 82, 22, 64, 18, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(Texture_DrawExt(id, 0, 0, 88, 2, 1, 1, 0, 0x00FFFF, 1.0f));
  EXPECT_TRUE(TextureRegion_DrawExt(&r, 10, 7, 14, 52, 1, 1, 1.5707964f, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(Texture_DrawPart(id, 8, 8, 16, 16, 26, 38, 1, 1, 0, 0xFFFFFF, 0.5f));
  EXPECT_TRUE(TextureRegion_DrawPart(&r, 4, 3, 10, 8, 46, 38, 2, 2, 0, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(Texture_DrawGeneral(id, 0, 0, 16, 16, 70, 58, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(TextureRegion_DrawGeneral(&r, 0, 0, 20, 14, 90, 60, 1, 1, 0, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 1.0f));
  EXPECT_TRUE(Texture_DrawTiled(id, 0, 0, 0, 64, 1, 1, true, false, 0, 64, 40, 32, 0xFFFFFF, 1.0f));
  EXPECT_TRUE(TextureRegion_DrawTiled(&r, 0, 0, 112, 0, 1, 1, false, true, 0xFFFFFF, 1.0f));
  GraphicsFlush();

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("region_drawers", got), "");

  GLTest_Close();
}

// A page made on demand reaches the GL device only when it is drawn, with the pixels of its PNG.
TEST(batch_Golden, AnOnDemandPageDrawsItsPixels) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
  g_TexturesOnDemand = true;
  imagefix::PngSpec spec;
  spec.width = 3;
  spec.height = 1;
  spec.rows = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // red, green, blue
  imagefix::Bytes png = imagefix::MakePng(spec);
  const int32_t id = Texture_AddFromImageData(png.data(), static_cast<int32_t>(png.size()));
  ASSERT_GE(id, 0);
  EXPECT_EQ(Texture_GetDeviceTexture(id)->texture, 0u);

  Frame_Begin();
  Frame_Clear(0xFF000000, 1.0f, 0, 7);
  Graphics_SetTextureInterpolation(false);
  EXPECT_TRUE(Texture_DrawExt(id, 0, 0, 8, 8, 4, 4, 0, 0xFFFFFF, 1.0f));
  GraphicsFlush();
  EXPECT_NE(Texture_GetDeviceTexture(id)->texture, 0u);
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  Frame_End(true);
  g_TexturesOnDemand = false;
  const auto at = [&](int32_t x, int32_t y) { return got.pixels[static_cast<size_t>(y) * got.width + x] & 0xFFFFFFu; };
  // Each texel covers 4 x 4 pixels from (8, 8); the pixels read back as 0x00RRGGBB.
  EXPECT_EQ(at(9, 9), 0xFF0000u);
  EXPECT_EQ(at(13, 11), 0x00FF00u);
  EXPECT_EQ(at(18, 10), 0x0000FFu);
  EXPECT_EQ(at(21, 9), 0x000000u);
  GLTest_Close();
}

}  // namespace
