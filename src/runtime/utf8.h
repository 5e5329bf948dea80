// UTF-8 helpers of the runtime's texts, white-space trimming and a float floor.
//
// The lead byte alone decides a character's length (no validation): below 0x80 one byte, 0xE0-0xEF
// three, 0xF0 and above four, anything else two. A sequence cut short by the terminator ends at the
// terminator: the reader stops there and never steps over it.
#pragma once
#include <cstdint>

struct NameArray;

// Code point returned for a sequence that the terminator cuts short.
constexpr int32_t kUtf8Truncated = 0xFFFD;

// Reads the character at *cursor and moves the cursor past it. Characters of four bytes come back
// whole (above 0xFFFF); users that keep 16-bit units narrow them themselves.
int32_t Utf8_Decode(const char** cursor);
// Writes the code point in one to four bytes and moves the cursor past them.
void Utf8_Encode(char** cursor, int32_t codePoint);
// Number of characters; null counts as empty.
int32_t Utf8_Length(const char* text);
// 0 when equal ignoring case; otherwise the first difference of the code points as stored.
int32_t Utf8_CompareNoCase(const char* a, const char* b);
// 0 when the first n characters match (or both end together before n).
int32_t Utf8_CompareN(const char* a, const char* b, int32_t n);
// First character position where sought starts, null when none. Empty sought matches at the start
// of a non-empty text; an empty text contains nothing.
const char* Utf8_Find(const char* text, const char* sought);

// Replaces the text *field holds with a copy of text without leading and trailing bytes that read
// as signed 8-bit values up to 32 (controls, space and every byte from 0x80). Null gives null.
void String_TrimWhitespace(char** field, const char* text);

float Math_FloorFloat(float x);
float Math_FloorFloat2(float x);

// A process-wide list of texts released at shutdown.
extern NameArray TextList;
// Releases every text of TextList and sets its items to null.
void TextList_FreeAll();
