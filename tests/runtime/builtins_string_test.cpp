/*
 * Checks the string builtins and the UTF-8 text helpers below them: conversion, searching,
 * editing, case mapping, formatting and size limits. Cases built with S and R pass through Run,
 * which calls the builtin, compares the result and releases it together with the arguments.
 * Positions and lengths count characters unless a function works on bytes, so many texts mix
 * one-byte and longer characters. Tests that share a value between calls or expect an error keep
 * their own loops, because ownership and messages differ there. The helper tests use neither
 * fixture nor builtin table and free their buffers themselves.
 */
#include "runtime/string_builtins.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// A call and the string or real it must give.
struct Case {
  const char* fn;
  // Owned by the case: Run frees these after the call, so a case can run only once and a value
  // with a single reference may stand in only one case.
  std::vector<RValue> args;
  std::string text;       // expected text of a string result
  // Any value other than kNoReal makes Run expect a number and ignore the text.
  double real = kNoReal;  // expected number instead, when set

  // A marker far outside the results tested here. A case cannot expect this very number, as Run
  // would then compare the text instead.
  static constexpr double kNoReal = -1e300;
};

// The bytes of a string result; its record's length must match the text.
std::string StringOf(const RValue& v) {
  // Failures come back as a text in angle brackets, so a comparison with the expected text fails
  // and shows the cause instead of reading through a null pointer.
  if (v.Kind() != VALUE_STRING) return "<kind " + std::to_string(v.Kind()) + ">";
  if (v.str == nullptr || v.str->m_text == nullptr) return "<no text>";
  const std::string text(v.str->m_text);
  // The record stores its length apart from the bytes. A builtin that shortens a text but keeps
  // the old length is caught here.
  if (static_cast<size_t>(v.str->m_length) != text.size()) return "<length " + std::to_string(v.str->m_length) + ">";
  return text;
}

// Builds a label such as string_pos("c", "abc") in outline, with Text supplying the arguments. It
// has to run before the arguments are freed.
std::string Describe(const Case& c) {
  std::string what = std::string(c.fn) + "(";
  for (size_t i = 0; i < c.args.size(); ++i) what += (i ? ", " : "") + Text(c.args[i]);
  return what + ")";
}

// Loads the table with the string set alone and clears it again afterwards. Run carries the
// table-driven tests; it is static because it needs no state of the fixture.
class StringBuiltinsTest : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    String_RegisterFunctions();
  }
  void TearDown() override { BuiltinFunction_FreeAll(); }

  // Every case gives its result and raises nothing.
  static void Run(std::vector<Case>& cases) {
    ScriptErrorCatcher catcher;
    for (Case& c : cases) {
      RValue r = CallBuiltin(c.fn, c.args);
      // The marker is copied, never computed, so comparing it exactly is reliable.
      if (c.real != Case::kNoReal) {
        EXPECT_EQ(r.Kind(), VALUE_REAL) << Describe(c);
        // The kind is tested first, so that real is not read from a result that holds something
        // else.
        EXPECT_TRUE(r.Kind() == VALUE_REAL && SameReal(r.real, c.real)) << Describe(c) << " gave " << Text(r);
      } else {
        EXPECT_EQ(StringOf(r), c.text) << Describe(c);
      }
      EXPECT_EQ(catcher.TakeOne(), "") << Describe(c);
      // Released last, since the failure texts above still read both the result and the arguments.
      Value_Free(&r);
      FreeAll(c.args);
    }
  }
};

// A value carrying a data structure's mark in the top bits of its kind word.
RValue Marked(RValue v) {
  // Only a bit above the kind itself is set, so code that compares the whole word with
  // VALUE_STRING no longer sees a string, while the contents stay the same.
  v.kind |= 0x01000000u;
  return v;
}

