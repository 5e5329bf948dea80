/*
 * Checks the passage between UTF-8 text and the UTF-16 units in which scripts count and index.
 * Units and Back wrap the two directions and copy the result into standard containers before the
 * runtime object goes away. The other tests look at single units, at decoding of malformed bytes
 * by Utf8Reader, and at searching and digit parsing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scriptobj/utf16_string.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

namespace {

using core_Utf16 = ScriptObjTest;

std::vector<uint16_t> Units(const char* text) {
  C_UTF16String s(text);
  // Copied out by count because the units belong to s, which ends with this function.
  return std::vector<uint16_t>(s.m_units, s.m_units + s.m_count);
}

std::string Back(std::vector<uint16_t> units) {
  RValue out;
  JS_UTF16ToString(units.data(), 0, static_cast<int32_t>(units.size()), &out);
  std::string s = Value_GetText(&out);
  Value_Free(&out);
  return s;
}

// U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
// give 0xDE00. Indexes outside the four units read as 0.
TEST_F(core_Utf16, CopiesCountUnitsAsScriptsDo) {
  const char* text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, e-acute, U+1F600
  EXPECT_EQ(Units(text), (std::vector<uint16_t>{0x61, 0xE9, 0xD83D, 0xDE00}));
  RValue value = vm::Str(text);
  const uint16_t expected[] = {0x61, 0xE9, 0xD83D, 0xDE00, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(JS_UnitAt(&value, i), expected[i]) << i;
  EXPECT_EQ(JS_UnitAt(&value, -1), 0);
  Value_Free(&value);
  EXPECT_EQ(Units("\xD0\x96"), (std::vector<uint16_t>{0x416}));
  EXPECT_TRUE(Units("").empty());
}

// A byte that starts no complete sequence is returned as its own value and the reader moves on by
// one, so the cut sequence E2 82 yields two code points, while the complete E2 82 AC yields the
// single 0x20AC.
TEST_F(core_Utf16, BrokenBytesReadAsThemselvesAndNeverPastTheText) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<int32_t> codePoints;
  } cases[] = {
      {"ends in a four-byte lead", "ab\xF0", {'a', 'b', 0xF0}},
      {"three-byte sequence cut by the end", "x\xE2\x82", {'x', 0xE2, 0x82}},
      {"stray continuation byte", "\x80z", {0x80, 'z'}},
      {"lead byte 0xF8", "\xF8\x80", {0xF8, 0x80}},
      {"lead byte 0xFF", "\xFF", {0xFF}},
      {"whole sequence", "\xE2\x82\xAC", {0x20AC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Exactly the text's bytes on the heap: any read past them is an overflow under ASan.
    const size_t n = c.bytes.size();
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c.bytes.data(), n);
    // The buffer has no terminator, so the length given here is the reader's only bound.
    Utf8Reader reader{exact.get(), exact.get(), static_cast<int32_t>(n)};
    std::vector<int32_t> got;
    while (reader.cursor < exact.get() + n) got.push_back(Utf8Reader_Next(&reader));
    EXPECT_EQ(got, c.codePoints);
    EXPECT_EQ(Utf8Reader_Next(&reader), 0) << "the end reads as 0";

    // C_UTF16String receives only a pointer and has to find the end itself, hence a second copy
    // with a terminator.
    std::unique_ptr<char[]> terminated(new char[n + 1]);
    std::memcpy(terminated.get(), c.bytes.data(), n);
    terminated[n] = '\0';
    C_UTF16String s(terminated.get());
    ASSERT_EQ(s.m_count, static_cast<int32_t>(c.codePoints.size()));
    // Units can be compared with code points directly because no row goes above 0xFFFF, so none
    // needs a surrogate pair.
    for (int32_t i = 0; i < s.m_count; ++i) EXPECT_EQ(s.m_units[i], c.codePoints[i]);
  }
}

// Only a high surrogate followed by a low one is joined into four bytes; any other half is written
// as three bytes of its own.
TEST_F(core_Utf16, UnitsBackToUtf8) {
  EXPECT_EQ(Back({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Back({0xD83D}), "\xED\xA0\xBD") << "a lone high surrogate writes three bytes";
  EXPECT_EQ(Back({0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD") << "reversed halves are two code points";
  EXPECT_EQ(Back({0x7F}), "\x7F");
  EXPECT_EQ(Back({0x416, 0x20AC}), "\xD0\x96\xE2\x82\xAC");
  std::vector<uint16_t> units = {'a', 'b', 'c', 'd'};
  RValue out;
  // The arguments are start and count: 1 and 2 give "bc", where an end index of 2 would give only
  // "b".
  JS_UTF16ToString(units.data(), 1, 2, &out);
  EXPECT_STREQ(Value_GetText(&out), "bc");
  Value_Free(&out);
}

// An empty search returns the start, limited to the length, so 10 becomes 4. A match must fit
// completely: "ca" from index 3 fails because only one unit is left. The last row searches for "a"
// from 1 and so finds 3 and not 0.
TEST_F(core_Utf16, IndexOfAndDigits) {
  const uint16_t text[] = {'a', 'b', 'c', 'a'};
  const uint16_t ca[] = {'c', 'a'};
  const uint16_t abc[] = {'b', 'c', 'a'};
  struct Case {
    const uint16_t* search;
    int32_t count;
    int32_t start;
    int32_t expected;
  } cases[] = {
      {ca, 0, 10, 4}, {ca, 0, 2, 2}, {ca, 2, 0, 2}, {ca, 2, 3, -1},
      {abc, 3, 2, -1}, {abc, 3, 1, 1}, {ca, 1, 4, -1}, {ca + 1, 1, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JS_UTF16IndexOf(text, 4, c.search, c.count, c.start), c.expected)
        << "count " << c.count << " start " << c.start;
  }
  // Letters of either case count on from 10, so z is 35 and valid only in radix 36. A value that
  // reaches the radix gives -1, as 9 does in radix 8.
  struct Digit {
    char c;
    int32_t radix;
    int32_t value;
  } digits[] = {{'z', 36, 35}, {'z', 16, -1}, {'Z', 36, 35}, {'f', 16, 15}, {'F', 16, 15},
                {'9', 10, 9},  {'9', 8, -1},  {'1', 2, 1},   {'.', 36, -1}};
  for (const Digit& d : digits) {
    EXPECT_EQ(JS_DigitValue(d.c, d.radix), d.value) << d.c << " radix " << d.radix;
    EXPECT_EQ(JS_IsDigit(d.c, d.radix), d.value >= 0);
  }
}

}  // namespace
