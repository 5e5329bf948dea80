/*
 * Answers cursor, Num Lock, window position and display queries through SDL. Calls that need a
 * window go through Window(), which gives null while SDL's video subsystem is down, and the cursor
 * and display queries test VideoRunning() themselves. The Num Lock calls work on SDL's modifier
 * state without either test.
 */
#include "platform/input_sdl.h"

#include <SDL.h>

#include "platform/window_sdl.h"

namespace {

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
SDL_Window* Window() { return VideoRunning() ? static_cast<SDL_Window*>(PlatformWindow_Handle()) : nullptr; }

}  // namespace

bool PlatformInput_GetCursorPos(int32_t* x, int32_t* y) {
  if (!VideoRunning()) return false;
  int gx = 0;
  int gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
  return true;
}

bool PlatformInput_WarpMouse(int32_t x, int32_t y) {
  SDL_Window* w = Window();
  if (w == nullptr) return false;
  SDL_WarpMouseInWindow(w, x, y);
  return true;
}

bool PlatformInput_GetNumLock() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void PlatformInput_SetNumLock(bool on) {
  const SDL_Keymod mod = SDL_GetModState();
  // The other modifier bits are written back as they were read.
  SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

bool PlatformWindow_GetPosition(int32_t* x, int32_t* y) {
  SDL_Window* w = Window();
  if (w == nullptr) return false;
  int wx = 0;
  int wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  *x = wx;
  *y = wy;
  return true;
}

void PlatformWindow_SetPosition(int32_t x, int32_t y) {
  if (SDL_Window* w = Window()) SDL_SetWindowPosition(w, x, y);
}

int32_t PlatformDisplay_GetRects(PlatformRect* out, int32_t capacity) {
  if (!VideoRunning() || out == nullptr) return 0;
  const int n = SDL_GetNumVideoDisplays();
  int32_t written = 0;
  for (int i = 0; i < n && written < capacity; ++i) {
    SDL_Rect r;
    // A display that gives no bounds is skipped without a gap, so positions in out may differ from
    // SDL's display indices.
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    out[written++] = PlatformRect{r.x, r.y, r.x + r.w, r.y + r.h};
  }
  return written;
}
