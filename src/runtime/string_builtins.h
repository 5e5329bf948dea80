// The string builtins of the math group and the UTF-8 text helpers other builtins share.
// Positions count characters from 1 unless a name says byte; new texts come from the memory manager.
#pragma once
#include <cstdint>

struct RValue;

// Adds every string builtin to the builtin table.
void String_RegisterFunctions();

// Texts longer than this are refused with a script error instead of being allocated.
constexpr int64_t kStringMaxBytes = int64_t{1} << 30;

// The text form of a value as the string builtin builds it, trimmed to its length; the caller frees it.
char* Value_ToNewString(const RValue* value);
// The last character of text that is c1 or c2 (found scanning back from the end); null when none.
const char* Utf8_FindLastOfEither(const char* text, char c1, char c2);
// 0-based character index of the first occurrence of needle in haystack; -1 when there is none or
// when either text is empty or null.
int32_t Utf8_IndexOf(const char* needle, const char* haystack);
// Frees *out, then stores a new text of the characters start .. start + count - 1 (0-based) of text,
// clipped to the text; empty when start is at or past the end.
void Utf8_Substring(char** out, const char* text, int32_t start, int32_t count);
// Replaces the text *cursor holds by a new one with suffix appended; the old block is freed.
void Text_AppendAlloc(char** cursor, const char* suffix);
// Removes count characters from the 1-based index, in place; nothing when count <= 0 or the index is
// outside 1 .. length.
void Utf8_DeleteRange(char* text, int32_t index, int32_t count);
// Frees *out, then stores text with the first (or, with all, every non-overlapping) occurrence of
// substring replaced. A null text gives null; an empty substring never matches. A result beyond
// kStringMaxBytes raises a script error and leaves null.
void Utf8_ReplaceText(char** out, const char* text, const char* substring, const char* replacement, bool all);
