#include "platform/error_dialog.h"

#include "platform/sdl_dialog.h"

namespace {

constexpr int kButtonIgnore = 0;
constexpr int kButtonAbort = 1;
constexpr int kButtonCopy = 2;

}  // namespace

int32_t Platform_ShowErrorDialog(const char* text, bool mayIgnore) {
  if (!PlatformDialog_EnsureVideo()) return kButtonAbort;
  const char* message = text != nullptr ? text : "";

  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonAbort, "Abort"};
  if (mayIgnore) buttons[count++] = {0, kButtonIgnore, "Ignore"};
  buttons[count++] = {0, kButtonCopy, "Copy"};

  for (;;) {
    int pressed = -1;
    if (!PlatformDialog_Show(SDL_MESSAGEBOX_ERROR, "Code Error", message, buttons, count, &pressed)) {
      return kButtonAbort;
    }
    if (pressed == kButtonCopy) {
      SDL_SetClipboardText(message);
      continue;
    }
    // Closing the box without a button counts as Abort, the answer that cannot lose the error.
    return pressed == kButtonIgnore ? kButtonIgnore : kButtonAbort;
  }
}
