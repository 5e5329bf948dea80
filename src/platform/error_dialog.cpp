#include "platform/error_dialog.h"

#include "platform/sdl_dialog.h"

namespace {

constexpr int kButtonIgnore = 0;
constexpr int kButtonAbort = 1;
constexpr int kButtonCopy = 2;

// No box could be shown: the player chose nothing. The text goes to standard error, and an error
// that may be ignored is, as under -headless, instead of ending the game as if Abort was pressed.
int32_t NotShown(const char* message, bool mayIgnore) {
  PlatformDialog_ToStderr(message);
  return mayIgnore ? kButtonIgnore : kButtonAbort;
}

}  // namespace

int32_t Platform_ShowErrorDialog(const char* text, bool mayIgnore) {
  const char* message = text != nullptr ? text : "";
  if (!PlatformDialog_EnsureVideo()) return NotShown(message, mayIgnore);

  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonAbort, "Abort"};
  if (mayIgnore) buttons[count++] = {0, kButtonIgnore, "Ignore"};
  buttons[count++] = {0, kButtonCopy, "Copy"};

  for (;;) {
    int pressed = -1;
    if (!PlatformDialog_Show(SDL_MESSAGEBOX_ERROR, "Code Error", message, buttons, count, &pressed)) {
      return NotShown(message, mayIgnore);
    }
    if (pressed == kButtonCopy) {
      SDL_SetClipboardText(message);
      continue;
    }
    // Closing the box without a button counts as Abort, the answer that cannot lose the error.
    return pressed == kButtonIgnore ? kButtonIgnore : kButtonAbort;
  }
}
