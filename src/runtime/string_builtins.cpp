#include "runtime/string_builtins.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/utf8.h"
#include "runtime/value.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Walking texts by characters. Utf8_Decode never steps over the terminator, so neither do these.

inline const char* NextChar(const char* p) {
  if (*p != '\0') Utf8_Decode(&p);
  return p;
}

// Moves past up to n characters, stopping at the end of the text.
const char* SkipChars(const char* p, int64_t n) {
  for (; n > 0 && *p != '\0'; --n) Utf8_Decode(&p);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Remembered positions. A loop that walks a text by character index calls the builtins with the
// same string again and again; the last position reached in it (characters walked, bytes walked,
// whether those bytes were all ASCII) and, once known, its length in characters are kept, so each
// call walks on from there instead of from the start. Only a string value's own text qualifies:
// its record holds it unchanged (an append in place only adds to its end) and releasing the record
// clears StringPositionRecord.

struct TextPosition {
  const char* text = nullptr;
  int64_t chars = 0;
  int64_t bytes = 0;
  bool ascii = true;     // the first `bytes` bytes are ASCII, one character each
  int64_t length = -1;   // the text's length in characters, -1 until walked
};
TextPosition g_position;

// The record whose text the argument is, when its positions may be remembered.
const SharedString* RecordOf(const RValue* arg, const char* text) {
  if (arg->Kind() != VALUE_STRING || arg->str == nullptr || arg->str->m_text != text) return nullptr;
  return arg->str;
}

bool Remembered(const SharedString* record, const char* text) {
  return record != nullptr && StringPositionRecord == record && g_position.text == text;
}

void Remember(const SharedString* record, const char* text) {
  if (StringPositionRecord != record || g_position.text != text) {
    g_position = TextPosition();
    g_position.text = text;
    StringPositionRecord = record;
  }
}

// As SkipChars (text, n) for the text of argument arg.
const char* SkipCharsOf(const RValue* arg, const char* text, int64_t n) {
  const SharedString* record = RecordOf(arg, text);
  if (n <= 0 || record == nullptr) return SkipChars(text, n);
  const char* p = text;
  int64_t done = 0;
  bool ascii = true;
  if (Remembered(record, text)) {
    if (n >= g_position.chars) {
      p = text + g_position.bytes;
      done = g_position.chars;
      ascii = g_position.ascii;
    } else if (g_position.ascii) {
      return text + n;
    }
  }
  while (done < n && *p != '\0') {
    if (static_cast<uint8_t>(*p) < 0x80) {
      ++p;
    } else {
      ascii = false;
      Utf8_Decode(&p);
    }
    ++done;
  }
  Remember(record, text);
  g_position.chars = done;
  g_position.bytes = p - text;
  g_position.ascii = ascii;
  return p;
}

// Utf8_Length of the text of argument arg.
int64_t LengthOf(const RValue* arg, const char* text) {
  const SharedString* record = RecordOf(arg, text);
  if (record == nullptr) return Utf8_Length(text);
  if (Remembered(record, text) && g_position.length >= 0) return g_position.length;
  const bool known = Remembered(record, text);
  int64_t n = known ? g_position.chars : 0;
  const char* p = known ? text + g_position.bytes : text;
  for (; *p != '\0'; ++n) {
    if (static_cast<uint8_t>(*p) < 0x80) {
      ++p;
    } else {
      Utf8_Decode(&p);
    }
  }
  Remember(record, text);
  g_position.length = n;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Searching. Where both texts are well-formed UTF-8 every character has one encoding and every
// match of the sought text's bytes starts on a character, so comparing characters one by one and
// searching the bytes find the same places.

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, nothing cut short. When
// chars is given it receives the number of characters.
bool IsWellFormed(const char* text, size_t n, int64_t* chars = nullptr) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + n;
  int64_t count = 0;
  while (p < end) {
    // ASCII 32 bytes, then 8, at a time.
    if (end - p >= 32) {
      uint64_t w[4];
      std::memcpy(w, p, sizeof w);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0) {
        p += 32;
        count += 32;
        continue;
      }
    }
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if ((w & 0x8080808080808080ull) == 0) {
        p += 8;
        count += 8;
        continue;
      }
    }
    const uint8_t c = *p;
    ++count;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= more) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += more + 1;
  }
  if (chars != nullptr) *chars = count;
  return true;
}

