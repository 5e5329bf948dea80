/*
 * Moves the desktop pointer, or does nothing while SDL video is down.
 */
#include <SDL2/SDL.h>

#include "platform/display_sdl.h"

void PlatformDisplay_WarpMouse(int32_t x, int32_t y) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_WarpMouseGlobal(x, y);
}