// Leaves real at its marker, which makes Run compare the text.
Case S(const char* fn, std::vector<RValue> args, std::string text) { return Case{fn, std::move(args), std::move(text)}; }
// The empty text is unused, as a set real takes precedence in Run.
Case R(const char* fn, std::vector<RValue> args, double real) { return Case{fn, std::move(args), "", real}; }

TEST_F(StringBuiltinsTest, RegistersEveryNameWithItsCount) {
  const std::pair<const char*, int32_t> rows[] = {
      {"string", 1},           {"string_format", 3},        {"chr", 1},
      {"ansi_char", 1},        {"ord", 1},                  {"string_length", 1},
      {"string_byte_length", 1}, {"string_pos", 2},         {"string_count", 2},
      {"string_char_at", 2},   {"string_ord_at", 2},        {"string_byte_at", 2},
      {"string_copy", 3},      {"string_delete", 3},        {"string_insert", 3},
      {"string_set_byte_at", 3}, {"string_replace", 3},     {"string_replace_all", 3},
      {"string_repeat", 2},    {"string_lower", 1},         {"string_upper", 1},
      {"string_letters", 1},   {"string_digits", 1},        {"string_lettersdigits", 1},
      {"string_hash_to_newline", 1},
  };
  for (const auto& [name, count] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(name, &id)) << name;
    // Start values that no row expects, so an output left unwritten is noticed.
    int32_t argc = -99;
    uint8_t flag = 99;
    BuiltinFunction_GetInfo(id, nullptr, nullptr, &argc, &flag);
    EXPECT_EQ(argc, count) << name;
    EXPECT_EQ(flag, 0) << name;
  }
}

// The width of string_format is total plus decimals: 3 and 2 make 5 characters, hence " 3.14", and
// -6 and 1 make -5, hence "7.0" with two spaces after it. Codes are cut to whole numbers, so
// chr(65.9) is "A". ansi_char keeps the low 8 bits: 0x1E9 becomes the byte 0xE9, and 256 becomes a
// zero byte, which is an empty text.
TEST_F(StringBuiltinsTest, ConversionAndCharacters) {
  RValue row = Undef();
  MakeRow(&row, {1, 2, 3});
  std::vector<Case> cases = {
      S("string", {Num(3)}, "3"),
      S("string", {Num(2.5)}, "2.50"),
      S("string", {Num(-0.004)}, "-0.00"),
      S("string", {Bool(1)}, "1"),
      S("string", {I64(-9000000000)}, "-9000000000"),
      S("string", {Undef()}, "undefined"),
      S("string", {row}, "{ { 1,2,3 },  }"),
      S("string", {Str("h\xC3\xA9")}, "h\xC3\xA9"),
      S("string_format", {Num(3.14159), Num(3), Num(2)}, " 3.14"),
      S("string_format", {Num(12.345), Num(3), Num(2)}, "12.35"),
      S("string_format", {Num(-0.001), Num(0), Num(2)}, "-0.00"),
      S("string_format", {Num(2.5), Num(0), Num(0)}, "2"),  // ties to even, as printf rounds
      S("string_format", {Num(7), Num(1), Num(-1)}, "7"),   // no decimals below zero
      S("string_format", {Num(7), Num(-6), Num(1)}, "7.0  "),  // a negative width aligns left
      S("string_format", {Str("abc"), Num(3), Num(2)}, "abc"),
      S("string_format", {Str(""), Num(3), Num(2)}, ""),
      S("string_format", {Marked(Str("7")), Num(3), Num(1)}, " 7.0"),  // a marked string is formatted
      S("chr", {Num(65)}, "A"),
      S("chr", {Num(233)}, "\xC3\xA9"),
      S("chr", {Num(8364)}, "\xE2\x82\xAC"),
      S("chr", {Num(0x1F600)}, "\xF0\x9F\x98\x80"),  // whole, as the readers take it
      S("chr", {Num(0x110041)}, "\xE0\x81\x81"),     // beyond Unicode: three bytes of the low 16 bits
      S("chr", {Num(0)}, ""),
      S("chr", {Num(-191)}, "A"),  // negative codes keep their low 7 bits
      S("chr", {Num(65.9)}, "A"),
      S("ansi_char", {Num(0x1E9)}, "\xE9"),
      S("ansi_char", {Num(256)}, ""),
      R("ord", {Str("\xC3\xA9")}, 233),
      R("ord", {Str("")}, 0),
      R("ord", {Str("\xF0\x9F\x98\x80!")}, 0x1F600),
      R("ord", {Num(7)}, '7'),
  };
  Run(cases);  // releases the row too
}

