// The runner's one top-level window: creation from the header's size and flags, the handling of
// its events (keys, mouse, focus, size, close) and the message pump run once per frame.
#pragma once
#include <cstdint>
#include <string>

#include "input/window_record.h"

struct PlatformEvent;



// Installs the pump as ProcessMessages (g_Services.processMessages, which the frame wait also
// pumps) and the quit post as Platform_PostQuit (g_Services.postQuit). A quit pumped (the window
// closed, or a stop signal) ends the main loop (Run_QuitPumped); the window's loss of activation to
// another program asks for a pause (Platform_RequestPause).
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
// run state through Run_QuitPumped and returns at once, leaving later events queued.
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
