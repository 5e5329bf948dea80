// The desktop display: its modes, the current mode and the mouse position on the screen.
#pragma once
#include <cstdint>
#include <vector>

struct PlatformDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;  // Hz, 0 when unknown
};

// The modes of the first display, in the order the desktop lists them; false without a display.
bool PlatformDisplay_GetModes(std::vector<PlatformDisplayMode>* modes);
bool PlatformDisplay_GetDesktopMode(PlatformDisplayMode* mode);
// Makes one of the listed modes the one the window takes when it goes full screen; false when the
// display lists no such mode or no window exists.
bool PlatformDisplay_SetFullscreenMode(const PlatformDisplayMode& mode);
// Pixels per inch of the first display, horizontally and vertically; false when the display does not
// say.
bool PlatformDisplay_GetDpi(float* x, float* y);
// The mouse on the whole screen; false when unknown.
bool PlatformDisplay_GetMouse(int32_t* x, int32_t* y);
// Moves the pointer on the whole screen. It sits in a file of its own (platform/display_warp.cpp), so a
// test program can link one that writes the moves down.
void PlatformDisplay_WarpMouse(int32_t x, int32_t y);
