// The record of the program's one top-level window (its sizes, limits, full-screen and cursor state)
// and the operations on it the builtins and the actions use.
// The window's creation and event pump (input/window.h) fill it; the window mapping and the input read it.
#pragma once
#include <cstdint>
#include <string>

// Cursor values (window_set_cursor): 0 cr_default, -1 cr_none, down to -22 cr_size_all.
constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorNone = -1;

struct MainWindow {
  bool exists = false;          // a desktop window was made (never under -headless)
  int32_t clientWidth = 0;      // requested for the client area at creation
  int32_t clientHeight = 0;
  int32_t windowWidth = 0;      // the whole window, decorations included
  int32_t windowHeight = 0;
  int32_t windowedWidth = 0;    // client size to restore when leaving full screen
  int32_t windowedHeight = 0;
  int32_t drawWidth = 0;        // the header's size (Graphics_GetBackbufferWidth, Graphics_GetBackbufferHeight)
  int32_t drawHeight = 0;
  bool borderless = false;
  bool resizable = false;
  bool fullscreen = false;      // the full-screen flag
  int32_t captureCount = 0;     // mouse buttons held since the capture began
  int32_t seenWidth = 0;        // the client size the last size event (or the creation) gave
  int32_t seenHeight = 0;
  // The pending client size and the window-size countdown the frame counts down: above 1 the
  // pending size is applied each frame, at 1 the device is reset (Graphics_ApplyWindowSize,
  // Graphics_ResetDevice).
  bool sizeChanged = false;
  int32_t pendingWidth = 0;
  int32_t pendingHeight = 0;
  int32_t sizeCountdown = 0;
  // Size limits of the client area; 0 or less: none.
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
  bool active = true;           // the window-active flag
  int32_t cursor = kCursorDefault;  // the cursor value shown now (window_get_cursor)
  int32_t cursorTableIndex = 0;     // its entry of the cursor table
  std::string caption;          // the kept caption (UTF-8)
  // Set by the graphics back end before creation when it draws through a GL context.
  bool openGL = false;
};
extern MainWindow g_MainWindow;
// The graphics back end draws through a GL context: the window is made for one.
void Window_UseOpenGL();
// One frame of the size countdown gone; the countdown ended with the device reset.
void Window_StepSizeCountdown();
void Window_EndSizeCountdown();

// A desktop window exists (never under -headless).
bool Window_Exists();
// Applies the record's size limits to the window.
void Window_ApplySizeLimits();

// Operations on the window and its record (window_set_caption, window_set_fullscreen,
// window_set_cursor and the limits of window_set_min_width ...).
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
// Nothing when unchanged; going to full screen keeps the current client size as the windowed size;
// the countdown becomes 1 so that the next frame resets the device.
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
// Values above 0 or below -22 are only kept; the others pick a cursor of the table, shown when the
// options chunk's show-cursor flag is on.
void Window_SetCursor(int32_t value);
int32_t Window_GetCursor();
