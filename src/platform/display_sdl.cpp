#include "platform/display_sdl.h"

#include <SDL2/SDL.h>

namespace {
PlatformDisplayMode ModeOf(const SDL_DisplayMode& m) {
  PlatformDisplayMode out;
  out.width = m.w;
  out.height = m.h;
  out.bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(m.format));
  // The desktop reports 24 bits for what the device layer calls 32-bit colour.
  if (out.bitsPerPixel == 24) out.bitsPerPixel = 32;
  out.refreshRate = m.refresh_rate;
  return out;
}
bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

bool PlatformDisplay_GetModes(std::vector<PlatformDisplayMode>* modes) {
  modes->clear();
  if (!VideoUp()) return false;
  const int n = SDL_GetNumDisplayModes(0);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0) modes->push_back(ModeOf(m));
  }
  return true;
}

bool PlatformDisplay_GetDesktopMode(PlatformDisplayMode* mode) {
  SDL_DisplayMode m;
  if (!VideoUp() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *mode = ModeOf(m);
  return true;
}

bool PlatformDisplay_GetDpi(float* x, float* y) {
  float diagonal = 0, h = 0, v = 0;
  if (!VideoUp() || SDL_GetDisplayDPI(0, &diagonal, &h, &v) != 0 || !(h > 0) || !(v > 0)) return false;
  *x = h;
  *y = v;
  return true;
}

bool PlatformDisplay_GetMouse(int32_t* x, int32_t* y) {
  if (!VideoUp()) return false;
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
  return true;
}

void PlatformDisplay_WarpMouse(int32_t x, int32_t y) {
  if (VideoUp()) SDL_WarpMouseGlobal(x, y);
}
