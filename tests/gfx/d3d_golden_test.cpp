// A texture and a texture region drawn through the world matrix (scaled, turned, saved and restored
// on the world stack) onto the GL device, compared with a PNG golden to the pixel. Scales stay whole
// and turns quarter turns, so no pixel centre falls on a texel edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gfx/batch.h"
#include "gfx/d3d_state.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gpu_state.h"
#include "gfx/texture_table.h"
#include "platform/window_sdl.h"
#include "png_golden.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

TEST(d3d_Golden, RegionsDrawnThroughTheWorldMatrix) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(PlatformWindow_InitVideo());
  PlatformWindowDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.opengl = true;
  ASSERT_TRUE(PlatformWindow_Create(desc));
  ASSERT_TRUE(GR_D3D_Init(PlatformWindow_Handle(), kWidth, kHeight, 0));
  ASSERT_NE(g_Device, nullptr);

  // A 32 x 32 page: red across, green down, blue checkered.
  std::vector<uint32_t> page(32 * 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) page[y * 32 + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x ^ y) & 1 ? 0xFF : 0x40);
  }
  const int32_t id = Texture_Create(32, 32, reinterpret_cast<uint8_t*>(page.data()), 32 * 32 * 4);
  ASSERT_GE(id, 0);
  TextureRegion r{};
  r.sourceX = 4;
  r.sourceY = 4;
  r.sourceWidth = 16;
  r.sourceHeight = 12;
  r.targetX = 2;
  r.targetY = 1;
  r.targetWidth = 16;
  r.targetHeight = 12;
  r.frameWidth = 20;
  r.frameHeight = 14;
  r.page = static_cast<int16_t>(id);

  Start_Frame();
  GR_D3D_Clear(0xFF202020, 1.0f, 0, 7);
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
  got.width = kWidth;
  got.height = kHeight;
  got.pixels.resize(kWidth * kHeight);
  ASSERT_TRUE(g_Device->ReadBackBuffer(0, 0, kWidth, kHeight, got.pixels.data()));
  End_Frame(true);
  EXPECT_EQ(Golden_Compare("d3d_world_regions", got), "");

  Graphics_TransformSetIdentity();
  Texture_FreeAll();
  Graphics_Shutdown();
  PlatformWindow_Destroy();
}

}  // namespace
