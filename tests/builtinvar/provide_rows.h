// Hands one family's accessors to the builtin-variable registration, as the loader does.
#pragma once
#include <span>

#include "runtime/builtin_variables.h"

inline void ProvideRows(std::span<const BuiltinVariableAccessors> rows) {
  BuiltinVariable_ProvideRows(rows.data(), static_cast<int32_t>(rows.size()));
}
