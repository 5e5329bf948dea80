/*
 * Converts between UTF-8 text and UTF-16 units, where a code point above 0xFFFF takes two units.
 * Utf8Reader_Next decodes for both the C_UTF16String constructor and JS_UnitAt, so the two agree
 * on positions. The class converts once and then gives direct access, whereas JS_UnitAt allocates
 * nothing but walks from the start on each call. JS_UTF16ToString goes the other way.
 */
#include "scriptobj/utf16_string.h"

#include <cstring>

#include "runtime/memory_manager.h"
#include "runtime/utf8.h"

namespace {

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

inline int32_t UnitsOf(int32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

}  // namespace

int32_t Utf8Reader_Next(Utf8Reader* reader) {
  const auto* p = reinterpret_cast<const uint8_t*>(reader->cursor);
  const auto* end = reinterpret_cast<const uint8_t*>(reader->text) + reader->length;
  if (p >= end) {
    if (p == end) ++reader->cursor;
    return 0;
  }
  const uint8_t lead = p[0];
  int n;
  int32_t c;
  if (lead < 0x80) {
    n = 1;
    c = lead;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    n = 4;
    c = lead & 0x07;
  } else {
    ++reader->cursor;
    return lead;
  }
  if (end - p < n) {
    ++reader->cursor;
    return lead;
  }
  // Each following byte adds six bits: 0xC3 0xA9 starts with c = 3 and gives 3 * 64 + 0x29 = 0xE9.
  for (int i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
  reader->cursor += n;
  return c;
}

C_UTF16String::C_UTF16String(const char* text) {
  if (text == nullptr) text = "";
  const auto length = static_cast<int32_t>(std::strlen(text));
  // Both walks use the same reader, so the count and the stores agree.
  Utf8Reader count{text, text, length};
  int32_t units = 0;
  while (count.cursor < text + length) units += UnitsOf(Utf8Reader_Next(&count));
  m_count = units;
  m_units = static_cast<uint16_t*>(MemoryManager::Allocate(static_cast<size_t>(units) * 2, __FILE__, __LINE__, true));
  Utf8Reader store{text, text, length};
  int32_t i = 0;
  while (store.cursor < text + length && i < units) {
    const int32_t c = Utf8Reader_Next(&store);
    if (c > 0xFFFF) {
      // For 0x1F600 the high unit is 0xD800 + (0xF600 >> 10) = 0xD83D and the low one 0xDC00 +
      // 0x200 = 0xDE00. The low half needs no subtraction, since the ten lowest bits of 0x10000
      // are clear.
      m_units[i++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      if (i < units) m_units[i++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
    } else {
      m_units[i++] = static_cast<uint16_t>(c);
    }
  }
}

C_UTF16String::~C_UTF16String() { MemoryManager::Release(m_units); }

uint16_t JS_UnitAt(const RValue* stringValue, int32_t index) {
  const char* text = Value_GetText(stringValue);
  if (text == nullptr || index < 0) return 0;
  const auto length = static_cast<int32_t>(std::strlen(text));
  Utf8Reader reader{text, text, length};
  int32_t position = 0;
  while (reader.cursor < text + length) {
    const int32_t c = Utf8Reader_Next(&reader);
    if (c > 0xFFFF) {
      if (position == index) return static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      if (position + 1 == index) return static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
      position += 2;
    } else {
      if (position == index) return static_cast<uint16_t>(c);
      position += 1;
    }
  }
  return 0;
}

int32_t JS_UTF16IndexOf(const uint16_t* units, int32_t count, const uint16_t* search, int32_t searchCount,
                        int32_t start) {
  if (searchCount <= 0) return start < count ? start : count;
  if (start < 0) start = 0;
  if (start >= count) return -1;
  // The last position tried is count - searchCount, 3 for a two-unit search in five units, so
  // memcmp stays inside the units. Its size is in bytes, hence the doubling.
  for (int32_t i = start; i + searchCount <= count; ++i) {
    if (std::memcmp(units + i, search, static_cast<size_t>(searchCount) * 2) == 0) return i;
  }
  return -1;
}

void JS_UTF16ToString(const uint16_t* units, int32_t start, int32_t count, RValue* result) {
  if (count < 0) count = 0;
  char* buffer = static_cast<char*>(
      MemoryManager::Allocate(static_cast<size_t>(count) * 6 + 1, __FILE__, __LINE__, true));
  char* out = buffer;
  const int32_t end = start + count;
  for (int32_t i = start; i < end; ++i) {
    int32_t c = units[i];
    // Both halves must lie before end, so a range that cuts a pair encodes the half it holds by
    // itself. 0xD83D 0xDE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = (c - 0xD800) * 0x400 + (units[i + 1] - 0xDC00) + 0x10000;
      ++i;
    }
    Utf8_Encode(&out, c);
  }
  *out = '\0';
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_STRING;
  result->str = SharedString_New(buffer);
  MemoryManager::Release(buffer);
}

// A digit's index in the tables is its value: 'f' and 'F' give 15 in radix 16, 'g' gives -1. The
// cap at 36 keeps the index inside the tables, and a radix of 0 or less gives -1.
int32_t JS_DigitValue(int32_t c, int32_t radix) {
  if (radix > 36) radix = 36;
  for (int32_t i = 0; i < radix; ++i) {
    if (c == kLowerDigits[i] || c == kUpperDigits[i]) return i;
  }
  return -1;
}

bool JS_IsDigit(int32_t c, int32_t radix) { return JS_DigitValue(c, radix) >= 0; }
