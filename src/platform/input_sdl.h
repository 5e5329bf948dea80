// The desktop side of keyboard and mouse input and of placing the window: the cursor, Num Lock, the
// window's position and the displays. Nothing here exposes the windowing library's own types; every
// call answers false (or does nothing) while the video layer is not running or no window exists.
#pragma once
#include <cstdint>

// The cursor's position on the desktop.
bool PlatformInput_GetCursorPos(int32_t* x, int32_t* y);
// Moves the cursor to a client point of the window.
bool PlatformInput_WarpMouse(int32_t x, int32_t y);
// Whether the left or the right Shift key is held, as the window's events last said.
bool PlatformInput_ShiftHeld(bool rightSide);
// Num Lock as the program sees it; setting it changes only the program's own keyboard state.
bool PlatformInput_GetNumLock();
void PlatformInput_SetNumLock(bool on);

// Desktop position of the window's client area.
bool PlatformWindow_GetPosition(int32_t* x, int32_t* y);
void PlatformWindow_SetPosition(int32_t x, int32_t y);

// The displays: their desktop rectangles (left, top, right, bottom). Answers how many were written.
struct PlatformRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
int32_t PlatformDisplay_GetRects(PlatformRect* out, int32_t capacity);
