/*
 * Keeps the adapter list and the device settings, answers queries about the desktop and the mouse
 * through the platform layer, and finds or sets display modes. Display_EnumerateAdapters fills
 * g_Adapters, which Display_FindMode searches, so enumeration has to run first; ListedMode asks
 * the platform afresh and does not depend on it. The device setters only store into g_Display,
 * where the values wait for the code that configures the device.
 */
#include "gfx/display.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/services.h"
#include "platform/display_sdl.h"
#include "platform/window_sdl.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"

std::vector<DisplayAdapter> g_Adapters;
DisplaySettings g_Display;

void Graphics_SetFullscreen(bool on) { g_Display.fullscreen = on; }
void Graphics_SetManualVSync(bool on) { g_Display.manualVSync = on; }
void Graphics_SetSoftwareVertices(bool on) { g_Display.software = on; }


void Display_EnumerateAdapters() {
  g_Adapters.clear();
  std::vector<PlatformDisplayMode> modes;
  // The old list is already cleared, so a failed query leaves no adapter and Display_FindMode then
  // answers null.
  if (!PlatformDisplay_GetModes(&modes)) return;
  DisplayAdapter a;
  PlatformDisplayMode desktop;
  if (PlatformDisplay_GetDesktopMode(&desktop)) {
    a.desktopWidth = desktop.width;
    a.desktopHeight = desktop.height;
    a.desktopBits = desktop.bitsPerPixel;
    a.desktopRefresh = desktop.refreshRate;
  }
  for (size_t i = 0; i < modes.size(); ++i) {
    const PlatformDisplayMode& m = modes[i];
    if (m.bitsPerPixel != 16 && m.bitsPerPixel != 32) continue;
    // modeNumber is the index in the platform's unfiltered list, so it can run ahead of the
    // position in a.modes once another depth has been skipped.
    a.modes.push_back(AdapterMode{static_cast<uint16_t>(m.width), static_cast<uint16_t>(m.height),
                                  static_cast<uint8_t>(m.bitsPerPixel), static_cast<uint8_t>(m.refreshRate),
                                  static_cast<uint16_t>(i), 0});
  }
  if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
  g_Adapters.push_back(a);
}

// The pointer returned points into g_Adapters, so it must not be kept across another
// Display_EnumerateAdapters.
const AdapterMode* Display_FindMode(int32_t width, int32_t height) {
  if (g_Adapters.empty()) return nullptr;
  const std::vector<AdapterMode>& modes = g_Adapters[0].modes;
  const AdapterMode* chosen = nullptr;
  // Fitting pass: the mode that exceeds the request least in both directions.
  int64_t bestWidth = 999999999, bestHeight = 999999999;
  for (const AdapterMode& m : modes) {
    if (m.width < width || m.height < height) continue;
    const int64_t excessWidth = int64_t{m.width} - width;
    const int64_t excessHeight = int64_t{m.height} - height;
    // Both excesses have to shrink for a later mode to win, so list order matters. For 1000 x 700,
    // a 1280 x 720 mode (280 and 20 over) listed first is kept against 1024 x 768 (24 and 68
    // over).
    if (excessHeight < bestHeight && excessWidth < bestWidth) {
      chosen = &m;
      bestWidth = excessWidth;
      bestHeight = excessHeight;
    }
  }
  if (chosen != nullptr) return chosen;
  // Otherwise the nearest pixel count.
  const double requested = static_cast<double>(width) * static_cast<double>(height);
  double best = 99999999.0;
  for (const AdapterMode& m : modes) {
    // Relative difference in area: for 1920 x 1200, a 1920 x 1080 mode scores |1 - 0.9| = 0.1 and
    // beats 1600 x 900 at 0.375.
    const double d = std::fabs(1.0 - static_cast<double>(m.width) * static_cast<double>(m.height) / requested);
    if (d < best) {
      chosen = &m;
      best = d;
    } else if (d == best && chosen != nullptr && m.bitsPerPixel == 32) {
      // Among equal areas a 32-bit mode replaces a 16-bit one, and between 32-bit modes the rate
      // nearer 60 wins: 60 Hz (0 off) replaces 75 Hz (15 off).
      if (chosen->bitsPerPixel != 32 ||
          std::abs(int32_t{m.refreshRate} - 60) < std::abs(int32_t{chosen->refreshRate} - 60)) {
        chosen = &m;
      }
    }
  }
  return chosen;
}

