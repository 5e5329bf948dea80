/*
 * Reads the first display's modes, pixel density and the pointer position through SDL, and picks
 * the mode the window takes in full screen. Each public function answers false while SDL's video
 * subsystem is not running. SDL modes are converted on the way out and requests are compared in
 * that same converted form, so a mode taken from the list can be handed back to select it.
 */
#include "platform/display_sdl.h"

#include <SDL2/SDL.h>

#include "platform/window_sdl.h"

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
  // Only an error stops here; a count of 0 goes on, so the desktop mode can still fill the list.
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) modes->push_back(ModeOf(m));
  }
  // Some drivers (the off-screen one) list an empty mode only: the desktop's own is always offered.
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    const PlatformDisplayMode d = ModeOf(desktop);
    // All four values must agree, so a desktop mode that differs from the listed ones only in
    // refresh rate is still added.
    bool listed = false;
    for (const PlatformDisplayMode& m : *modes) {
      listed = listed || (m.width == d.width && m.height == d.height && m.bitsPerPixel == d.bitsPerPixel &&
                          m.refreshRate == d.refreshRate);
    }
    if (!listed) modes->push_back(d);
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

bool PlatformDisplay_SetFullscreenMode(const PlatformDisplayMode& mode) {
  auto* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
  if (!VideoUp() || window == nullptr) return false;
  // Compares after conversion, so a request for 32 bits matches a mode SDL reports as 24.
  auto same = [&mode](const SDL_DisplayMode& m) {
    const PlatformDisplayMode listed = ModeOf(m);
    return m.w > 0 && m.h > 0 && listed.width == mode.width && listed.height == mode.height &&
           listed.bitsPerPixel == mode.bitsPerPixel && listed.refreshRate == mode.refreshRate;
  };
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    // SDL gets its own record back, which keeps the exact pixel format that the conversion drops.
    // The first match decides, even when setting it fails.
    if (SDL_GetDisplayMode(0, i, &m) == 0 && same(m)) return SDL_SetWindowDisplayMode(window, &m) == 0;
  }
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && same(desktop)) {
    return SDL_SetWindowDisplayMode(window, &desktop) == 0;
  }
  return false;
}