// The first place of the m sought bytes in the n bytes of text (m >= 1), or null: the first byte
// by memchr and the rest compared, as std::string finds; long sought texts by memmem, which stays
// linear whatever the text.
const char* FindBytes(const char* text, size_t n, const char* sought, size_t m) {
  if (m > n) return nullptr;
  if (m > 32) return static_cast<const char*>(memmem(text, n, sought, m));
  const char* p = text;
  const char* last = text + (n - m);  // the last place a match can start
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, sought[0], static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, sought + 1, m - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

// Bytes of the well-formed character at p.
inline size_t CharBytes(const char* p) {
  const auto c = static_cast<uint8_t>(*p);
  return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

int32_t EncodedLength(int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (u < 0x10000) return 3;
  return 4;
}

// ---------------------------------------------------------------------------------------------
// Results.

const char* CurrentName() { return g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "string"; }

// A result beyond the text limit is a script error; the caller leaves its default result.
bool SizeRefused(int64_t bytes) {
  if (bytes <= kStringMaxBytes) return false;
  Error_Raise("%s :: resulting string of %lld bytes is too large (limit %lld bytes)", CurrentName(),
              static_cast<long long>(bytes), static_cast<long long>(kStringMaxBytes));
  return true;
}

// Makes the result a string of n bytes for the caller to fill; the terminator is already there.
char* ResultOfLength(RValue& result, size_t n) { return Result_StringOfLength(result, n); }

void ResultBytes(RValue& result, const char* bytes, size_t n) {
  char* text = ResultOfLength(result, n);
  if (n > 0) std::memcpy(text, bytes, n);
}

// Makes the result a string that takes over a terminated memory-manager block.
void ResultAdopt(RValue& result, char* block) { Result_AdoptText(result, block); }

// Text arguments; a string without text and a refused argument read as the empty text.
const char* ArgText(const RValue* args, int32_t i) {
  const char* text = Arg_GetString(args, i);
  return text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Conversion and characters.

RZL_BUILTIN(F_String) {
  Result_Real(result, 0);
  char* text = Value_ToNewString(&args[0]);
  // A record's length is 32 bits: a huge array's text must not wrap it.
  if (SizeRefused(static_cast<int64_t>(std::strlen(text)))) {
    Memory_Free(text);
    return;
  }
  ResultAdopt(result, text);
}

// Formats as "%<total + decimals>.<decimals>f" would, with the C locale and a buffer sized from the
// number: the width and the digits are the script's to choose.
RZL_BUILTIN(F_StringFormat) {
  Result_Real(result, 0);
  if (args[0].kind == VALUE_STRING) {
    Result_Text(result, Value_GetText(&args[0]));
    return;
  }
  const double x = Arg_GetReal(args, 0);
  const int64_t total = Arg_GetInt32(args, 1);
  int64_t decimals = Arg_GetInt32(args, 2);
  int64_t width = total + decimals;
  const bool leftAlign = width < 0;  // the template then carries a '-' flag
  if (width < 0) width = -width;
  if (decimals < 0) decimals = 0;

  // At most 309 digits before the point, a sign and the point.
  const int64_t room = 320 + decimals;
  if (SizeRefused(std::max(room, width))) return;
  char* digits = static_cast<char*>(Memory_Alloc(static_cast<size_t>(room)));
  const std::to_chars_result res =
      std::to_chars(digits, digits + room, x, std::chars_format::fixed, static_cast<int>(decimals));
  const size_t length = res.ec == std::errc{} ? static_cast<size_t>(res.ptr - digits) : 0;
  const size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;

  char* out = ResultOfLength(result, length + padding);
  if (leftAlign) {
    std::memcpy(out, digits, length);
    std::memset(out + length, ' ', padding);
  } else {
    std::memset(out, ' ', padding);
    std::memcpy(out + padding, digits, length);
  }
  Memory_Free(digits);
}

RZL_BUILTIN(F_Chr) {
  Result_Real(result, 0);
  const int32_t code = Arg_GetInt32(args, 0);
  char bytes[4];
  char* end = bytes;
  if (code <= 0x7F) {
    if ((code & 0x7F) != 0) *end++ = static_cast<char>(code & 0x7F);
  } else if (code <= 0x10FFFF) {
    Utf8_Encode(&end, code);
  } else {
    // Beyond Unicode: three bytes of the low 16 bits.
    const auto c = static_cast<uint32_t>(code);
    *end++ = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
    *end++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *end++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  ResultBytes(result, bytes, static_cast<size_t>(end - bytes));
}

RZL_BUILTIN(F_AnsiChar) {
  Result_Real(result, 0);
  const char byte = static_cast<char>(Arg_GetInt32(args, 0) & 0xFF);
  ResultBytes(result, &byte, byte != '\0' ? 1 : 0);
}

RZL_BUILTIN(F_Ord) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  if (*text != '\0') Result_Real(result, Utf8_Decode(&text));
}

// ---------------------------------------------------------------------------------------------
// Lengths and positions.

RZL_BUILTIN(F_StringLength) {
  Result_Real(result, 0);
  Result_Real(result, Utf8_Length(ArgText(args, 0)));
}

RZL_BUILTIN(F_StringByteLength) {
  Result_Real(result, 0);
  Result_Real(result, static_cast<double>(std::strlen(ArgText(args, 0))));
}

RZL_BUILTIN(F_StringPos) {
  Result_Real(result, 0);
  const char* substring = ArgText(args, 0);
  const char* text = ArgText(args, 1);
  Result_Real(result, Utf8_IndexOf(substring, text) + 1);
}

RZL_BUILTIN(F_StringCount) {
  Result_Real(result, 0);
  const char* substring = ArgText(args, 0);
  const char* cursor = ArgText(args, 1);
  double count = 0;
  const size_t sought = std::strlen(substring);
  const size_t length = std::strlen(cursor);
  if (sought > 0 && IsWellFormed(substring, sought) && IsWellFormed(cursor, length)) {
    const char* end = cursor + length;
    while (cursor < end) {
      const char* match = FindBytes(cursor, static_cast<size_t>(end - cursor), substring, sought);
      if (match == nullptr) break;
      count += 1;
      cursor = match + CharBytes(match);  // overlapping matches count too
    }
    Result_Real(result, count);
    return;
  }
  while (*cursor != '\0') {
    const char* match = Utf8_Find(cursor, substring);
    if (match == nullptr) break;
    count += 1;
    cursor = NextChar(match);  // overlapping matches count too
  }
  Result_Real(result, count);
}

// The character at a 1-based index (below 1 selects the first) of argument 0's text; null past
// the end.
const char* CharAt(const RValue* args, const char* text, int32_t index) {
  const char* p = SkipCharsOf(&args[0], text, std::max(index, 1) - int64_t{1});
  return *p != '\0' ? p : nullptr;
}

RZL_BUILTIN(F_StringCharAt) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const char* p = CharAt(args, text, Arg_GetInt32(args, 1));
  if (p == nullptr) {
    ResultBytes(result, "", 0);
    return;
  }
  ResultBytes(result, p, static_cast<size_t>(NextChar(p) - p));
}

RZL_BUILTIN(F_StringOrdAt) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const char* p = CharAt(args, text, Arg_GetInt32(args, 1));
  Result_Real(result, p != nullptr ? Utf8_Decode(&p) : -1);
}

RZL_BUILTIN(F_StringByteAt) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const int64_t position = Arg_GetInt32(args, 1);
  const auto length = static_cast<int64_t>(std::strlen(text));
  if (length == 0) return;
  const int64_t at = std::clamp<int64_t>(position, 1, length) - 1;
  Result_Real(result, static_cast<int8_t>(text[at]));
}

