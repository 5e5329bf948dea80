/*
 * Copies and joins zero-terminated texts into new memory-manager blocks that the caller frees, and
 * measures byte fields that may lack a terminator.
 */
#include "runtime/strings.h"

#include <cstring>

#include "runtime/memory_manager.h"

char* String_Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = std::strlen(text) + 1;
  Memory_PushTag("string copy");
  auto* copy = static_cast<char*>(Memory_Alloc(size));
  Memory_PopTag();
  std::memcpy(copy, text, size);
  return copy;
}

char* String_Concat(const char* a, const char* b) {
  // A null side gives a copy of the other, still a separate block; two nulls give null.
  if (a == nullptr) return String_Duplicate(b);
  if (b == nullptr) return String_Duplicate(a);
  const size_t la = std::strlen(a);
  const size_t lb = std::strlen(b);
  auto* text = static_cast<char*>(Memory_Alloc(la + lb + 1));
  std::memcpy(text, a, la);
  // The extra byte is b's terminator, which ends the joined text.
  std::memcpy(text + la, b, lb + 1);
  return text;
}

int32_t String_LengthBounded(const char* bytes, int32_t maximum) {
  if (bytes == nullptr || maximum <= 0) return 0;
  // Reads at most maximum bytes, so a full field without a zero yields maximum.
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(maximum));
  return zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - bytes) : maximum;
}
