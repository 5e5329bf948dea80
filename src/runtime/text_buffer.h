// A growable text on the process heap (its users free it outside the memory manager's bookkeeping).
#pragma once
#include <cstdint>

struct TextBuffer {
  char* m_text = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};
void TextBuffer_Reserve(TextBuffer* b, int32_t n);
void TextBuffer_Append(TextBuffer* b, const char* text);
int32_t TextBuffer_AppendF(TextBuffer* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats at most 4,095 characters and appends them.
void TextBuffer_Printf(TextBuffer* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextBuffer_Free(TextBuffer* b);
