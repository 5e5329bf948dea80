/*
 * Implements the script string builtins and the character-level helpers behind them. A builtin
 * first stores a default real 0 and reads its text arguments, mostly through ArgText, which never
 * gives null. It then builds its answer in place with ResultOfLength or hands a finished block to
 * ResultAdopt. Builtin positions count from 1, in characters except for the byte builtins, while
 * Utf8_IndexOf and Utf8_Substring count characters from 0. Results that can outgrow their text are
 * measured in 64 bits and passed to SizeRefused, and a refusal leaves the default in place.
 */
#include "runtime/builtins_string.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstring>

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
  // A count of zero or less returns p unchanged. The count is 64 bits wide, so callers can
  // subtract from an index without wrapping.
  for (; n > 0 && *p != '\0'; --n) Utf8_Decode(&p);
  return p;
}

// ChangeCase sizes its buffer with this, so it must agree with the number of bytes Utf8_Encode
// writes. Code 0xE9 takes 2 bytes and 0x20AC takes 3. A negative code becomes a huge unsigned
// number and counts as 4.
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
  // A text of exactly kStringMaxBytes is still accepted.
  if (bytes <= kStringMaxBytes) return false;
  Error_Raise("%s :: resulting string of %lld bytes is too large (limit %lld bytes)", CurrentName(),
              static_cast<long long>(bytes), static_cast<long long>(kStringMaxBytes));
  return true;
}

// Makes the result a string of n bytes for the caller to fill; the terminator is already there.
char* ResultOfLength(RValue& result, size_t n) {
  // The length is narrowed to 32 bits here, so a caller either asks SizeRefused first or passes a
  // length no greater than that of an existing text. The returned pointer belongs to the result's
  // string, and the caller must fill all n bytes.
  SharedString* s = SharedString_NewOfLength(static_cast<int32_t>(n));
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_STRING;
  result.str = s;
  return s->m_text;
}

void ResultBytes(RValue& result, const char* bytes, size_t n) {
  // The bytes need no terminator, so a slice from the middle of another text can be passed
  // directly.
  char* text = ResultOfLength(result, n);
  if (n > 0) std::memcpy(text, bytes, n);
}

// Makes the result a string that takes over a terminated memory-manager block.
void ResultAdopt(RValue& result, char* block) {
  // The block now belongs to the string and the caller must not free it. The count of 1 stands for
  // the result's own reference. The length is measured up to the first zero byte, and a null block
  // makes a string without text.
  auto* s = static_cast<SharedString*>(Memory_Alloc(sizeof(SharedString)));
  s->m_text = block;
  s->m_refCount = 1;
  s->m_length = block != nullptr ? static_cast<int32_t>(std::strlen(block)) : 0;
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_STRING;
  result.str = s;
}

