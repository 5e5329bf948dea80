/*
 * Narrows 16-bit text in two passes, one counting units up to the zero and one copying, so 0x0141
 * comes out as 0x41.
 */
#include "runtime/utf16.h"

#include <cstddef>
#include <cstdint>

#include "runtime/memory_manager.h"

char* Utf16_ToNarrow(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* out = static_cast<char*>(MemoryManager::Allocate(length + 1, __FILE__, __LINE__, true));
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(static_cast<uint8_t>(text[i] & 0xFFu));
  out[length] = '\0';
  return out;
}
