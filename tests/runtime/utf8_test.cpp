/*
 * Checks the UTF-8 routines and the small text, floor and list helpers against fixed tables of
 * inputs and results. The UTF-8 tests move a read or write pointer through a buffer and check both
 * the character and where the pointer ends up. Cut-off sequences are tried in heap blocks of exact
 * size, where a read beyond the terminator leaves the allocation. The helper tests own the texts
 * they are handed, so a duplicated, joined or trimmed text goes back through Memory_Free.
 */
#include "runtime/containers.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A heap copy of exactly the text and its terminator, so any read past the end is caught.
std::unique_ptr<char[]> Exact(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

TEST(Utf8Test, EncodeAndDecodeRoundTrip) {
  const struct { int32_t codePoint; const char* bytes; } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // The zeroed buffer ends the text for EXPECT_STREQ whether or not the encoder writes a
    // terminator; the longest sequence takes four of the eight bytes.
    char buffer[8] = {};
    char* w = buffer;
    Utf8_Encode(&w, c.codePoint);
    EXPECT_STREQ(buffer, c.bytes) << std::hex << c.codePoint;
    EXPECT_EQ(w - buffer, static_cast<ptrdiff_t>(std::strlen(c.bytes)));

    // The added z shows that the first decode used exactly its own bytes. For 0x20AC the pointer
    // moves by 3 and the next decode must return z.
    auto text = Exact(std::string(c.bytes) + "z");
    const char* r = text.get();
    EXPECT_EQ(Utf8_Decode(&r), c.codePoint) << std::hex << c.codePoint;
    EXPECT_EQ(r - text.get(), static_cast<ptrdiff_t>(std::strlen(c.bytes)));
    EXPECT_EQ(Utf8_Decode(&r), 'z');
  }
}

TEST(Utf8Test, TruncatedSequenceStopsAtTheTerminator) {
  const struct { const char* bytes; int32_t length; ptrdiff_t stop; } cases[] = {
      {"ab\xE2", 3, 2},            // three-byte lead alone at the end
      {"ab\xE2\x82", 3, 2},        // one continuation missing
      {"\xF0\x9F\x98", 1, 0},      // four-byte lead, last byte missing
      {"\xC3", 1, 0},              // two-byte lead alone
  };
  for (const auto& c : cases) {
    auto text = Exact(c.bytes);
    EXPECT_EQ(Utf8_Length(text.get()), c.length) << c.bytes;
    // stop is the byte offset of the cut sequence, which counts as one character in length. For
    // "ab\xE2\x82" decoding starts at offset 2 and must leave the pointer at 4, on the terminator
    // and not behind it, or a loop over the text would run on.
    const char* r = text.get() + c.stop;
    EXPECT_EQ(Utf8_Decode(&r), kUtf8Truncated);
    EXPECT_EQ(*r, '\0');
    EXPECT_EQ(r, text.get() + std::strlen(c.bytes));
    // Comparisons and searches stop there as well.
    EXPECT_NE(Utf8_CompareNoCase(text.get(), "ab"), 0);
    EXPECT_EQ(Utf8_Find(text.get(), "q"), nullptr);
  }
}

TEST(Utf8Test, LengthCountsCharacters) {
  const struct { const char* text; int32_t length; } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9" "a", 2},
      {"\xE2\x82\xAC\xE2\x82\xAC", 2},
      {"\xF0\x9F\x98\x80" "a", 2},  // a four-byte character is one
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8_Length(c.text), c.length) << c.text;
  EXPECT_EQ(Utf8_Length(nullptr), 0);
}

TEST(Utf8Test, CompareNoCaseAndCompareN) {
  const struct { const char* a; const char* b; int32_t result; } noCase[] = {
      {"abc", "ABC", 0},
      {"", "", 0},
      {"abc", "abd", 'c' - 'd'},
      {"ABC", "abd", 'C' - 'd'},  // the stored code points, not the lowered ones
      {"ab", "abc", -'c'},
      {"abc", "ab", 'c'},
      {"\xC3\xA9", "\xC3\x89", 0xE9 - 0xC9},  // above ASCII the case is kept
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
  };
  // The result is the difference at the first mismatch, with the end of a text counting as 0: "ab"
  // against "abc" gives 0 - 99.
  for (const auto& c : noCase) EXPECT_EQ(Utf8_CompareNoCase(c.a, c.b), c.result) << c.a << " " << c.b;

  const struct { const char* a; const char* b; int32_t n; int32_t result; } prefix[] = {
      {"hello", "help", 3, 0},
      {"hello", "help", 4, 'l' - 'p'},
      {"ab", "ab", 5, 0},
      {"ab", "abc", 3, -'c'},
      {"x", "y", 0, 0},
      {"Ab", "ab", 1, 'A' - 'a'},
      {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b", 1, 0},
      {"\xF0\x9F\x98\x80" "a", "\xF0\x9F\x98\x80" "b", 2, 'a' - 'b'},
  };
  // n counts characters, not bytes, so n = 1 on the euro sign row covers three bytes and stops
  // before a and b. Case matters here: 'A' - 'a' is -32.
  for (const auto& c : prefix) EXPECT_EQ(Utf8_CompareN(c.a, c.b, c.n), c.result) << c.a << " " << c.b;
}

TEST(Utf8Test, FindReturnsTheCharacterPosition) {
  const struct { const char* text; const char* sought; ptrdiff_t at; } cases[] = {
      {"hello", "lo", 3},
      {"hello", "l", 2},
      {"hello", "", 0},
      {"hello", "hello", 0},
      {"hello", "hellos", -1},
      {"hello", "x", -1},
      {"", "", -1},
      {"", "a", -1},
      {"a\xE2\x82\xAC" "b", "\xE2\x82\xAC", 1},
      {"a\xF0\x9F\x98\x80" "b", "b", 5},
      {"aaa", "aa", 0},
  };
  for (const auto& c : cases) {
    // Positions are byte offsets: behind the four-byte character, b lies at 1 + 4 = 5. An empty
    // sought text matches at the start, except in an empty text, where the result is null.
    const char* found = Utf8_Find(c.text, c.sought);
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr) << c.text << " / " << c.sought;
    } else {
      EXPECT_EQ(found, c.text + c.at) << c.text << " / " << c.sought;
    }
  }
}