// Text arguments; a string without text and a refused argument read as the empty text.
const char* ArgText(const RValue* args, int32_t i) {
  const char* text = Arg_GetString(args, i);
  return text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Conversion and characters.

RZL_BUILTIN(F_String) {
  Value_SetReal(&result, 0);
  char* text = Value_ToNewString(&args[0]);
  // A record's length is 32 bits: a huge array's text must not wrap it.
  if (SizeRefused(static_cast<int64_t>(std::strlen(text)))) {
    // A refused text was not adopted, so it is still this function's to free.
    Memory_Free(text);
    return;
  }
  ResultAdopt(result, text);
}

// Formats as "%<total + decimals>.<decimals>f" would, with the C locale and a buffer sized from the
// number: the width and the digits are the script's to choose.
RZL_BUILTIN(F_StringFormat) {
  Value_SetReal(&result, 0);
  // A string comes back as it is, and the width and decimals are ignored.
  if (args[0].kind == VALUE_STRING) {
    Value_SetString(&result, Value_GetText(&args[0]));
    return;
  }
  const double x = Arg_GetReal(args, 0);
  const int64_t total = Arg_GetInt32(args, 1);
  int64_t decimals = Arg_GetInt32(args, 2);
  // The sum is taken in 64 bits, so two int32 values cannot overflow it. A total of 5 with 2
  // decimals gives width 7, so 3.14159 becomes three spaces and 3.14. A total of -8 with 2
  // decimals gives -6: width 6, aligned left.
  int64_t width = total + decimals;
  const bool leftAlign = width < 0;  // the template then carries a '-' flag
  if (width < 0) width = -width;
  // Clamped only after the width is formed, so negative decimals still narrow the field: 5 and -2
  // give width 3 with no decimals.
  if (decimals < 0) decimals = 0;

  // At most 309 digits before the point, a sign and the point.
  const int64_t room = 320 + decimals;
  // Covers the scratch block and the result together, since the finished text is never longer than
  // the larger of the two.
  if (SizeRefused(std::max(room, width))) return;
  char* digits = static_cast<char*>(Memory_Alloc(static_cast<size_t>(room)));
  // to_chars writes no terminator, so the length comes from the end pointer it returns. If it
  // fails, the length is 0 and the result is padding alone.
  const std::to_chars_result res =
      std::to_chars(digits, digits + room, x, std::chars_format::fixed, static_cast<int>(decimals));
  const size_t length = res.ec == std::errc{} ? static_cast<size_t>(res.ptr - digits) : 0;
  const size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;

  // Length plus padding is the larger of the digits and the width: a number wider than its field
  // is kept whole.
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
  Value_SetReal(&result, 0);
  const int32_t code = Arg_GetInt32(args, 0);
  char bytes[4];
  char* end = bytes;
  // Negative codes land here too and keep their low 7 bits, so -191 gives 65, the letter A. A zero
  // is left out because it would end the text, and the result is empty.
  if (code <= 0x7F) {
    if ((code & 0x7F) != 0) *end++ = static_cast<char>(code & 0x7F);
  } else if (code <= 0x10FFFF) {
    // Utf8_Encode moves end forward. The highest code allowed here needs four bytes, which just
    // fill the buffer.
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
  Value_SetReal(&result, 0);
  // Makes one raw byte, not a UTF-8 character: 233 gives the single byte 0xE9, where chr gives two
  // bytes. Only the low 8 bits count, so 321 gives the same as 65, and 0 gives the empty text.
  const char byte = static_cast<char>(Arg_GetInt32(args, 0) & 0xFF);
  ResultBytes(result, &byte, byte != '\0' ? 1 : 0);
}

RZL_BUILTIN(F_Ord) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  // The empty text keeps the default 0. Decoding moves only the local pointer.
  if (*text != '\0') Value_SetReal(&result, Utf8_Decode(&text));
}

// ---------------------------------------------------------------------------------------------
// Lengths and positions.

RZL_BUILTIN(F_StringLength) {
  Value_SetReal(&result, 0);
  Value_SetReal(&result, Utf8_Length(ArgText(args, 0)));
}

RZL_BUILTIN(F_StringByteLength) {
  Value_SetReal(&result, 0);
  Value_SetReal(&result, static_cast<double>(std::strlen(ArgText(args, 0))));
}

RZL_BUILTIN(F_StringPos) {
  Value_SetReal(&result, 0);
  const char* substring = ArgText(args, 0);
  const char* text = ArgText(args, 1);
  // Utf8_IndexOf answers -1 for no match and for an empty substring, so both become 0 here.
  Value_SetReal(&result, Utf8_IndexOf(substring, text) + 1);
}

RZL_BUILTIN(F_StringCount) {
  Value_SetReal(&result, 0);
  const char* substring = ArgText(args, 0);
  const char* cursor = ArgText(args, 1);
  double count = 0;
  // The search resumes one character after the start of each match, so aa is counted three times
  // in aaaa, although string_replace_all replaces only two.
  while (*cursor != '\0') {
    const char* match = Utf8_Find(cursor, substring);
    if (match == nullptr) break;
    count += 1;
    cursor = NextChar(match);  // overlapping matches count too
  }
  Value_SetReal(&result, count);
}

// The character at a 1-based index (below 1 selects the first); null past the end.
const char* CharAt(const char* text, int32_t index) {
  // The clamped index is at least 1, so the skip count never goes negative. An empty text has no
  // character at any index and gives null.
  const char* p = SkipChars(text, std::max(index, 1) - int64_t{1});
  return *p != '\0' ? p : nullptr;
}

RZL_BUILTIN(F_StringCharAt) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  const char* p = CharAt(text, Arg_GetInt32(args, 1));
  // Past the end the answer is an empty string, not the default number 0.
  if (p == nullptr) {
    ResultBytes(result, "", 0);
    return;
  }
  ResultBytes(result, p, static_cast<size_t>(NextChar(p) - p));
}

