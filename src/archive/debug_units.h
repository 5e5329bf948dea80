// What the debug-information file holds for each code unit: its source text (SCPT) and its line
// table (DBGI), both indexed by code index. Offsets count from the start of the debug image.
//   SCPT entry: the offset of the text's first byte (a u32 length may precede it), NUL-terminated.
//   DBGI entry: the offset of a list {u32 n, n words}: {code offset, text offset} pairs.
// 0 means none. Every offset, list and text is checked to lie inside the image before use.
#pragma once
#include <cstdint>

class VMBuffer;

// The unit's source text, null when the file has none for it.
const char* DebugInfo_UnitSource(int32_t index);
// The unit's line table (the list's words, 8 bytes an entry), made on first use and owned here
// until the debug file is forgotten; null when the file has none for it.
VMBuffer* DebugInfo_UnitLines(int32_t index);
// Frees every line table made (the debug file was read again or is forgotten).
void DebugInfo_FreeUnits();
