// The rows of the display_* and window_* builtins (handlers in gfx/display_builtins.h and
// input/window_builtins.h), the sleep margin's two, and the runner's share of the room drawing (window colour,
// mouse, cursor, where the application surface lands, the view records).
#pragma once
#include <cstdint>

// Fills the room drawer's hooks.
void WindowBuiltins_FillTables();
void WindowBuiltins_RegisterFunctions();