RZL_BUILTIN(F_StringOrdAt) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  const char* p = CharAt(text, Arg_GetInt32(args, 1));
  // Past the end the answer is -1, while ord answers 0 for an empty text.
  Value_SetReal(&result, p != nullptr ? Utf8_Decode(&p) : -1);
}

RZL_BUILTIN(F_StringByteAt) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  const int64_t position = Arg_GetInt32(args, 1);
  const auto length = static_cast<int64_t>(std::strlen(text));
  // An empty text answers 0. It has to leave here because the clamp below needs an upper bound of
  // at least 1.
  if (length == 0) return;
  // Positions off either end select the nearest byte: in a text of 3 bytes, 0 reads the first and
  // 9 the last.
  const int64_t at = std::clamp<int64_t>(position, 1, length) - 1;
  // The byte is read as signed, so 0xE9 gives -23, not 233.
  Value_SetReal(&result, static_cast<int8_t>(text[at]));
}

// ---------------------------------------------------------------------------------------------
// Editing.

RZL_BUILTIN(F_StringCopy) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  // An index below 1 is moved to 1 without shortening the count: copying 2 characters of abcd from
  // -1 gives ab. A start past the end or a count of zero or less gives the empty text.
  const int32_t index = std::max(Arg_GetInt32(args, 1), 1);
  const int32_t count = std::max(Arg_GetInt32(args, 2), 0);
  const char* begin = SkipChars(text, index - int64_t{1});
  const char* end = SkipChars(begin, count);
  ResultBytes(result, begin, static_cast<size_t>(end - begin));
}

RZL_BUILTIN(F_StringDelete) {
  Value_SetReal(&result, 0);
  // Utf8_DeleteRange edits in place, so it works on a copy. The text can only shrink, so no size
  // check is needed.
  char* copy = String_Duplicate(ArgText(args, 0));
  Utf8_DeleteRange(copy, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  ResultAdopt(result, copy);
}

RZL_BUILTIN(F_StringInsert) {
  Value_SetReal(&result, 0);
  const char* substring = ArgText(args, 0);
  const char* text = ArgText(args, 1);
  // One past the last character is allowed and means append: inserting into ab at 99 is treated as
  // index 3. Anything below 1 inserts at the front.
  const int64_t index = std::clamp<int64_t>(Arg_GetInt32(args, 2), 1, int64_t{Utf8_Length(text)} + 1);
  const char* at = SkipChars(text, index - 1);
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
  Value_SetReal(&result, 0);
  char* copy = String_Duplicate(ArgText(args, 0));
  const int64_t position = Arg_GetInt32(args, 1);
  const int32_t byte = Arg_GetInt32(args, 2);
  // The position counts bytes, not characters. Outside the text the error is reported and the
  // unchanged copy becomes the result.
  if (position < 1 || position > static_cast<int64_t>(std::strlen(copy))) {
    Error_Report("string_set_byte_at : index beyond end of string", false);
  } else {
    copy[position - 1] = static_cast<char>(byte & 0xFF);
  }
  // Measured again: a zero byte ends the text.
  Value_SetString(&result, copy);
  Memory_Free(copy);
}

void Replace(RValue& result, RValue* args, bool all) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  const char* substring = ArgText(args, 1);
  const char* replacement = ArgText(args, 2);
  // Must start as null because Utf8_ReplaceText frees the old block before storing its own.
  // ArgText never passes a null text, so a null afterwards means the size was refused, and the
  // default 0 stays.
  char* out = nullptr;
  Utf8_ReplaceText(&out, text, substring, replacement, all);
  if (out != nullptr) ResultAdopt(result, out);
}

RZL_BUILTIN(F_StringReplace) { Replace(result, args, false); }

RZL_BUILTIN(F_StringReplaceAll) {
  Replace(result, args, true);
}