TEST(StringHelpersTest, TrimWhitespace) {
  const struct { const char* text; const char* trimmed; } cases[] = {
      {"  a b \t", "a b"},
      {"   ", ""},
      {"", ""},
      {"abc", "abc"},
      {"\r\n\x01x\x7F\x1F", "x\x7F"},
      {"abc\xC3\xA9", "abc"},  // bytes from 0x80 count as white space
      {"\xC3\xA9x", "x"},
  };
  for (const auto& c : cases) {
    // The field starts with a heap text because the routine replaces what it points to. Blanks
    // alone give an empty text, not null.
    char* field = String_Duplicate("old");
    String_TrimWhitespace(&field, c.text);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field, c.trimmed) << c.text;
    Memory_Free(field);
  }

  char* field = String_Duplicate("old");
  String_TrimWhitespace(&field, nullptr);
  EXPECT_EQ(field, nullptr);

  // The field's own text may be passed in.
  field = String_Duplicate("  same  ");
  // The new text has to be built before the old one is released, since both are the same memory
  // here.
  String_TrimWhitespace(&field, field);
  EXPECT_STREQ(field, "same");
  Memory_Free(field);
}

TEST(StringHelpersTest, DuplicateConcatAndBoundedLength) {
  EXPECT_EQ(String_Duplicate(nullptr), nullptr);
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  const struct { const char* a; const char* b; const char* joined; } cases[] = {
      {"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {"", "", ""}};
  for (const auto& c : cases) {
    char* joined = String_Concat(c.a, c.b);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined);
    // With one side null the result is still a fresh copy, so freeing it leaves the caller's
    // argument alone.
    EXPECT_NE(joined, c.a);
    EXPECT_NE(joined, c.b);
    Memory_Free(joined);
  }
  char* copy = String_Duplicate("text");
  EXPECT_STREQ(copy, "text");
  Memory_Free(copy);

  const char bytes[] = {'a', 'b', '\0', 'c'};
  // The count ends at the terminator or at the limit, whichever comes first: limit 4 stops at
  // index 2 on the terminator, limit 2 stops on the limit.
  EXPECT_EQ(String_LengthBounded(bytes, 4), 2);
  EXPECT_EQ(String_LengthBounded(bytes, 2), 2);
  EXPECT_EQ(String_LengthBounded("abc", 10), 3);
  EXPECT_EQ(String_LengthBounded(bytes, 0), 0);
}

TEST(StringHelpersTest, FloorFloat) {
  // Negative fractions tell floor from truncation (-1.5 gives -2), 1e10 does not fit a 32-bit
  // integer, and 8388607.5 is the largest float that still has a fraction.
  const struct { float x, floor; } cases[] = {
      {1.5f, 1.0f}, {-1.5f, -2.0f}, {2.0f, 2.0f}, {-0.25f, -1.0f}, {1e10f, 1e10f}, {8388607.5f, 8388607.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(Math_FloorFloat(c.x), c.floor) << c.x;
    EXPECT_EQ(Math_FloorFloat2(c.x), c.floor) << c.x;
  }
  // -0.0f compares equal to 0.0f, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(Math_FloorFloat(-0.0f)));
}

TEST(StringHelpersTest, TextListFreeAllReleasesEveryText) {
  NameArray_Init(&TextList, 4, 4);
  NameArray_Add(&TextList, String_Duplicate("one"));
  NameArray_Add(&TextList, String_Duplicate("two"));
  TextList_FreeAll();
  // Goes over the capacity and not just the two used slots: a pointer left behind would be freed
  // again by the second call.
  for (int32_t i = 0; i < TextList.m_capacity; ++i) EXPECT_EQ(NameArray_Get(&TextList, i), nullptr);
  TextList_FreeAll();  // nothing left to release
  NameArray_Free(&TextList);
}

}  // namespace