// Positions start at 1. string_char_at and string_ord_at treat lower ones as 1 but find nothing
// past the end, while string_byte_at also moves 99 back to the last byte. Its bytes are signed:
// 0xC3 is 195, read as 195 - 256 = -61. string_count lets matches overlap, so "aa" occurs three
// times in "aaaa". A number is converted first: -12.5 becomes "-12.50", six characters long.
TEST_F(StringBuiltinsTest, LengthsAndPositions) {
  const char* hello = "h\xC3\xA9llo";  // 5 characters, 6 bytes
  std::vector<Case> cases = {
      R("string_length", {Str(hello)}, 5),
      R("string_length", {Str("")}, 0),
      R("string_length", {Num(-12.5)}, 6),
      R("string_length", {Str("\xF0\x9F\x98\x80x")}, 2),
      R("string_byte_length", {Str(hello)}, 6),
      R("string_pos", {Str(""), Str("abc")}, 0),
      R("string_pos", {Str("c"), Str("abc")}, 3),
      R("string_pos", {Str("x"), Str("abc")}, 0),
      R("string_pos", {Str("a"), Str("")}, 0),
      R("string_pos", {Str("l"), Str(hello)}, 3),  // counted in characters
      R("string_pos", {Str("abcd"), Str("abc")}, 0),
      R("string_count", {Str("aa"), Str("aaaa")}, 3),
      R("string_count", {Str(""), Str("abc")}, 3),
      R("string_count", {Str("a"), Str("")}, 0),
      R("string_count", {Str("\xC3\xA9"), Str("\xC3\xA9x\xC3\xA9")}, 2),
      S("string_char_at", {Str("abc"), Num(0)}, "a"),
      S("string_char_at", {Str("abc"), Num(-5)}, "a"),
      S("string_char_at", {Str("abc"), Num(3)}, "c"),
      S("string_char_at", {Str("abc"), Num(4)}, ""),
      S("string_char_at", {Str(hello), Num(2)}, "\xC3\xA9"),
      S("string_char_at", {Str(""), Num(1)}, ""),
      R("string_ord_at", {Str("abc"), Num(4)}, -1),
      R("string_ord_at", {Str("abc"), Num(0)}, 'a'),
      R("string_ord_at", {Str(hello), Num(2)}, 233),
      R("string_ord_at", {Str(""), Num(1)}, -1),
      R("string_byte_at", {Str("\xC3\xA9"), Num(1)}, -61),
      R("string_byte_at", {Str("\xC3\xA9"), Num(2)}, -87),
      R("string_byte_at", {Str("abc"), Num(0)}, 'a'),
      R("string_byte_at", {Str("abc"), Num(99)}, 'c'),
      R("string_byte_at", {Str(""), Num(1)}, 0),
  };
  Run(cases);
}

