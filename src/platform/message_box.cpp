#include "platform/message_box.h"

#include <SDL.h>

#include <cstdlib>

namespace {

constexpr int kButtonOk = 1;

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // Without a display the video drivers only complain on stderr before failing.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

int32_t Platform_ShowMessageBox(const char* text, const char* caption) {
  if (!EnsureVideo()) return 0;
  SDL_MessageBoxButtonData button{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                  kButtonOk, "OK"};
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = nullptr;
  box.title = caption != nullptr ? caption : "";
  box.message = text != nullptr ? text : "";
  box.numbuttons = 1;
  box.buttons = &button;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return 0;
  return kButtonOk;
}
