// The legacy "#" line breaks of old-style games and the byte-order query of vertex copies.
#pragma once
#include <cstdint>

#include "runtime/console.h"

// A layer game: rooms draw through layers and "#" is an ordinary character. It is the same fact as
// Version2Mode (the archive header's major version is 2 or more), so it is the same flag.
inline constexpr const bool& LayerGame = Version2Mode;

// Without LayerGame, rewrites the text in place: "#" becomes a CR and a backslash followed by "#"
// becomes one "#". Returns the number of code points of the result; 0 for a null text.
int32_t String_ConvertHashNewlines(char* text);

// Whether vertex data copied between buffers and vertex buffers must be byte-swapped: never here.
bool Platform_NeedsByteSwap();
