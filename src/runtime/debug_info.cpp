/*
 * Turns a code offset into a place a person can read. DebugInfo_FindLineEntry picks the table
 * entry covering the offset; that entry then goes with the unit's source text to
 * DebugInfo_LineOfOffset for the number and file, or to DebugInfo_SourceLineText for the words.
 * Both convert the entry's code point position to a byte position before they scan the text around
 * it.
 */
#include "runtime/debug_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/code.h"

// Relies on entries sorted by ascending code offset, as the scan stops at the first one beyond the
// target: with offsets 0, 12 and 40, offset 20 gives the second entry.
const DebugLineEntry* DebugInfo_FindLineEntry(const VMBuffer* table, int32_t offset) {
  if (table == nullptr || table->m_code == nullptr || table->m_size < 8) return nullptr;
  const auto* entries = reinterpret_cast<const DebugLineEntry*>(table->m_code);
  const int32_t count = table->m_size / 8;
  const DebugLineEntry* found = nullptr;
  for (int32_t i = 0; i < count && entries[i].codeOffset <= offset; ++i) found = &entries[i];
  return found;
}

namespace {

// A "#line " marker starting at `at`: its file name and line number.
bool ReadMarker(const char* at, const char* end, const char** name, int32_t* nameLength, int32_t* line) {
  static const char kMarker[] = "#line ";
  if (end - at < 6 || std::strncmp(at, kMarker, 6) != 0) return false;
  const char* p = at + 6;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  *name = p;
  while (p < end && std::isspace(static_cast<unsigned char>(*p)) == 0) ++p;
  *nameLength = static_cast<int32_t>(p - *name);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  *line = static_cast<int32_t>(std::strtol(p, nullptr, 10));
  return true;
}

// Text offsets count code points (a UTF-8 lead byte or a byte outside any sequence each start one).
bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

int32_t CodePointCount(const char* text, int32_t length) {
  int32_t points = 0;
  for (int32_t i = 0; i < length; ++i) points += StartsCodePoint(text[i]) ? 1 : 0;
  return points;
}

// The byte where code point `point` starts; the length when the text has fewer.
int32_t ByteOfCodePoint(const char* text, int32_t length, int32_t point) {
  // Continuation bytes are stepped over without counting: in "aéb" the é takes bytes 1 and 2, so
  // point 2 is byte 3.
  int32_t at = 0;
  for (int32_t seen = 0; at < length; ++at) {
    if (StartsCodePoint(text[at])) {
      if (seen == point) break;
      ++seen;
    }
  }
  return at;
}

}  // namespace

int32_t DebugInfo_LineOfOffset(const DebugLineEntry* entry, const char* text, char** fileName) {
  if (fileName != nullptr) *fileName = nullptr;
  if (entry == nullptr || text == nullptr) return -1;
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  int32_t point = entry->textOffset;
  const int32_t points = CodePointCount(text, length);
  // An entry past the end falls back to the last character; for an empty text this makes -1, which
  // has no line.
  if (point >= points) point = points - 1;
  if (point < 0) return -1;
  const int32_t position = ByteOfCodePoint(text, length, point);
  const char* end = text + length;
  int32_t newlines = 0;
  // Backward one UTF-8 character at a time.
  for (int32_t at = position; at > 0;) {
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    if (text[at] != '\n') continue;
    const char* name = nullptr;
    int32_t nameLength = 0;
    int32_t line = 0;
    if (ReadMarker(text + at + 1, end, &name, &nameLength, &line)) {
      if (fileName != nullptr) {
        *fileName = new char[static_cast<size_t>(nameLength) + 1];
        std::memcpy(*fileName, name, static_cast<size_t>(nameLength));
        (*fileName)[nameLength] = 0;
      }
      // The marker's own line end is among the counted newlines, hence the -1: two lines below a
      // marker numbered 10, newlines is 2 and the result is 11.
      return line + newlines - 1;
    }
    ++newlines;
  }
  return newlines + 1;
}

const char* DebugInfo_SourceLineText(const DebugLineEntry* entry, const char* text) {
  static char line[256];
  if (entry == nullptr || text == nullptr) return "<unknown source line>";
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t points = CodePointCount(text, length);
  int32_t target = entry->textOffset < points - 1 ? entry->textOffset : points - 1;
  if (target < 0) target = 0;
  const int32_t at = ByteOfCodePoint(text, length, target);
  int32_t start = at;
  while (start > 0 && text[start - 1] != '\n') --start;
  int32_t stop = at;
  while (stop < length && text[stop] != '\n') ++stop;
  int32_t n = stop - start;
  // If a two-byte character fills bytes 254 and 255, the cut would land inside it, so n drops to
  // 254 and the character is left out whole.
  if (n > 255) {
    n = 255;
    // Whole characters only.
    while (n > 0 && (static_cast<unsigned char>(text[start + n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(line, text + start, static_cast<size_t>(n));
  line[n] = 0;
  return line;
}
