#include "platform/sdl_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window_sdl.h"

bool PlatformDialog_EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // Without a display the video drivers only complain on stderr before failing.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return PlatformWindow_InitVideo();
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
  // A box on a driver that shows no window is seen by nobody, and the desktop's own box would try a
  // display without a server (in a child process that then crashes).
  if (!PlatformWindow_DriverShowsWindows()) return false;
  return SDL_ShowMessageBox(&box, pressed) == 0;
}

void PlatformDialog_ToStderr(const char* message) {
  if (message == nullptr) message = "";
  // Dialog texts break lines with CR LF; a terminal wants LF alone.
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p != '\r') std::fputc(*p, stderr);
  }
  const size_t length = std::strlen(message);
  if (length == 0 || message[length - 1] != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}
