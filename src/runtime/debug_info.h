// Source lines of interpreted code: a unit's line table maps code offsets to positions in its source
// text, whose "#line <file> <n>" marker lines restart the count.
#pragma once
#include <cstdint>

class VMBuffer;

// One line-table entry: {code offset in bytes, text offset in characters}.
struct DebugLineEntry {
  int32_t codeOffset;
  int32_t textOffset;
};

// The last entry whose code offset is not above `offset`; null for a missing table or when the first
// entry already lies past it. The table's bytes are a VMBuffer's code (8 per entry).
const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* table, int32_t offset);
// The source line of an entry, -1 when unknown. With a marker above it, the marker's file name goes
// to *fileName (a new text the caller frees with delete[]) when fileName is not null.
int32_t DebugInfo_LineOfOffset(const DebugLineEntry* entry, const char* text, char** fileName);
// The text of the entry's source line (at most 255 bytes; a static buffer valid until the next call).
const char* DebugInfo_SourceLineText(const DebugLineEntry* entry, const char* text);
