// The display_* and window_* builtins, and the runner's share of the room drawing (window colour,
// mouse, cursor, where the application surface lands, the view records).
#pragma once
#include <cstdint>

// Fills the room drawer's hooks.
void WindowBuiltins_FillTables();
void WindowBuiltins_RegisterFunctions();

// Settings only these builtins read and write.
struct DisplayBuiltinState {
  int32_t timingMethod = 0;
};
extern DisplayBuiltinState g_DisplayBuiltins;
