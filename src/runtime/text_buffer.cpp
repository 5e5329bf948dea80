#include "runtime/text_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/memory_manager.h"

// TextBuffer lives on the process heap, not on the manager: its users free it outside the
// manager's bookkeeping.

void TextBuffer_Reserve(TextBuffer* b, int32_t n) {
  int64_t capacity = (b->m_capacity != 0 ? b->m_capacity : n) * int64_t{3} / 2;
  if (capacity < int64_t{b->m_length} + n) capacity = (int64_t{b->m_length} + n) * 3 / 2;
  if (capacity > INT32_MAX) MemoryManager_OutOfMemory(static_cast<size_t>(capacity));
  auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  if (text == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(capacity));
  if (b->m_text != nullptr) std::memcpy(text, b->m_text, static_cast<size_t>(b->m_capacity));
  std::free(b->m_text);
  b->m_text = text;
  b->m_capacity = static_cast<int32_t>(capacity);
}

void TextBuffer_Append(TextBuffer* b, const char* text) {
  if (text == nullptr) return;
  auto length = static_cast<int32_t>(std::strlen(text));
  if (b->m_capacity - b->m_length < length + 1) TextBuffer_Reserve(b, length + 1);
  std::memcpy(b->m_text + b->m_length, text, static_cast<size_t>(length) + 1);
  b->m_length += length;
}

int32_t TextBuffer_AppendF(TextBuffer* b, const char* format, ...) {
  auto formatLength = static_cast<int32_t>(std::strlen(format));
  int32_t m = std::max(formatLength, 16);
  if (b->m_capacity - b->m_length < m + 1) TextBuffer_Reserve(b, m);
  b->m_text[b->m_length] = '\0';
  va_list args;
  va_start(args, format);
  for (;;) {
    // vsnprintf counts the terminator in its size, so the whole free room is offered and the text
    // fits when it leaves one byte for the terminator.
    int32_t room = b->m_capacity - b->m_length;
    va_list attempt;
    va_copy(attempt, args);
    int written = std::vsnprintf(b->m_text + b->m_length, static_cast<size_t>(room), format, attempt);
    va_end(attempt);
    if (written < 0) break;  // a formatting error, which more room cannot mend: nothing is added
    if (written <= room - 1) {
      b->m_length += written;
      break;
    }
    int64_t n = b->m_capacity + int64_t{std::max(formatLength, 32)} * 3 / 2;
    if (n > INT32_MAX) MemoryManager_OutOfMemory(static_cast<size_t>(n));
    TextBuffer_Reserve(b, static_cast<int32_t>(n));
  }
  va_end(args);
  b->m_text[b->m_length] = '\0';
  return b->m_length;
}

void TextBuffer_Free(TextBuffer* b) {
  std::free(b->m_text);
  b->m_text = nullptr;
  b->m_capacity = 0;
  b->m_length = 0;
}

void TextBuffer_Printf(TextBuffer* b, const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TextBuffer_Append(b, text);
}