// string_copy takes position 0 as 1, but string_delete then changes nothing, and string_insert
// moves a position into the text. Copying 2147483647 characters from position 2 must stop at the
// end without the sum overflowing. Replaced matches do not overlap: "aaa" with "aa" to "b" gives
// "ba". string_set_byte_at stores the low byte, so 0x158 writes 0x58, "X".
TEST_F(StringBuiltinsTest, Editing) {
  std::vector<Case> cases = {
      S("string_copy", {Str("hello"), Num(2), Num(3)}, "ell"),
      S("string_copy", {Str("hello"), Num(0), Num(2)}, "he"),
      S("string_copy", {Str("hello"), Num(4), Num(10)}, "lo"),
      S("string_copy", {Str("hello"), Num(9), Num(2)}, ""),
      S("string_copy", {Str("hello"), Num(2), Num(-1)}, ""),
      S("string_copy", {Str("h\xC3\xA9llo"), Num(2), Num(2)}, "\xC3\xA9l"),
      S("string_copy", {Str("hello"), Num(2), Num(2147483647)}, "ello"),
      S("string_delete", {Str("hello"), Num(2), Num(2)}, "hlo"),
      S("string_delete", {Str("hello"), Num(0), Num(2)}, "hello"),
      S("string_delete", {Str("hello"), Num(4), Num(99)}, "hel"),
      S("string_delete", {Str("hello"), Num(6), Num(1)}, "hello"),
      S("string_delete", {Str("hello"), Num(1), Num(0)}, "hello"),
      S("string_delete", {Str("\xC3\xA9\xE2\x82\xAC!"), Num(1), Num(2)}, "!"),
      S("string_insert", {Str("X"), Str("abc"), Num(0)}, "Xabc"),
      S("string_insert", {Str("X"), Str("abc"), Num(99)}, "abcX"),
      S("string_insert", {Str("X"), Str("\xC3\xA9\xC3\xA9"), Num(2)}, "\xC3\xA9X\xC3\xA9"),
      S("string_insert", {Str(""), Str(""), Num(1)}, ""),
      S("string_set_byte_at", {Str("abc"), Num(2), Num(0x158)}, "aXc"),
      S("string_set_byte_at", {Str("abc"), Num(2), Num(0)}, "a"),  // a zero byte ends the text
      S("string_replace", {Str("a-b-c"), Str("-"), Str("+")}, "a+b-c"),
      S("string_replace_all", {Str("a-b-c"), Str("-"), Str("+")}, "a+b+c"),
      S("string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba"),
      S("string_replace_all", {Str("abc"), Str(""), Str("x")}, "abc"),
      S("string_replace_all", {Str(""), Str("a"), Str("x")}, ""),
      S("string_replace_all", {Str("a\xC3\xA9" "a\xC3\xA9"), Str("\xC3\xA9"), Str("")}, "aa"),
      S("string_replace", {Str("xyz"), Str("q"), Str("!")}, "xyz"),
      S("string_replace_all", {Num(1001), Num(0), Str("o")}, "1oo1"),
      S("string_repeat", {Str("ab"), Num(3)}, "ababab"),
      S("string_repeat", {Str("ab"), Num(0)}, ""),
      S("string_repeat", {Str("ab"), Num(-4)}, ""),
      S("string_repeat", {Str(""), Num(1000000)}, ""),
      S("string_letters", {Str("a1\xC3\xA9Z")}, "aZ"),
      S("string_digits", {Str("a1b2")}, "12"),
      S("string_lettersdigits", {Str("a-1 \xC3\xA9_B")}, "a1B"),
      S("string_hash_to_newline", {Str("a#b")}, "a\r\nb"),
      S("string_hash_to_newline", {Str("a\\#b")}, "a\\#b"),
      S("string_hash_to_newline", {Str("#")}, "\r\n"),
      S("string_hash_to_newline", {Str("")}, ""),
      S("string_hash_to_newline", {Num(12)}, "12"),
      S("string_hash_to_newline", {Undef()}, "undefined"),
  };
  Run(cases);
}

