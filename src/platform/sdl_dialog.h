// Message-box plumbing shared by the desktop dialogs; for src/platform only.
#pragma once
#include <SDL.h>

#include <cstdint>

// Starts the video subsystem a message box needs, unless no display is set; false when none can be
// shown. A game that fails before its window exists still gets its dialogs this way.
bool PlatformDialog_EnsureVideo();

// Shows a modal box without an owner window. False when it could not be shown; otherwise `pressed`
// holds the button id, or -1 when it was closed without one.
bool PlatformDialog_Show(uint32_t flags, const char* title, const char* message,
                         const SDL_MessageBoxButtonData* buttons, int count, int* pressed);

// Where no box can be shown (no display, no fonts for the box), the text still reaches a person:
// it goes to standard error.
void PlatformDialog_ToStderr(const char* message);
