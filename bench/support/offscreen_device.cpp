#include "offscreen_device.h"

#include <cstdlib>

#include "gfx/device.h"
#include "gfx/frame.h"
#include "platform/window_sdl.h"

bool BenchGL_Open(int32_t width, int32_t height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!PlatformWindow_InitVideo()) return false;
  PlatformWindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.opengl = true;
  if (!PlatformWindow_Create(desc)) return false;
  return GR_D3D_Init(PlatformWindow_Handle(), width, height, 0) && g_Device != nullptr;
}
