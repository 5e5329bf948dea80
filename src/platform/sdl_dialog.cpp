#include "platform/sdl_dialog.h"

#include <cstdlib>

bool PlatformDialog_EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // Without a display the video drivers only complain on stderr before failing.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool PlatformDialog_Show(uint32_t flags, const char* title, const char* message,
                         const SDL_MessageBoxButtonData* buttons, int count, int* pressed) {
  SDL_MessageBoxData box{};
  box.flags = flags;
  box.window = nullptr;
  box.title = title;
  box.message = message;
  box.numbuttons = count;
  box.buttons = buttons;
  *pressed = -1;
  return SDL_ShowMessageBox(&box, pressed) == 0;
}
