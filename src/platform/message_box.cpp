/*
 * Shows a one-button SDL message box, or sends the text to standard error when video cannot start
 * or the box fails.
 */
#include "platform/message_box.h"

#include "platform/sdl_dialog.h"

namespace {

constexpr int kButtonOk = 1;

}  // namespace

int32_t Platform_ShowMessageBox(const char* text, const char* caption) {
  SDL_MessageBoxButtonData button{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                  kButtonOk, "OK"};
  int pressed = -1;
  if (!PlatformDialog_EnsureVideo() ||
      !PlatformDialog_Show(SDL_MESSAGEBOX_INFORMATION, caption != nullptr ? caption : "", text != nullptr ? text : "",
                           &button, 1, &pressed)) {
    PlatformDialog_ToStderr(text);
    return 0;
  }
  // With a single button, however the box is closed counts as OK.
  return kButtonOk;
}
