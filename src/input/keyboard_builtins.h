// The direct keyboard queries, the key map, the mouse-button checks, the legacy two-joystick
// builtins, the input clearing and the two waiting builtins (registered with the interaction family).
#pragma once
#include "runtime/builtin_kit.h"
#include <cstdint>

// mb_any (-1), mb_none (0) or button 1 to 3 over one of device 0's arrays; other values give 0.
enum class MouseArray { kDown, kPressed, kReleased };
bool MouseButton_Check(MouseArray which, int32_t button, int32_t device);

// keyboard_check's rule over the held keys: 0 no key held, 1 any key, 2-255 that key.
bool Keyboard_Check(int32_t key);

// Registers the keyboard, key map, mouse, wheel, (unless Version2Mode) joystick, clearing, waiting
// and GPIO builtins: the input part of the interaction family, in its order.
void Keyboard_RegisterFunctions();
