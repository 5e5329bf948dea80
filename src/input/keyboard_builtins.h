// The direct keyboard queries, the mouse-button checks, the legacy two-joystick builtins and the two
// waiting builtins (registered with the interaction family).
#pragma once
#include <cstdint>

// mb_any (-1), mb_none (0) or button 1 to 3 over one of device 0's arrays; other values give 0.
enum class MouseArray { kDown, kPressed, kReleased };
bool MouseButton_Check(MouseArray which, int32_t button, int32_t device);

// Registers the keyboard, mouse and (unless Version2Mode) joystick builtins.
void Keyboard_RegisterFunctions();