int32_t Display_GetWidth() {
  int32_t w = 0, h = 0;
  // A failed size query gives INT32_MAX, unlike the -1 of the frequency and depth queries.
  return PlatformWindow_GetDesktopSize(&w, &h) ? w : INT32_MAX;
}

int32_t Display_GetHeight() {
  int32_t w = 0, h = 0;
  return PlatformWindow_GetDesktopSize(&w, &h) ? h : INT32_MAX;
}

int32_t Display_GetFrequency() {
  PlatformDisplayMode m;
  return PlatformDisplay_GetDesktopMode(&m) ? m.refreshRate : -1;
}

int32_t Display_GetColourDepth() {
  PlatformDisplayMode m;
  return PlatformDisplay_GetDesktopMode(&m) ? m.bitsPerPixel : -1;
}

namespace {

// The display's mode with the parts asked for (a part of 0 or less keeps the desktop's); false when
// the display lists none.
bool ListedMode(int32_t width, int32_t height, int32_t frequency, int32_t bits, PlatformDisplayMode* out) {
  // Starts as the desktop's mode, and each positive argument overwrites its part. On a 1920 x
  // 1080, 60 Hz, 32-bit desktop, a request of 1280, 720, 0, 0 looks for exactly 1280 x 720 at 60
  // Hz and 32 bits.
  PlatformDisplayMode want;
  std::vector<PlatformDisplayMode> modes;
  if (!PlatformDisplay_GetDesktopMode(&want) || !PlatformDisplay_GetModes(&modes)) return false;
  if (width > 0) want.width = width;
  if (height > 0) want.height = height;
  if (frequency > 0) want.refreshRate = frequency;
  if (bits > 0) want.bitsPerPixel = bits;
  for (const PlatformDisplayMode& m : modes) {
    if (m.width == want.width && m.height == want.height && m.refreshRate == want.refreshRate &&
        m.bitsPerPixel == want.bitsPerPixel) {
      *out = m;
      return true;
    }
  }
  return false;
}

}  // namespace

// The desktop keeps its own mode: the one set here is what the window takes when it is full screen.
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
  PlatformDisplayMode m;
  return ListedMode(width, height, frequency, bitsPerPixel, &m) && PlatformDisplay_SetFullscreenMode(m);
}

bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel) {
  PlatformDisplayMode m;
  return ListedMode(width, height, frequency, bitsPerPixel, &m);
}

int32_t Display_GetMouseX() {
  int32_t x = 0, y = 0;
  PlatformDisplay_GetMouse(&x, &y);
  return x;
}

int32_t Display_GetMouseY() {
  int32_t x = 0, y = 0;
  PlatformDisplay_GetMouse(&x, &y);
  return y;
}

void Display_SetMouse(int32_t x, int32_t y) {
  // A move asked for while the window is inactive is dropped, not kept for later.
  if (g_Services.windowActive()) PlatformDisplay_WarpMouse(x, y);
}

void Display_SetAntialias(int32_t level) {
  // Any other level, such as 1 or 3, turns antialiasing off; swapDiscard changes along with the
  // level here, so it is true just when the level is not 0.
  if (level == 2 || level == 4 || level == 8 || level == 16) {
    g_Display.antialias = level;
    g_Display.swapDiscard = true;
  } else {
    g_Display.antialias = 0;
    g_Display.swapDiscard = false;
  }
}

void Display_SetVSync(bool on) { g_Display.vsync = on; }

void Display_MessageBox(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  ShowMessageBoxUtf8(text);
}