// ---------------------------------------------------------------------------------------------
// Editing.

RZL_BUILTIN(F_StringCopy) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const int32_t index = std::max(Arg_GetInt32(args, 1), 1);
  const int32_t count = std::max(Arg_GetInt32(args, 2), 0);
  const char* begin = SkipCharsOf(&args[0], text, index - int64_t{1});
  const char* end = SkipChars(begin, count);
  ResultBytes(result, begin, static_cast<size_t>(end - begin));
}

RZL_BUILTIN(F_StringDelete) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const int32_t index = Arg_GetInt32(args, 1);
  const int32_t count = Arg_GetInt32(args, 2);
  // As Utf8_DeleteRange on a copy, with the walk over the argument's text.
  const int64_t length = count <= 0 || index < 1 ? 0 : LengthOf(&args[0], text);
  if (count <= 0 || index < 1 || index > length) {
    ResultAdopt(result, String_Duplicate(text));
    return;
  }
  const int64_t n = std::min<int64_t>(count, length - index + 1);
  const char* from = SkipCharsOf(&args[0], text, index - int64_t{1});
  const char* to = SkipChars(from, n);
  const size_t head = static_cast<size_t>(from - text);
  const size_t tail = std::strlen(to);
  char* out = ResultOfLength(result, head + tail);
  std::memcpy(out, text, head);
  std::memcpy(out + head, to, tail);
}

