// The instance part of the builtin variables.
#pragma once

#include <span>

#include "runtime/builtin_variables.h"

// The instance variables' accessors, for the world's record.
std::span<const BuiltinVariableAccessors> World_VariableRows();
