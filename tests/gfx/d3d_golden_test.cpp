// A texture and a texture region drawn through the world matrix (scaled, turned, saved and restored
// on the world stack) onto the GL device, compared with a PNG golden to the pixel. Scales stay whole
// and turns quarter turns, so no pixel centre falls on a texel edge.
#include <gtest/gtest.h>

#include "gfx/batch.h"
#include "gfx/scene3d_state.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/texture_table.h"
#include "gl_fixture.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

TEST(d3d_Golden, RegionsDrawnThroughTheWorldMatrix) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));

  const int32_t id = GLTest_CheckerTexture();
  ASSERT_GE(id, 0);
  TextureRegion r = GLTest_CheckerRegion(id);

  Frame_Begin();
  Frame_Clear(0xFF202020, 1.0f, 0, 7);
  Graphics_SetTextureInterpolation(false);
  Graphics_TransformStackClear();
  Graphics_TransformSetIdentity();
  EXPECT_TRUE(TextureRegion_Draw(&r, 2, 2));  // the reference, untransformed

  // Twice the size, then moved: the move is not scaled.
  Graphics_TransformSetScaling(2, 2, 1);
  Graphics_TransformAddTranslation(40, 2, 0);
  EXPECT_TRUE(TextureRegion_Draw(&r, 0, 0));

  // A quarter turn (+x toward -y), then moved into view.
  Graphics_TransformSetRotationZ(90);
  Graphics_TransformAddTranslation(100, 60, 0);
  EXPECT_TRUE(TextureRegion_Draw(&r, 0, 0));

  // Saved, moved for one draw, and given back: the last draw sits where the identity puts it.
  Graphics_TransformSetIdentity();
  EXPECT_TRUE(Graphics_TransformStackPush());
  Graphics_TransformSetTranslation(2, 60, 0);
  EXPECT_TRUE(Texture_Draw(id, 0, 0));
  EXPECT_TRUE(Graphics_TransformStackPop());
  EXPECT_TRUE(TextureRegion_Draw(&r, 40, 40));
  GraphicsFlush();

  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  Frame_End(true);
  EXPECT_EQ(Golden_Compare("d3d_world_regions", got), "");

  Graphics_TransformSetIdentity();
  GLTest_Close();
}

// Fog set by the 3-D state reaches the device's shader: under the 2-D projection the range is
// scaled into depth, so a quad a quarter of the way in keeps three quarters of its colour.
TEST(d3d_GL, FogBlendsTowardItsColourByDepth) {
  ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
  uint32_t white[16 * 16];
  for (uint32_t& p : white) p = 0xFFFFFFFFu;
  const int32_t id = Texture_Create(16, 16, reinterpret_cast<uint8_t*>(white), sizeof white);
  ASSERT_GE(id, 0);

  Frame_Begin();
  Frame_Clear(0xFF000000, 1.0f, 0, 7);
  Graphics_SetFog(true, 0x0000FF, 0, 32000);  // red fog over the whole depth range
  struct Quad {
    float depth;
    float x;
  };
  const Quad quads[] = {{-8000, 4}, {8000, 40}, {-12000, 76}};
  for (const Quad& q : quads) {
    GraphicsFlush();
    g_TextureDrawState.depth = q.depth;
    EXPECT_TRUE(Texture_Draw(id, q.x, 4));
  }
  GraphicsFlush();
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
  Frame_End(true);
  g_TextureDrawState.depth = 0;
  Graphics_SetFog(false, 0, 0, 0);

  struct Expect {
    int32_t x;
    int32_t green;  // green and blue fade, red stays
  };
  for (const Expect& e : {Expect{10, 191}, Expect{46, 64}, Expect{82, 223}}) {
    const uint32_t p = got.pixels[10 * kWidth + e.x];
    EXPECT_EQ(p >> 16 & 0xFF, 0xFFu) << e.x;
    EXPECT_NEAR(static_cast<int32_t>(p >> 8 & 0xFF), e.green, 2) << e.x;
    EXPECT_NEAR(static_cast<int32_t>(p & 0xFF), e.green, 2) << e.x;
  }
  GLTest_Close();
}

}  // namespace