RZL_BUILTIN(F_StringInsert) {
  Result_Real(result, 0);
  const char* substring = ArgText(args, 0);
  const char* text = ArgText(args, 1);
  const int64_t index = std::clamp<int64_t>(Arg_GetInt32(args, 2), 1, LengthOf(&args[1], text) + 1);
  const char* at = SkipCharsOf(&args[1], text, index - 1);
  const size_t head = static_cast<size_t>(at - text);
  const size_t middle = std::strlen(substring);
  const size_t tail = std::strlen(at);
  if (SizeRefused(static_cast<int64_t>(head + middle + tail))) return;
  char* out = ResultOfLength(result, head + middle + tail);
  std::memcpy(out, text, head);
  std::memcpy(out + head, substring, middle);
  std::memcpy(out + head + middle, at, tail);
}

RZL_BUILTIN(F_StringSetByteAt) {
  Result_Real(result, 0);
  char* copy = String_Duplicate(ArgText(args, 0));
  const int64_t position = Arg_GetInt32(args, 1);
  const int32_t byte = Arg_GetInt32(args, 2);
  if (position < 1 || position > static_cast<int64_t>(std::strlen(copy))) {
    Error_Report("string_set_byte_at : index beyond end of string", false);
  } else {
    copy[position - 1] = static_cast<char>(byte & 0xFF);
  }
  // Measured again: a zero byte ends the text.
  Result_Text(result, copy);
  Memory_Free(copy);
}

void Replace(RValue& result, RValue* args, bool all) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const char* substring = ArgText(args, 1);
  const char* replacement = ArgText(args, 2);
  char* out = nullptr;
  Utf8_ReplaceText(&out, text, substring, replacement, all);
  if (out != nullptr) ResultAdopt(result, out);
}

RZL_BUILTIN(F_StringReplace) { Replace(result, args, false); }

RZL_BUILTIN(F_StringReplaceAll) {
  Replace(result, args, true);
}

RZL_BUILTIN(F_StringRepeat) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  const int64_t count = std::max(Arg_GetInt32(args, 1), 0);
  const auto length = static_cast<int64_t>(std::strlen(text));
  if (SizeRefused(length * count)) return;  // both below 2^31: the product fits
  char* out = ResultOfLength(result, static_cast<size_t>(length * count));
  for (int64_t i = 0; i < count; ++i) std::memcpy(out + i * length, text, static_cast<size_t>(length));
}

// Simple case mappings of Unicode, the same on every machine whatever the process locale.
int32_t MapCase(int32_t c, bool upper) {
  if (c < 0 || c >= 0x110000) return c;
  return upper ? utf8proc_toupper(c) : utf8proc_tolower(c);
}

// Characters without a mapping keep their bytes as they were, valid or not.
void ChangeCase(RValue& result, RValue* args, bool upper) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  int64_t size = 0;
  for (const char* p = text; *p != '\0';) {
    const char* start = p;
    const int32_t c = Utf8_Decode(&p);
    const int32_t m = MapCase(c, upper);
    size += m == c ? p - start : EncodedLength(m);
  }
  if (SizeRefused(size)) return;
  char* out = ResultOfLength(result, static_cast<size_t>(size));
  for (const char* p = text; *p != '\0';) {
    const char* start = p;
    const int32_t c = Utf8_Decode(&p);
    const int32_t m = MapCase(c, upper);
    if (m == c) {
      std::memcpy(out, start, static_cast<size_t>(p - start));
      out += p - start;
    } else {
      Utf8_Encode(&out, m);
    }
  }
}

RZL_BUILTIN(F_StringLower) { ChangeCase(result, args, false); }

RZL_BUILTIN(F_StringUpper) { ChangeCase(result, args, true); }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }

