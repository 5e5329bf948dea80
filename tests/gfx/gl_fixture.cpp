#include "gl_fixture.h"

#include <cstdlib>

#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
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
  if (!GR_D3D_Init(PlatformWindow_Handle(), width, height, 0)) {
    return testing::AssertionFailure() << "GR_D3D_Init failed";
  }
  if (g_Device == nullptr) return testing::AssertionFailure() << "no device after GR_D3D_Init";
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

std::vector<uint32_t> GLTest_CheckerPage() {
  std::vector<uint32_t> page(32 * 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x)
      page[y * 32 + x] = 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x ^ y) & 1 ? 0xFF : 0x40);
  }
  return page;
}
