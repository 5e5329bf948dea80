#pragma once

// A new memory-manager block of length + 1 bytes holding the low byte of each 16-bit unit, then a
// zero: characters above 255 lose their high byte. Null gives null. The caller frees the block.
char* Utf16_ToNarrow(const char16_t* text);
