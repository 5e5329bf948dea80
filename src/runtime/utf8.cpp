/*
 * Walks, compares, searches and trims zero-terminated UTF-8, and also floors floats and empties a
 * shared text list. The comparisons read both texts through one decoding step that yields 0 at the
 * end without advancing, so they need no lengths beforehand. Counting and searching step from
 * character to character without decoding, and the search runs the bounded comparison at each
 * character start. The trimmer works on bytes instead and replaces the text its field owns.
 */
#include "runtime/utf8.h"

#include <cmath>
#include <cstring>

#include "runtime/containers.h"
#include "runtime/memory_manager.h"

namespace {

// Bytes of the sequence the lead byte starts.
inline int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // Highest bound first: 0xF0 also passes the 0xE0 test and would count as three bytes.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Moves past the character at p, stopping at the terminator when the sequence is cut short.
inline const char* Skip(const char* p) {
  int n = SequenceLength(static_cast<uint8_t>(*p));
  // The lead byte is passed unchecked, so callers test for the terminator before calling.
  ++p;
  for (int i = 1; i < n; ++i) {
    if (*p == '\0') break;
    ++p;
  }
  return p;
}

inline int32_t LowerAscii(int32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Next code point, 0 at the end of the text without moving past the terminator.
inline int32_t Next(const char** p) { return **p != '\0' ? Utf8_Decode(p) : 0; }

}  // namespace

int32_t Utf8_Decode(const char** cursor) {
  const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
  const uint8_t lead = p[0];
  const int n = SequenceLength(lead);
  if (n == 1) {
    *cursor += 1;
    return lead;
  }
  // Checked in order before any payload byte is used, so nothing behind the terminator is read.
  for (int i = 1; i < n; ++i) {
    if (p[i] == 0) {
      *cursor += i;  // stop on the terminator
      return kUtf8Truncated;
    }
  }
  *cursor += n;
  switch (n) {
    case 2:
      // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      return ((lead & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return ((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

// Adds no terminator; the caller provides room for up to four bytes and ends the text itself.
void Utf8_Encode(char** cursor, int32_t codePoint) {
  // As unsigned, a negative value fails every range test and takes the four-byte form, which keeps
  // its low 21 bits.
  const auto c = static_cast<uint32_t>(codePoint);
  auto* p = reinterpret_cast<uint8_t*>(*cursor);
  if (c < 0x80) {
    p[0] = static_cast<uint8_t>(c);
    *cursor += 1;
  } else if (c < 0x800) {
    p[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    p[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    *cursor += 2;
  } else if (c < 0x10000) {
    p[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    p[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    *cursor += 3;
  } else {
    p[0] = static_cast<uint8_t>(0xF0 | ((c >> 18) & 0x07));
    p[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    p[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    p[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    *cursor += 4;
  }
}

int32_t Utf8_Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t n = 0;
  for (const char* p = text; *p != '\0'; p = Skip(p)) ++n;
  return n;
}

int32_t Utf8_CompareNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;;) {
    int32_t ca = Next(&a);
    int32_t cb = Next(&b);
    // The zero test also ends the loop when both texts finish together, giving 0 - 0. Folding only
    // decides whether to stop: "B" against "a" returns 66 - 97 = -31.
    if (ca == 0 || cb == 0 || LowerAscii(ca) != LowerAscii(cb)) return ca - cb;
  }
}

int32_t Utf8_CompareN(const char* a, const char* b, int32_t n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int32_t i = 0; i < n; ++i) {
    int32_t ca = Next(&a);
    int32_t cb = Next(&b);
    if (ca == 0 || cb == 0 || ca != cb) return ca - cb;
  }
  // Also reached at once when n is 0, which is how an empty sought text matches in Utf8_Find.
  return 0;
}

const char* Utf8_Find(const char* text, const char* sought) {
  if (text == nullptr || sought == nullptr) return nullptr;
  const int32_t n = Utf8_Length(sought);
  for (const char* p = text; *p != '\0'; p = Skip(p)) {
    if (Utf8_CompareN(p, sought, n) == 0) return p;
  }
  return nullptr;
}

void String_TrimWhitespace(char** field, const char* text) {
  char* trimmed = nullptr;
  if (text != nullptr) {
    auto isSpace = [](char c) { return static_cast<int8_t>(c) <= 32; };
    const char* begin = text;
    while (*begin != '\0' && isSpace(*begin)) ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && isSpace(end[-1])) --end;
    // Text of nothing but white space leaves 0 here, so the field gets an empty string rather than
    // null.
    const size_t len = static_cast<size_t>(end - begin);
    Memory_PushTag("string copy");
    trimmed = static_cast<char*>(Memory_Alloc(len + 1));
    Memory_PopTag();
    std::memcpy(trimmed, begin, len);
    trimmed[len] = '\0';
  }
  // Released after the copy: the text may be the one the field holds.
  Memory_Free(*field);
  *field = trimmed;
}

// Rounds toward negative infinity: -1.5 gives -2, where a cast to int would give -1.
float Math_FloorFloat(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

float Math_FloorFloat2(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

NameArray TextList;

void TextList_FreeAll() {
  // Runs over the whole capacity, not a count of used slots; nulling each slot keeps a repeated
  // call from freeing a text twice.
  for (int32_t i = 0; i < TextList.m_capacity; ++i) {
    Memory_Free(TextList.m_items[i]);
    TextList.m_items[i] = nullptr;
  }
  TextList.m_holeHint = 0;
}