// The same record goes into three editing calls. Each result must be another record, and the
// original must keep its bytes and its single reference.
TEST_F(StringBuiltinsTest, EditingNeverChangesTheArgument) {
  RValue text = Str("hello");
  SharedString* record = text.str;
  for (const char* fn : {"string_delete", "string_set_byte_at", "string_upper"}) {
    // Copying text here adds no reference, so the arguments are not freed in the loop; the single
    // release at the end covers them.
    std::vector<RValue> args = {text, Num(1), Num(88)};
    // string_upper takes one argument, so the position and the value are dropped for it.
    if (std::strcmp(fn, "string_upper") == 0) args.resize(1);
    RValue r = CallBuiltin(fn, args);
    EXPECT_NE(r.str, record) << fn;
    Value_Free(&r);
  }
  EXPECT_STREQ(record->m_text, "hello");
  EXPECT_EQ(record->m_refCount, 1);
  Value_Free(&text);
}

// Case mappings are Unicode's, whatever the process locale says, and the locale is left alone.
TEST_F(StringBuiltinsTest, CaseConversionIgnoresTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the text its pointer refers
  // to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // In the "C" locale the library's own case functions change only ASCII letters, so the accented,
  // Greek and Cyrillic rows would fail if the builtins relied on them.
  std::setlocale(LC_ALL, "C");
  // Some literals are split in two because a hex escape takes in all hex digits that follow:
  // "\xFF" joined to "ABCD" would be read as one oversized escape. Where a mapping changes the
  // byte length, the result cannot be written over the source in place: the two bytes of ß become
  // three.
  std::vector<Case> cases = {
      S("string_upper", {Str("abc xyz 09")}, "ABC XYZ 09"),
      S("string_lower", {Str("ABC XYZ 09")}, "abc xyz 09"),
      S("string_upper", {Str("\xC3\xA9t\xC3\xA9")}, "\xC3\x89T\xC3\x89"),                  // été
      S("string_lower", {Str("\xCE\xA3\xCE\x9F\xCE\xA6")}, "\xCF\x83\xCE\xBF\xCF\x86"),  // ΣΟΦ
      S("string_upper", {Str("\xD0\xB4\xD0\xB0")}, "\xD0\x94\xD0\x90"),                  // да
      S("string_upper", {Str("stra\xC3\x9F" "e")}, "STRA\xE1\xBA\x9E" "E"),  // ß -> ẞ, 2 -> 3 bytes
      // Mappings that change the byte length: ı (2) -> I (1), Ⱥ (2) -> ⱥ (3), K (Kelvin, 3) -> k (1).
      S("string_upper", {Str("\xC4\xB1x")}, "IX"),
      S("string_lower", {Str("\xC8\xBA" "A")}, "\xE2\xB1\xA5" "a"),
      S("string_lower", {Str("\xE2\x84\xAA")}, "k"),
      S("string_upper", {Str("\xF0\x90\x90\xA8")}, "\xF0\x90\x90\x80"),  // a four-byte letter
      // Bytes that are no character stay exactly as they were.
      S("string_upper", {Str("a\xE2\x82")}, "A\xE2\x82"),
      S("string_lower", {Str("\xFF" "ABCD")}, "\xFF" "ABCd"),  // the lead byte takes three bytes along
      S("string_upper", {Str("")}, ""),
  };
  Run(cases);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  // The locale belongs to the whole process, so the earlier one is put back for the tests that
  // follow.
  std::setlocale(LC_ALL, before.c_str());
}

