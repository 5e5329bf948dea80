#pragma once

// Registers the 26 operator builtins ("$PRINT", "$FAIL", ..., "@@typeof@@", "@@new@@", ...), each
// with flag 1.
void JS_RegisterOperators();
