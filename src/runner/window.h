// The runner's one top-level window: creation from the header's size and flags, the handling of
// its events (keys, mouse, focus, size, close) and the message pump run once per frame.
#pragma once
#include <cstdint>
#include <string>

#include "input/window_record.h"

struct PlatformEvent;


// The shell's own seams: what the window and the room flow need from the rest of the runner.
// Defaults: quit only records the request, requestPause does nothing, exitProcess ends the process.
struct WindowHooks {
  void (*quit)();          // a quit was pumped: run state 0, quit requested 1 (the main loop's)
  void (*requestPause)();  // the window lost activation to another program (Platform_RequestPause)
  // With -headless the process ends with code 0 once the first room's creation code has run
  // (default Runner_ExitProcess); a test may catch the exit here.
  void (*exitProcess)(int code);
  // The platform layer's per-step work and its end (PlatformLayer_Install fills the step).
  void (*platformStepTick)();
  void (*platformShutdown)();
};
extern WindowHooks g_WindowHooks;
void Window_ResetHooks();
// Set by the default quit hook; cleared by CreateMainWindow.
bool Window_QuitPumped();

// Installs the pump as ProcessMessages (g_Services.processMessages and the frame wait's pump) and
// the quit post as Platform_PostQuit (g_Services.postQuit).
void Window_InstallServices();

// Makes the window for the header's width and height, flags and caption. Under -headless, or
// when no display can be reached, no desktop window is made (the record still gets its sizes).
void CreateMainWindow(int32_t width, int32_t height);
// Destroys the desktop window and forgets it (the record keeps its sizes).
void DestroyMainWindow();
void Window_Show();
// Gives the window the keyboard focus.
void Window_Focus();

// The pump: on the main thread only, outside -headless, handles every queued event; a quit sets the
// run state through g_WindowHooks.quit and returns at once, leaving later events queued.
void Window_ProcessMessages();
// Posts a quit to the pump (Platform_PostQuit).
void Window_PostQuit();
// The window procedure: acts on one event.
void Window_HandleEvent(const PlatformEvent& event);

// The window's half of applying a size change (Graphics_ApplyWindowSize): a pending client size
// above 0 is given to the window outside full screen; the size-changed flag is cleared.
void Window_ApplyPendingSize();
// The window's half of a device reset: the window enters or leaves full screen as the flag says,
// back at the windowed size when leaving.
void Window_ApplyFullscreen();
bool Window_IsActive();
