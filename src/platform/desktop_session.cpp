/*
 * Answers desktop queries straight from SDL and the kernel, keeping no state between calls; the
 * clipboard functions first check that SDL's video subsystem is up.
 */
#include "platform/desktop_session.h"

#include <SDL.h>
#include <sys/resource.h>

#include "platform/window_sdl.h"

bool Clipboard_HasText() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE; }

std::string Clipboard_GetText() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::string();
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::string();
  // The text belongs to SDL, so it is copied before SDL_free releases it.
  std::string out = text;
  SDL_free(text);
  return out;
}

void Clipboard_SetText(const char* utf8) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_SetClipboardText(utf8 != nullptr ? utf8 : "");
}

int32_t ProcessPriority_NiceOf(int32_t level) {
  switch (level) {
    case 1: return -5;
    case 2: return -10;
    case 3: return -20;
    case -1: return 5;
    case -2: return 10;
    // Linux nice values end at 19, so the mirror of -20 is one short.
    case -3: return 19;
    default: return 0;
  }
}

int32_t ProcessPriority_Set(int32_t level) {
  const int32_t nice = ProcessPriority_NiceOf(level);
  // Linux keeps the nice value per thread: who 0 is the calling thread.
  (void)setpriority(PRIO_PROCESS, 0, nice);
  return nice;
}

bool Window_HasFocus() {
  SDL_Window* window = static_cast<SDL_Window*>(PlatformWindow_Handle());
  // With no focused window SDL answers null, which a missing main window would equal without the
  // null test.
  return window != nullptr && SDL_GetKeyboardFocus() == window;
}

void* PlatformGL_CurrentContext() { return SDL_GL_GetCurrentContext(); }
