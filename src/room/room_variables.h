// The builtin variables of the running room: size, caption, speed, persistence, instance list,
// background colour, background and view slots.
#pragma once

#include <span>

#include "runtime/builtin_variables.h"

// Their accessors, for the rooms' record.
std::span<const BuiltinVariableAccessors> Room_VariableRows();