// Texts that end inside a character are read up to their terminator and never past it.
TEST_F(StringBuiltinsTest, CutCharactersEndAtTheTerminator) {
  // The lead byte 0xE2 announces three bytes but only two are there. The cut character counts as
  // one in lengths and positions, reads as code 0xFFFD and is copied with the bytes it has.
  const char* cut = "a\xE2\x82";  // a euro sign without its last byte
  std::vector<Case> cases = {
      R("string_length", {Str(cut)}, 2),
      R("string_byte_length", {Str(cut)}, 3),
      S("string_char_at", {Str(cut), Num(2)}, "\xE2\x82"),
      S("string_char_at", {Str(cut), Num(3)}, ""),
      R("string_ord_at", {Str(cut), Num(2)}, 0xFFFD),
      R("ord", {Str("\xF0\x9F")}, 0xFFFD),
      S("string_copy", {Str(cut), Num(2), Num(5)}, "\xE2\x82"),
      S("string_delete", {Str(cut), Num(2), Num(5)}, "a"),
      S("string_insert", {Str("!"), Str(cut), Num(3)}, "a\xE2\x82!"),
      R("string_pos", {Str("\xE2\x82\xAC"), Str(cut)}, 0),
      R("string_count", {Str("a"), Str("\xF0" "a")}, 0),  // the 'a' is inside a cut character
      S("string_replace_all", {Str(cut), Str("\xE2\x82\xAC"), Str("E")}, cut),
  };
  Run(cases);
}

// Widths and digit counts are the script's: the text is sized from them, not from a fixed buffer.
// printf in the C locale is the reference.
TEST_F(StringBuiltinsTest, FormatSizesItsTextFromTheContent) {
  ScriptErrorCatcher catcher;
  struct Wide {
    double x;
    int total;
    int decimals;
  };
  // The rows reach long texts in different ways: through a large width, many decimals, or the 301
  // digits of 1e300. The negative total -700 with 3 decimals gives width -697, which printf takes
  // as left alignment in 697 characters.
  const Wide wide[] = {
      {1.5, 600, 2}, {1.0 / 3, 0, 400}, {-1e300, 0, 2}, {-1e300, 10, 40}, {2.0 / 3, -700, 3}, {1e-300, 1, 330},
  };
  for (const Wide& w : wide) {
    const int width = w.total + w.decimals;
    // With no buffer and size 0, snprintf writes nothing and returns the length needed, without
    // the terminator. One more byte is therefore reserved for the print itself and cut off
    // afterwards.
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, w.decimals, w.x);
    std::string expected(static_cast<size_t>(n) + 1, '\0');
    // Optimised, GCC cannot bound the '*' width and calls the sized print a possible cut; the size
    // is the one the same print asked for above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
    std::snprintf(expected.data(), expected.size(), "%*.*f", width, w.decimals, w.x);
#pragma GCC diagnostic pop
    expected.resize(static_cast<size_t>(n));
    // Guards the table: a row of 255 characters or fewer would not put the sizing to the test.
    ASSERT_GT(expected.size(), 255u);

    RValue r = CallBuiltin("string_format", {Num(w.x), Num(w.total), Num(w.decimals)});
    EXPECT_EQ(StringOf(r), expected) << w.x << " " << w.total << " " << w.decimals;
    Value_Free(&r);
  }
  EXPECT_EQ(catcher.TakeOne(), "");

  // Sizes no text may have are refused before anything is allocated; the result stays 0.
  for (const auto& [total, decimals] : {std::pair{2147483647, 0}, std::pair{0, 2000000000}}) {
    RValue r = CallBuiltin("string_format", {Num(1), Num(total), Num(decimals)});
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_NE(catcher.TakeOne().find("string_format :: resulting string of "), std::string::npos);
    Value_Free(&r);
  }
}

