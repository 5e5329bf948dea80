// The kind tests, kind conversions and array builtins of the math group.
#pragma once

// Adds every type and array builtin to the builtin table.
void Type_RegisterFunctions();
