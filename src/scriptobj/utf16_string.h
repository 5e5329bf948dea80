// UTF-16 copies of the runner's UTF-8 texts (positions and lengths of script strings count UTF-16
// units), the bounded UTF-8 reader and radix digits.
#pragma once
#include <cstdint>

#include "runtime/value.h"

// Reads a UTF-8 text of known length. A sequence cut by the end, a stray continuation byte or a lead
// byte 0xF8-0xFF reads as one code point of that byte's value and moves one byte, so the reader
// never reads past its text. At the end it reads 0 (the terminator) and stays within length + 1.
struct Utf8Reader {
  const char* text;
  const char* cursor;
  int32_t length;  // bytes
};
int32_t Utf8Reader_Next(Utf8Reader* reader);

// A UTF-16 copy of a UTF-8 text, made once; a pointer value may own it (flag bit 3).
class C_UTF16String : public OwnedPointee {
 public:
  explicit C_UTF16String(const char* text);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  uint16_t* m_units = nullptr;  // memory-manager block, null when empty
  int32_t m_count = 0;
};

// The unit at index of a string value's text (a code point above 0xFFFF gives its high surrogate at
// i, its low one at i + 1); 0 at or past the end and for values without text.
uint16_t JS_UnitAt(const RValue* stringValue, int32_t index);
// First position from start on where the whole search fits and matches; -1 when none. An empty
// search gives the smaller of start and the count.
int32_t JS_UTF16IndexOf(const uint16_t* units, int32_t count, const uint16_t* search, int32_t searchCount,
                        int32_t start);
// The units [start, start + count) as a new string value in UTF-8 (a surrogate pair makes one code
// point, a lone surrogate its own three bytes). The result is written over.
void JS_UTF16ToString(const uint16_t* units, int32_t start, int32_t count, RValue* result);

// 0 to radix - 1, or -1; letters of either case.
int32_t JS_DigitValue(int32_t c, int32_t radix);
bool JS_IsDigit(int32_t c, int32_t radix);
