// The audio builtins' registrar (group kRZLSound) and their rows.
#pragma once
#include "runtime/builtin_kit.h"
#include <cstddef>

struct BuiltinRow;

void Audio_RegisterFunctions();
const BuiltinRow* Audio_BuiltinRows(size_t* count);
