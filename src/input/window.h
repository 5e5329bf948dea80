// The program's one top-level window: creation from the header's size and flags, the handling of
// its events (keys, mouse, focus, size, close) and the message pump run once per frame. What the
// events ask of the run (a quit, a pause) goes back to the runner as the pump's result.
#pragma once
#include <cstdint>
#include <string>

#include "input/window_record.h"

struct PlatformEvent;

// What the events asked of the run.
struct WindowPumpResult {
  bool quit = false;         // the window closed, or a stop signal came: the main loop ends
  bool deactivated = false;  // the window lost activation to another program: a step pauses
};

// Makes the window for the header's width and height, flags and caption. Under -headless, or
// when no display can be reached, no desktop window is made (the record still gets its sizes).
void CreateMainWindow(int32_t width, int32_t height);
// Destroys the desktop window and forgets it (the record keeps its sizes).
void DestroyMainWindow();
void Window_Show();
// Gives the window the keyboard focus.
void Window_Focus();

// The pump: on the main thread only, outside -headless, handles every queued event; a quit returns
// at once, leaving later events queued. A stop signal is a quit with or without a window.
WindowPumpResult Window_ProcessMessages();
// Posts a quit to the pump (Platform_PostQuit).
void Window_PostQuit();
// The window procedure: acts on one event.
WindowPumpResult Window_HandleEvent(const PlatformEvent& event);

// The window's half of applying a size change (Graphics_ApplyWindowSize): a pending client size
// above 0 is given to the window outside full screen; the size-changed flag is cleared.
void Window_ApplyPendingSize();
// The window's half of a device reset: the window enters or leaves full screen as the flag says,
// back at the windowed size when leaving.
void Window_ApplyFullscreen();
bool Window_IsActive();
