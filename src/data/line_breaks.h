// The legacy "#" line breaks of old-style games and the byte-order query of vertex copies.
#pragma once
#include <cstdint>

// Set by the archive header reader when the header's major version is 2 or more: rooms draw through
// layers and "#" is an ordinary character.
extern bool LayerGame;

// Without LayerGame, rewrites the text in place: "#" becomes a CR and a backslash followed by "#"
// becomes one "#". Returns the number of code points of the result; 0 for a null text.
int32_t String_ConvertHashNewlines(char* text);

// Whether vertex data copied between buffers and vertex buffers must be byte-swapped: never here.
bool Platform_NeedsByteSwap();
