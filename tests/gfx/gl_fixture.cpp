#include "gl_fixture.h"

#include <cstdlib>
#include <vector>

#include "gfx/device.h"
#include "gfx/frame.h"
#include "platform/window_sdl.h"

testing::AssertionResult GLTest_OpenWindow(int32_t width, int32_t height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!PlatformWindow_InitVideo()) return testing::AssertionFailure() << "no video driver";
  PlatformWindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.opengl = true;
  if (!PlatformWindow_Create(desc)) return testing::AssertionFailure() << "no GL window";
  return testing::AssertionSuccess();
}

testing::AssertionResult GLTest_Open(int32_t width, int32_t height) {
  testing::AssertionResult window = GLTest_OpenWindow(width, height);
  if (!window) return window;
  if (!Graphics_Init(PlatformWindow_Handle(), width, height, 0)) {
    return testing::AssertionFailure() << "Graphics_Init failed";
  }
  if (g_Device == nullptr) return testing::AssertionFailure() << "no device after Graphics_Init";
  return testing::AssertionSuccess();
}

void GLTest_Close() {
  Texture_FreeAll();
  Graphics_Shutdown();
  PlatformWindow_Destroy();
}

testing::AssertionResult GLTest_ReadBack(int32_t width, int32_t height, GoldenImage* out) {
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (!g_Device->ReadBackBuffer(0, 0, width, height, out->pixels.data())) {
    return testing::AssertionFailure() << "the back buffer could not be read";
  }
  return testing::AssertionSuccess();
}

int32_t GLTest_CheckerTexture() {
  std::vector<uint32_t> page(32 * 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x)
      page[y * 32 + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x ^ y) & 1 ? 0xFF : 0x40);
  }
  return Texture_Create(32, 32, reinterpret_cast<uint8_t*>(page.data()), 32 * 32 * 4);
}

TextureRegion GLTest_CheckerRegion(int32_t page) {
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
  r.page = static_cast<int16_t>(page);
  return r;
}
