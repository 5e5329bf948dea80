// The eleven texture and region drawers through the whole back end onto the GL device, compared
// with a PNG golden to the pixel (see png_golden.h for regenerating it). Scales stay whole so that
// no pixel centre falls on a texel edge, where renderers may round either way.
#include <gtest/gtest.h>

#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gpu_state.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

TEST(batch_Golden, TheElevenRegionDrawers) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));

  const int32_t id = GLTest_CheckerTexture();
  ASSERT_GE(id, 0);
  TextureRegion r = GLTest_CheckerRegion(id);

  Start_Frame();
  GR_D3D_Clear(0xFF202020, 1.0f, 0, 7);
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
  End_Frame(true);
  EXPECT_EQ(Golden_Compare("region_drawers", got), "");

  GLTest_Close();
}

}  // namespace