// Length products are computed in 64 bits and limited; nothing wraps into a short allocation.
TEST_F(StringBuiltinsTest, OversizedResultsAreRefused) {
  ScriptErrorCatcher catcher;
  RValue big = Undef();
  {
    // The long text ends with this block, so the value has to hold its own copy from here on.
    std::string text(1 << 20, 'x');
    big = Str(text.c_str());
  }
  struct Huge {
    const char* fn;
    std::vector<RValue> args;
    // Also selects the check below: with an empty message the size counts, otherwise the result
    // must have stayed a real.
    std::string message;  // "" for a result of `size` bytes
    size_t size = 0;
  };
  // big holds 2^20 bytes, so 1024 repeats would meet the limit exactly and 1025 are the first
  // beyond it. Replacing each of its 2^20 characters with big would need 2^40 bytes. Replacing one
  // gives 2^20 - 1 + 2^20 bytes, which fits.
  std::vector<Huge> huge = {
      // 4 * 2^30 bytes would wrap a 32-bit product to 0.
      {"string_repeat", {Str("abcd"), Num(1 << 30)},
       "string_repeat :: resulting string of 4294967296 bytes is too large (limit 1073741824 bytes)"},
      {"string_repeat", {big, Num(1025)},
       "string_repeat :: resulting string of 1074790400 bytes is too large (limit 1073741824 bytes)"},
      {"string_replace_all", {big, Str("x"), big},
       "string_replace_all :: resulting string of 1099511627776 bytes is too large (limit 1073741824 bytes)"},
      {"string_replace", {big, Str("x"), big}, "", (size_t{2} << 20) - 1},  // only the first match
      {"string_insert", {big, big, Num(1)}, "", size_t{2} << 20},
  };
  for (Huge& h : huge) {
    RValue r = CallBuiltin(h.fn, h.args);
    EXPECT_EQ(catcher.TakeOne(), h.message) << h.fn;
    if (h.message.empty()) {
      EXPECT_EQ(StringOf(r).size(), h.size) << h.fn;
    } else {
      EXPECT_EQ(r.Kind(), VALUE_REAL) << h.fn;
    }
    Value_Free(&r);
    for (RValue& a : h.args) {
      // Several rows refer to the record of big without a reference of their own. Freeing it here
      // would pull it from under the later rows, so it is skipped and released once after the
      // loop.
      if (a.str != big.str) Value_Free(&a);
    }
  }
  Value_Free(&big);
}

TEST_F(StringBuiltinsTest, ErrorsOfArgumentsAndPositions) {
  ScriptErrorCatcher catcher;
  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    std::string message;
  };
  RValue row = Undef();
  MakeRow(&row, {1});
  // The tag in a message tells the reader that refused: KWGS for texts and KWGI32 for whole
  // numbers. string takes almost anything, even undefined, yet an unset value has a message of its
  // own.
  std::vector<Bad> bad = {
      {"string_length", {Undef()}, "string_length argument 1 incorrect type (undefined) expecting a String (KWGS)"},
      {"string_pos", {Str("a"), row}, "string_pos argument 2 incorrect type (array) expecting a String (KWGS)"},
      {"string_copy", {Str("a"), Num(1), Undef()},
       "string_copy argument 3 incorrect type (undefined) expecting a Number (KWGI32)"},
      {"string", {Unset()}, "STRING argument is unset"},
  };
  for (Bad& b : bad) {
    RValue r = CallBuiltin(b.fn, b.args);
    EXPECT_EQ(catcher.TakeOne(), b.message) << b.fn;
    Value_Free(&r);
    FreeAll(b.args);  // the row is in one case only
  }

  // A position outside the text is reported without ending the game; the copy comes back as it was.
  for (double position : {0.0, 4.0, -1.0}) {
    // Throws away a report left by an earlier call, so that the one read below can only come from
    // this position.
    TakeReportedError();
    // "abc" has the positions 1 to 3, so 0 and 4 lie just outside. string_byte_at moves such
    // positions into the text instead, which makes reading more lenient than writing here.
    RValue r = CallBuiltin("string_set_byte_at", {Str("abc"), Num(position), Num(65)});
    EXPECT_EQ(StringOf(r), "abc");
    const std::string report = TakeReportedError();
    EXPECT_NE(report.find("string_set_byte_at : index beyond end of string"), std::string::npos) << report;
    EXPECT_EQ(report.find("FATAL"), std::string::npos);
    EXPECT_EQ(catcher.TakeOne(), "");
    Value_Free(&r);
  }
}