// Multi-byte characters have no byte below 0x80, so a byte filter keeps exactly the ASCII ones.
void Filter(RValue& result, RValue* args, bool (*keep)(char)) {
  Result_Real(result, 0);
  const char* text = ArgText(args, 0);
  size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) n += keep(*p) ? 1 : 0;
  char* out = ResultOfLength(result, n);
  for (const char* p = text; *p != '\0'; ++p) {
    if (keep(*p)) *out++ = *p;
  }
}

RZL_BUILTIN(F_StringLetters) {
  Filter(result, args, IsLetter);
}

RZL_BUILTIN(F_StringDigits) { Filter(result, args, IsDigit); }

RZL_BUILTIN(F_StringLettersDigits) {
  Filter(result, args, IsLetterOrDigit);
}

RZL_BUILTIN(F_StringHashToNewline) {
  Result_Real(result, 0);
  char* owned = nullptr;
  const char* text;
  if (args[0].Kind() == VALUE_STRING) {
    text = Value_GetText(&args[0]);
    if (text == nullptr) text = "";
  } else {
    owned = Value_ToNewString(&args[0]);
    text = owned;
  }
  // '#' and '\' are single bytes that no multi-byte character contains.
  int64_t size = 0;
  for (const char* p = text; *p != '\0'; ++p) size += (*p == '#' && (p == text || p[-1] != '\\')) ? 2 : 1;
  if (!SizeRefused(size)) {
    char* out = ResultOfLength(result, static_cast<size_t>(size));
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '#' && (p == text || p[-1] != '\\')) {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        *out++ = *p;
      }
    }
  }
  Memory_Free(owned);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

char* Value_ToNewString(const RValue* value) {
  size_t capacity = 256;
  char* block = static_cast<char*>(Memory_Alloc(capacity));
  block[0] = '\0';
  char* cursor = block;
  Value_ToString(&cursor, &block, &capacity, value);
  return static_cast<char*>(Memory_Realloc(block, static_cast<size_t>(cursor - block) + 1));
}

const char* Utf8_FindLastOfEither(const char* text, char c1, char c2) {
  if (text == nullptr) return nullptr;
  const char* p = text + std::strlen(text);
  while (p > text) {
    --p;
    while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    if (*p == c1 || *p == c2) return p;
  }
  return nullptr;
}

int32_t Utf8_IndexOf(const char* needle, const char* haystack) {
  if (needle == nullptr || haystack == nullptr || *needle == '\0' || *haystack == '\0') return -1;
  const size_t sought = std::strlen(needle);
  const size_t length = std::strlen(haystack);
  if (IsWellFormed(needle, sought)) {
    // The character walk only looks at the text up to its first match: where that stretch is
    // well-formed, the first byte match is the first character match.
    const char* match = FindBytes(haystack, length, needle, sought);
    int64_t upToEnd = 0;
    if (match == nullptr) {
      if (IsWellFormed(haystack, length)) return -1;
    } else if (IsWellFormed(haystack, static_cast<size_t>(match - haystack) + sought, &upToEnd)) {
      return static_cast<int32_t>(upToEnd - Utf8_Length(needle));
    }
  }
  const int32_t n = Utf8_Length(needle);
  int32_t index = 0;
  for (const char* p = haystack; *p != '\0'; p = NextChar(p), ++index) {
    if (Utf8_CompareN(p, needle, n) == 0) return index;
  }
  return -1;
}

void Utf8_Substring(char** out, const char* text, int32_t start, int32_t count) {
  Memory_Free(*out);
  if (text == nullptr) text = "";
  const char* begin = SkipChars(text, std::max(start, 0));
  const char* end = SkipChars(begin, std::max(count, 0));
  const auto n = static_cast<size_t>(end - begin);
  char* copy = static_cast<char*>(Memory_Alloc(n + 1));
  std::memcpy(copy, begin, n);
  copy[n] = '\0';
  *out = copy;
}

void Text_AppendAlloc(char** cursor, const char* suffix) {
  char* joined = String_Concat(*cursor, suffix);
  Memory_Free(*cursor);
  *cursor = joined;
}

void Utf8_DeleteRange(char* text, int32_t index, int32_t count) {
  if (text == nullptr || count <= 0 || index < 1) return;
  const int32_t length = Utf8_Length(text);
  if (index > length) return;
  const int32_t n = std::min<int64_t>(count, int64_t{length} - index + 1);
  char* from = const_cast<char*>(SkipChars(text, index - 1));
  const char* to = SkipChars(from, n);
  std::memmove(from, to, std::strlen(to) + 1);
}

