// The builtin variables whose state the runner holds: room change, score, lives and health, captions,
// the game's identity and folders, mouse and keyboard, frame counters and clocks, the platform's six.
#pragma once

#include <span>

#include "runtime/builtin_variables.h"

// Their accessors, for the runner's record.
std::span<const BuiltinVariableAccessors> RunnerVariables_Rows();
