// debug_get_callstack: the script call trace as an array the game can print.
#pragma once
#include "runtime/builtin_kit.h"

// One row: each trace entry innermost first ("name:line" with the line counted from 1, or the name
// alone without a line), then the real 0.
RZL_BUILTIN(F_DebugGetCallstack);
void DebugCallstack_RegisterBuiltins();