void Utf8_ReplaceText(char** out, const char* text, const char* substring, const char* replacement, bool all) {
  char* replaced = nullptr;
  if (text != nullptr) {
    if (substring == nullptr || *substring == '\0' || *text == '\0') {
      replaced = String_Duplicate(text);
    } else {
      if (replacement == nullptr) replacement = "";
      const int32_t n = Utf8_Length(substring);
      const auto replacementLength = static_cast<int64_t>(std::strlen(replacement));
      // Calls back with each match [begin, end), left to right, without overlaps.
      const size_t sought = std::strlen(substring);
      const size_t textLength = std::strlen(text);
      const bool bytewise = IsWellFormed(substring, sought) && IsWellFormed(text, textLength);
      // Well-formed texts are searched once; both passes then go over the places found.
      std::vector<const char*> found;
      if (bytewise) {
        const char* end = text + textLength;
        for (const char* p = text; p < end;) {
          const char* match = FindBytes(p, static_cast<size_t>(end - p), substring, sought);
          if (match == nullptr) break;
          found.push_back(match);
          p = match + sought;
          if (!all) break;
        }
      }
      auto forEachMatch = [&](auto&& onMatch) {
        if (bytewise) {
          for (const char* match : found) onMatch(match, match + sought);
          return;
        }
        for (const char* p = text; *p != '\0';) {
          if (Utf8_CompareN(p, substring, n) != 0) {
            p = NextChar(p);
            continue;
          }
          const char* end = SkipChars(p, n);
          onMatch(p, end);
          p = end;
          if (!all) break;
        }
      };
      // Sized first, so that a result too large to exist is refused before anything is allocated.
      int64_t size = static_cast<int64_t>(textLength);
      forEachMatch([&](const char* begin, const char* end) { size += replacementLength - (end - begin); });
      if (!SizeRefused(size)) {
        replaced = static_cast<char*>(Memory_Alloc(static_cast<size_t>(size) + 1));
        char* w = replaced;
        const char* rest = text;
        forEachMatch([&](const char* begin, const char* end) {
          std::memcpy(w, rest, static_cast<size_t>(begin - rest));
          w += begin - rest;
          std::memcpy(w, replacement, static_cast<size_t>(replacementLength));
          w += replacementLength;
          rest = end;
        });
        const size_t tail = std::strlen(rest);
        std::memcpy(w, rest, tail + 1);
      }
    }
  }
  Memory_Free(*out);
  *out = replaced;
}

void String_RegisterFunctions() {
  static const BuiltinRow kEntries[] = {
      {"string", F_String, 1, 0},
      {"string_format", F_StringFormat, 3, 0},
      {"chr", F_Chr, 1, 0},
      {"ansi_char", F_AnsiChar, 1, 0},
      {"ord", F_Ord, 1, 0},
      {"string_length", F_StringLength, 1, 0},
      {"string_byte_length", F_StringByteLength, 1, 0},
      {"string_pos", F_StringPos, 2, 0},
      {"string_count", F_StringCount, 2, 0},
      {"string_char_at", F_StringCharAt, 2, 0},
      {"string_ord_at", F_StringOrdAt, 2, 0},
      {"string_byte_at", F_StringByteAt, 2, 0},
      {"string_copy", F_StringCopy, 3, 0},
      {"string_delete", F_StringDelete, 3, 0},
      {"string_insert", F_StringInsert, 3, 0},
      {"string_set_byte_at", F_StringSetByteAt, 3, 0},
      {"string_replace", F_StringReplace, 3, 0},
      {"string_replace_all", F_StringReplaceAll, 3, 0},
      {"string_repeat", F_StringRepeat, 2, 0},
      {"string_lower", F_StringLower, 1, 0},
      {"string_upper", F_StringUpper, 1, 0},
      {"string_letters", F_StringLetters, 1, 0},
      {"string_digits", F_StringDigits, 1, 0},
      {"string_lettersdigits", F_StringLettersDigits, 1, 0},
      {"string_hash_to_newline", F_StringHashToNewline, 1, 0},
  };
  Builtin_AddRows(kEntries);
}
