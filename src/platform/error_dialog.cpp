#include "platform/error_dialog.h"

#include <SDL.h>

#include <cstdlib>

namespace {

constexpr int kButtonIgnore = 0;
constexpr int kButtonAbort = 1;
constexpr int kButtonCopy = 2;

// The message box needs the video subsystem; a game that fails before its window exists still gets
// its error shown.
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // Without a display the video drivers only complain on stderr before failing.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

int32_t Platform_ShowErrorDialog(const char* text, bool mayIgnore) {
  if (!EnsureVideo()) return kButtonAbort;
  const char* message = text != nullptr ? text : "";

  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonAbort, "Abort"};
  if (mayIgnore) buttons[count++] = {0, kButtonIgnore, "Ignore"};
  buttons[count++] = {0, kButtonCopy, "Copy"};

  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_ERROR;
  box.window = nullptr;
  box.title = "Code Error";
  box.message = message;
  box.numbuttons = count;
  box.buttons = buttons;

  for (;;) {
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return kButtonAbort;
    if (pressed == kButtonCopy) {
      SDL_SetClipboardText(message);
      continue;
    }
    // Closing the box without a button counts as Abort, the answer that cannot lose the error.
    return pressed == kButtonIgnore ? kButtonIgnore : kButtonAbort;
  }
}
