// What the window hands to the input library as events arrive: the live keyboard, mouse and touch
// state (the frame state is built from it once per step), the gamepads, and options.ini's virtual
// buttons. They sit in a file of their own (input/window_input.cpp), so a test program can record
// them in place of the input library.
#pragma once
#include <cstdint>

class IniFile;

// Key codes are virtual-key numbers; modifiers: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
void WindowInput_KeyDown(int32_t key, int32_t modifiers, bool repeat);
void WindowInput_KeyUp(int32_t key, int32_t modifiers);
void WindowInput_Character(int32_t unit);  // one UTF-16 unit
// Client pixels; buttons 1 left, 2 right, 3 middle.
void WindowInput_MouseMove(int32_t x, int32_t y);
void WindowInput_MouseDown(int32_t button, int32_t x, int32_t y);
void WindowInput_MouseUp(int32_t button, int32_t x, int32_t y);
// A finger on a touch screen as mouse device 1 to 9.
void WindowInput_FingerDown(int32_t device, int32_t x, int32_t y);
void WindowInput_FingerMove(int32_t device, int32_t x, int32_t y);
void WindowInput_FingerUp(int32_t device, int32_t x, int32_t y);
// Modifiers add bit 3 left, 4 right, 5 middle button.
void WindowInput_WheelUp(int32_t modifiers, int32_t x, int32_t y);
void WindowInput_WheelDown(int32_t modifiers, int32_t x, int32_t y);
// Joysticks or gamepads came or went: probe the joysticks, re-scan the pads.
void WindowInput_DevicesChanged();
// Gamepad records made before the window, and the pads started once it exists.
void WindowInput_CreatePads();
void WindowInput_StartPads();
// options.ini's virtual buttons ([IO_VIRTUAL_BUTTONS], [IO_BUTTON_<n>]).
void WindowInput_LoadVirtualKeys(const IniFile* optionsIni);
