// The debug overlay: a timing bar of coloured markers that the runner opens and closes around the
// phases of a frame, an FPS line and, once unlocked by a click sequence, a panel with a small menu.
// Its drawing also yields the per-frame figures: fps_real, the FPS statistics printed at shutdown
// and the frame counter. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/overlay_page.h"

// What the overlay reads of the frame: a left-button release of mouse device 0 in window pixels,
// the window's size and the debugger's pause.
struct DebugOverlayFrame {
  bool released = false;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  bool debuggerPaused = false;
};

struct DebugMarker {
  uint64_t start;
  uint64_t end;
  uint32_t colour;  // red in the low byte
  const char* name;
};

constexpr int32_t kDebugMarkerCapacity = 1024;

// Bits of the switch word.
constexpr int32_t kOverlayPanel = 1;
constexpr int32_t kOverlayFpsLine = 2;
constexpr int32_t kOverlayMenu = 8;
constexpr int32_t kOverlayAudioPage = 16;
constexpr int32_t kOverlaySyncPage = 32;

struct DebugOverlayState {
  DebugMarker markers[kDebugMarkerCapacity];
  int32_t used = 0;
  DebugMarker* stack[kDebugMarkerCapacity];
  int32_t depth = 0;
  bool started = false;
  uint64_t frameStart = 0;
  double span = 66666.664;  // microseconds the full drawing width stands for
  int32_t minFps = 0x7FFFFFFF;
  int32_t maxFps = static_cast<int32_t>(0x80000000u);
  int32_t avgFps = 30;
  int32_t frameCounter = 0;
  float fpsReal = 0;
  int32_t fps = 0;
  int32_t unlockPosition = 0;
};
extern DebugOverlayState g_DebugOverlay;

// The overlay's clock in microseconds (Timing_Time). It sits in a file of its own, so a test
// program can link a clock it moves in place of it.
int64_t DebugOverlay_Now();

void DebugOverlay_Init();
void DebugOverlay_BeginFrame();
void DebugMarker_Push(uint32_t colour, const char* name);
void DebugMarker_Pop();
// Closes the frame's markers, takes the figures, handles a click and draws what the switch word
// shows (bit 0 the panel, bit 1 the FPS line and bar, bit 3 the menu); the panel may change it.
void DebugOverlay_Draw(int32_t* switchWord, const DebugOverlayFrame& frame);
// The font's figures a page lays out by, and the drawing of a page over the frame (the runner hands
// in the audio's pages while the switch word shows them).
OverlayPageMetrics DebugOverlay_PageMetrics();
void DebugOverlay_DrawPage(const OverlayPage& page);
// "minFPS, maxFPS, avgFPS" and the three statistics between two rules, on the debug console.
void Debug_PrintFPSSummary();
std::string Debug_FPSSummaryText();

// Text in the overlay's built-in font at (x, y) in window pixels; answers the pen's advance.
float DebugFont_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                         int32_t maximum);
float DebugFont_TextWidth(const char* text, int32_t maximum);
float DebugFont_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugFont_PrintfCentred(float y, int32_t drawingWidth, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Debug_DrawRect(float x, float y, float w, float h, uint32_t colour);
