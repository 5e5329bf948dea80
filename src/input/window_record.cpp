/*
 * Keeps the single g_MainWindow record and passes parts of it on to the platform window. The
 * setters write the record first, so the caption, full-screen and cursor getters answer from it
 * without asking the platform. A full-screen change touches only the record: it sets the flag and
 * a countdown for the frame to act on.
 */
#include "input/window_record.h"

#include "archive/options.h"
#include "platform/window_sdl.h"

MainWindow g_MainWindow;

void Window_UseOpenGL() { g_MainWindow.openGL = true; }
void Window_StepSizeCountdown() { --g_MainWindow.sizeCountdown; }
void Window_EndSizeCountdown() { g_MainWindow.sizeCountdown = 0; }

namespace {

// The cursor-table entry of a cursor value from 0 down to -22.
int32_t CursorTableIndex(int32_t value) {
  // Three pairs share an entry: 0 with -2, -1 with -5, and -12 with -21. For example -4 gives 3
  // and -15 gives 11.
  switch (value) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -19: return 12;
    case -20: return 13;
    case -22: return 14;
    default: return 11;  // -13 to -18
  }
}

}  // namespace

bool Window_Exists() { return g_MainWindow.exists && PlatformWindow_Exists(); }

void Window_ApplySizeLimits() {
  const MainWindow& w = g_MainWindow;
  PlatformWindow_SetSizeLimits(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

void Window_SetCaption(const char* text) {
  g_MainWindow.caption = text != nullptr ? text : "";
  PlatformWindow_SetTitle(g_MainWindow.caption.c_str());
}

const char* Window_GetCaption() { return g_MainWindow.caption.c_str(); }

void Window_SetFullscreen(bool on) {
  MainWindow& w = g_MainWindow;
  // Without this return, a repeated call while full screen would overwrite the kept windowed size.
  if (on == w.fullscreen) return;
  if (on) {
    int32_t cw = w.clientWidth;
    int32_t ch = w.clientHeight;
    if (PlatformWindow_GetClientSize(&cw, &ch)) {
      w.windowedWidth = cw;
      w.windowedHeight = ch;
    } else {
      w.windowedWidth = w.clientWidth;
      w.windowedHeight = w.clientHeight;
    }
  }
  w.fullscreen = on;
  w.sizeCountdown = 1;
}

bool Window_GetFullscreen() { return g_MainWindow.fullscreen; }

void Window_SetCursor(int32_t value) {
  MainWindow& w = g_MainWindow;
  w.cursor = value;
  // The value is already stored, so Window_GetCursor answers it, while the table index keeps its
  // earlier entry.
  if (value > 0 || value < -22) return;
  w.cursorTableIndex = CursorTableIndex(value);
  if (g_Options.showCursor) PlatformWindow_SetCursor(w.cursorTableIndex);
}

int32_t Window_GetCursor() { return g_MainWindow.cursor; }