TEST(Utf8TextHelpersTest, SearchingAndCutting) {
  const char* path = "d\xC3\xA9ir/sub\\f\xC3\xA9le.txt";
  // The backslash stands after the slash, so it wins even though it is passed second. Passing the
  // same separator twice searches for that one alone.
  EXPECT_EQ(Utf8_FindLastOfEither(path, '/', '\\'), std::strchr(path, '\\'));
  EXPECT_EQ(Utf8_FindLastOfEither(path, '/', '/'), std::strchr(path, '/'));
  EXPECT_EQ(Utf8_FindLastOfEither("\xC3\xA9\xC3\xA9", '/', '\\'), nullptr);
  const char* slash = "/x";
  EXPECT_EQ(Utf8_FindLastOfEither(slash, '/', '\\'), slash);
  EXPECT_EQ(Utf8_FindLastOfEither("", '/', '\\'), nullptr);
  EXPECT_EQ(Utf8_FindLastOfEither(nullptr, '/', '\\'), nullptr);

  // Counts from 0 and in characters: "l" follows h and é, so its index is 2, while string_pos
  // gives 3 for the same texts. An empty or null input and a missing match all give -1.
  EXPECT_EQ(Utf8_IndexOf("l", "h\xC3\xA9llo"), 2);
  EXPECT_EQ(Utf8_IndexOf("", "abc"), -1);
  EXPECT_EQ(Utf8_IndexOf("a", nullptr), -1);
  EXPECT_EQ(Utf8_IndexOf("bcd", "abc"), -1);

  struct Cut {
    const char* text;
    // Starts at 0, unlike the positions of string_copy. A negative start is taken as the
    // beginning, and a count past the end stops there.
    int32_t start;
    int32_t count;
    const char* expected;
  };
  const Cut cuts[] = {
      {"h\xC3\xA9llo", 1, 2, "\xC3\xA9l"}, {"hello", 4, 10, "o"}, {"hello", 5, 1, ""},
      {"hello", -3, 2, "he"},              {nullptr, 0, 3, ""},   {"hello", 0, 0, ""},
  };
  char* out = String_Duplicate("previous");  // freed by the first call
  for (const Cut& c : cuts) {
    // The buffer from the previous round goes in again and is replaced, so the loop needs no
    // release of its own. A null source still yields an empty text, not a null pointer.
    Utf8_Substring(&out, c.text, c.start, c.count);
    EXPECT_STREQ(out, c.expected);
  }
  // The last cut left an empty text in out, so the appended part stands alone. Appending may move
  // the text, which is why the address of the pointer is passed.
  Text_AppendAlloc(&out, "tail");
  EXPECT_STREQ(out, "tail");
  Text_AppendAlloc(&out, "!");
  EXPECT_STREQ(out, "tail!");
  Memory_Free(out);

  char text[] = "h\xC3\xA9llo";
  // Works in place on the array. Position 2 counts from 1 and the range is in characters: é, l and
  // l go, which is four bytes, and the rest moves up with its terminator.
  Utf8_DeleteRange(text, 2, 3);
  EXPECT_STREQ(text, "ho");

  char* replaced = nullptr;
  // A null source leaves the output null instead of making an empty text.
  Utf8_ReplaceText(&replaced, nullptr, "a", "b", true);
  EXPECT_EQ(replaced, nullptr);
  Utf8_ReplaceText(&replaced, "banana", "an", "AN", true);
  EXPECT_STREQ(replaced, "bANANa");
  // With the last argument false only the first match is replaced: "banana" loses its first "an"
  // and leaves "bana".
  Utf8_ReplaceText(&replaced, "banana", "an", "", false);
  EXPECT_STREQ(replaced, "bana");
  Memory_Free(replaced);

  RValue n = Num(2.5);
  // The caller owns the new text and has to free it; n is a number and holds nothing to release.
  char* s = Value_ToNewString(&n);
  EXPECT_STREQ(s, "2.50");
  Memory_Free(s);
}

}  // namespace
