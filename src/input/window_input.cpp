// Alone in its file: a test program records the window's input in place of these.
#include "input/window_input.h"

#include "input/gamepad.h"
#include "input/io_state.h"
#include "input/virtual_keys.h"

// Passes each event on as it comes, with no state or checks of its own, so the order of calls is
// the order the live state sees.
void WindowInput_KeyDown(int32_t key, int32_t modifiers, bool repeat) { IO_LiveKeyDown(key, modifiers, repeat); }
void WindowInput_KeyUp(int32_t key, int32_t modifiers) { IO_LiveKeyUp(key, modifiers); }
void WindowInput_Character(int32_t unit) { IO_LiveChar(unit); }
void WindowInput_MouseMove(int32_t x, int32_t y) { IO_LiveMouseMove(x, y); }
void WindowInput_MouseDown(int32_t button, int32_t x, int32_t y) { IO_LiveMouseDown(button, x, y); }
void WindowInput_MouseUp(int32_t button, int32_t x, int32_t y) { IO_LiveMouseUp(button, x, y); }
void WindowInput_FingerDown(int32_t device, int32_t x, int32_t y) { IO_LiveFingerDown(device, x, y); }
void WindowInput_FingerMove(int32_t device, int32_t x, int32_t y) { IO_LiveFingerMove(device, x, y); }
void WindowInput_FingerUp(int32_t device, int32_t x, int32_t y) { IO_LiveFingerUp(device, x, y); }
// Modifiers and position are dropped: a wheel step reaches the live state as a direction alone.
void WindowInput_WheelUp(int32_t, int32_t, int32_t) { IO_LiveWheelUp(); }
void WindowInput_WheelDown(int32_t, int32_t, int32_t) { IO_LiveWheelDown(); }
void WindowInput_DevicesChanged() { Gamepads_DevicesChanged(); }
// Apart from WindowInput_StartPads because CreateMainWindow calls this one first and starts the
// pads only once a window exists; without a window they are not started there.
void WindowInput_CreatePads() { DInput_CreatePads(); }
void WindowInput_StartPads() { DInput_Init(); }
void WindowInput_LoadVirtualKeys(const IniFile* optionsIni) { VirtualKeys_LoadOptions(optionsIni); }