RZL_BUILTIN(F_StringRepeat) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  // A negative count becomes 0, which gives the empty text.
  const int64_t count = std::max(Arg_GetInt32(args, 1), 0);
  const auto length = static_cast<int64_t>(std::strlen(text));
  if (SizeRefused(length * count)) return;  // both below 2^31: the product fits
  char* out = ResultOfLength(result, static_cast<size_t>(length * count));
  for (int64_t i = 0; i < count; ++i) std::memcpy(out + i * length, text, static_cast<size_t>(length));
}

// Simple case mappings of Unicode, the same on every machine whatever the process locale.
int32_t MapCase(int32_t c, bool upper) {
  // Codes outside the Unicode range are returned unchanged and never reach utf8proc.
  if (c < 0 || c >= 0x110000) return c;
  return upper ? utf8proc_toupper(c) : utf8proc_tolower(c);
}

// Characters without a mapping keep their bytes as they were, valid or not.
void ChangeCase(RValue& result, RValue* args, bool upper) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  int64_t size = 0;
  // This pass only measures and the next one writes. Both must decide alike for each character, or
  // the second would overrun the buffer.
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

// Plain ranges do not depend on the locale and give false for the bytes of multi-byte characters,
// whether char is signed or not.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }

// Multi-byte characters have no byte below 0x80, so a byte filter keeps exactly the ASCII ones.
void Filter(RValue& result, RValue* args, bool (*keep)(char)) {
  Value_SetReal(&result, 0);
  const char* text = ArgText(args, 0);
  size_t n = 0;
  // Counts the kept bytes first so that the result is created at its exact size. That size cannot
  // exceed the text's, so no limit check is needed. The digits filter also drops signs and points:
  // -3.5 becomes 35.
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
  Value_SetReal(&result, 0);
  char* owned = nullptr;
  const char* text;
  // A string is read in place, and any other kind is converted into a block of its own, which
  // owned remembers for the end.
  if (args[0].Kind() == VALUE_STRING) {
    text = Value_GetText(&args[0]);
    if (text == nullptr) text = "";
  } else {
    owned = Value_ToNewString(&args[0]);
    text = owned;
  }
  // '#' and '\' are single bytes that no multi-byte character contains.
  int64_t size = 0;
  // A # becomes two bytes unless a backslash stands right before it; then both characters stay in
  // the output. So a#b needs 4 bytes. Testing p == text first keeps p[-1] from reading before the
  // start.
  for (const char* p = text; *p != '\0'; ++p) size += (*p == '#' && (p == text || p[-1] != '\\')) ? 2 : 1;
  if (!SizeRefused(size)) {
    char* out = ResultOfLength(result, static_cast<size_t>(size));
    for (const char* p = text; *p != '\0'; ++p) {
      // Must be the same condition as in the measuring loop, as the buffer was sized by it.
      if (*p == '#' && (p == text || p[-1] != '\\')) {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        *out++ = *p;
      }
    }
  }
  // Placed after the size check so that the converted text is released on a refusal too.
  Memory_Free(owned);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

char* Value_ToNewString(const RValue* value) {
  // The block, its capacity and the cursor are passed by address so that Value_ToString can move
  // and enlarge the block. Trimming relies on the cursor being left at the end of the text. The
  // caller owns the block and releases it with Memory_Free.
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
  // Steps back one character at a time: bytes of the form 10xxxxxx continue a character and are
  // skipped, so only first bytes are compared. The first hit is therefore the last occurrence of
  // either character.
  while (p > text) {
    --p;
    while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
    if (*p == c1 || *p == c2) return p;
  }
  return nullptr;
}

int32_t Utf8_IndexOf(const char* needle, const char* haystack) {
  // An empty text on either side counts as no match, even when both are empty.
  if (needle == nullptr || haystack == nullptr || *needle == '\0' || *haystack == '\0') return -1;
  const int32_t n = Utf8_Length(needle);
  int32_t index = 0;
  // The index counts characters, not bytes: a b that follows a two-byte character is found at 1,
  // not 2.
  for (const char* p = haystack; *p != '\0'; p = NextChar(p), ++index) {
    if (Utf8_CompareN(p, needle, n) == 0) return index;
  }
  return -1;
}

void Utf8_Substring(char** out, const char* text, int32_t start, int32_t count) {
  // The old block goes before the text is read, so text must not point into it, and *out must hold
  // null or a memory-manager block on entry.
  Memory_Free(*out);
  if (text == nullptr) text = "";
  // A negative start is taken as 0 without shortening the count, and a start past the end gives
  // the empty text.
  const char* begin = SkipChars(text, std::max(start, 0));
  const char* end = SkipChars(begin, std::max(count, 0));
  const auto n = static_cast<size_t>(end - begin);
  char* copy = static_cast<char*>(Memory_Alloc(n + 1));
  std::memcpy(copy, begin, n);
  copy[n] = '\0';
  *out = copy;
}

void Text_AppendAlloc(char** cursor, const char* suffix) {
  // The joined text is built before the old block is freed, because it is read from that block.
  // *cursor must be the start of the block, not a position inside it.
  char* joined = String_Concat(*cursor, suffix);
  Memory_Free(*cursor);
  *cursor = joined;
}

void Utf8_DeleteRange(char* text, int32_t index, int32_t count) {
  // An index is 1-based here. A null text, a count of zero or less, or an index outside the text
  // changes nothing.
  if (text == nullptr || count <= 0 || index < 1) return;
  const int32_t length = Utf8_Length(text);
  if (index > length) return;
  // Limits the count to what is left: in a text of 5, index 4 with count 9 removes 5 - 4 + 1 = 2
  // characters. The 64-bit arithmetic keeps the limit from wrapping.
  const int32_t n = std::min<int64_t>(count, int64_t{length} - index + 1);
  char* from = const_cast<char*>(SkipChars(text, index - 1));
  const char* to = SkipChars(from, n);
  // The ranges can overlap, so this has to be memmove. The extra byte carries the terminator
  // along.
  std::memmove(from, to, std::strlen(to) + 1);
}

void Utf8_ReplaceText(char** out, const char* text, const char* substring, const char* replacement, bool all) {
  char* replaced = nullptr;
  if (text != nullptr) {
    if (substring == nullptr || *substring == '\0' || *text == '\0') {
      // With nothing to search for or in, the result is still a new block, so the caller owns a
      // copy either way.
      replaced = String_Duplicate(text);
    } else {
      if (replacement == nullptr) replacement = "";
      const int32_t n = Utf8_Length(substring);
      const auto replacementLength = static_cast<int64_t>(std::strlen(replacement));
      // Calls back with each match [begin, end), left to right, without overlaps.
      auto forEachMatch = [&](auto&& onMatch) {
        for (const char* p = text; *p != '\0';) {
          if (Utf8_CompareN(p, substring, n) != 0) {
            p = NextChar(p);
            continue;
          }
          // The end of a match is found by walking the text itself. Scanning resumes there, so aa
          // matches twice in aaaa.
          const char* end = SkipChars(p, n);
          onMatch(p, end);
          p = end;
          if (!all) break;
        }
      };
      // Sized first, so that a result too large to exist is refused before anything is allocated.
      int64_t size = static_cast<int64_t>(std::strlen(text));
      // Each match adds the replacement's length and takes away its own: replacing - by -- in
      // a-b-c gives 5 + 1 + 1 = 7 bytes.
      forEachMatch([&](const char* begin, const char* end) { size += replacementLength - (end - begin); });
      // On a refusal replaced stays null, and that is what the caller finds in *out.
      if (!SizeRefused(size)) {
        replaced = static_cast<char*>(Memory_Alloc(static_cast<size_t>(size) + 1));
        char* w = replaced;
        const char* rest = text;
        // rest marks the start of the text not yet copied. For a-b-c this writes a, the
        // replacement, b and the replacement again, and leaves c for the tail.
        forEachMatch([&](const char* begin, const char* end) {
          std::memcpy(w, rest, static_cast<size_t>(begin - rest));
          w += begin - rest;
          std::memcpy(w, replacement, static_cast<size_t>(replacementLength));
          w += replacementLength;
          rest = end;
        });
        const size_t tail = std::strlen(rest);
        // Copies what follows the last match, or the whole text when there was none, together with
        // its terminator.
        std::memcpy(w, rest, tail + 1);
      }
    }
  }
  // The old block is freed only after all reading is done, so text may be the very block *out
  // holds.
  Memory_Free(*out);
  *out = replaced;
}

void String_RegisterFunctions() {
  // The first number is the argument count and must cover the indexes its function reads:
  // string_insert reads arguments 0 to 2 and has 3.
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
