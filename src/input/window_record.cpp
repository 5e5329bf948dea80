#include "input/window_record.h"

#include "platform/window_sdl.h"

MainWindow g_MainWindow;

bool Window_Exists() { return g_MainWindow.exists && PlatformWindow_Exists(); }

void Window_ApplySizeLimits() {
  const MainWindow& w = g_MainWindow;
  PlatformWindow_SetSizeLimits(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}
