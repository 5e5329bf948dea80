/*
 * Checks the conversions from script values to numbers, to wrapped integers and to text, and the
 * number formatter beneath the last of these. Three helpers carry most tests: ToNumber and ToText
 * consume the value they are given and expect success, while Shortest calls JS_DoubleToText
 * directly with 0 digits, which asks for the shortest text that reads back as the same double. The
 * last test closes the circle by feeding that text to strtod and comparing bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "scriptobj/conversions.h"
#include "scriptobj/number_text.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

namespace {

// Frees its argument, so each call needs a freshly made value. It suits only values whose
// conversion succeeds, since it expects status 0 and a real result.
double ToNumber(RValue v) {
  RValue out;
  JS_SetUnset(&out);
  EXPECT_EQ(ScriptObj_ToNumber(&out, &v), 0);
  Value_Free(&v);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  return out.real;
}

std::string ToText(RValue v) {
  RValue out;
  EXPECT_EQ(F_JS_ToString(&out, &v), 0);
  Value_Free(&v);
  // The text is copied before out is freed. A null text becomes a visible marker because building
  // a std::string from a null pointer is undefined.
  std::string s = Value_GetText(&out) != nullptr ? Value_GetText(&out) : "<null>";
  Value_Free(&out);
  return s;
}

std::string Shortest(double d) {
  char buffer[256];
  // The result is a pointer just past the last character, or null when no text was written, so the
  // string is built from a range and needs no terminator.
  char* end = JS_DoubleToText(buffer, &d, 0, sizeof buffer);
  if (end == nullptr) return "<no text>";
  return std::string(buffer, end);
}

using core_ToNumber = ScriptObjTest;

TEST_F(core_ToNumber, ReadsTextsAsScriptLiterals) {
  const double nan = std::nan("");
  // The hex rows take no sign and need at least one digit: 0x1F is 16 + 15 = 31, while 0x and
  // -0x10 are NaN. "inf" and "nan" are rejected although strtod accepts them. Two literals are
  // split because a hex escape takes in following hex digits, so the 7 or 8 would otherwise join
  // it.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"  42  ", 42},         {"", 0},
      {" \t\n ", 0},          {"0x1F", 31},
      {"0x", nan},            {"0X10", 16},
      {"0xg", nan},           {"Infinity", INFINITY},
      {"-Infinity", -INFINITY}, {"+Infinity", INFINITY},
      {"Infinityx", nan},     {"12abc", nan},
      {"+5", 5},              {".5", 0.5},
      {"5.", 5},              {".", nan},
      {"1e3", 1000},          {"1e", nan},
      {"-0x10", nan},         {"inf", nan},
      {"nan", nan},           {"1e400", INFINITY},
      {"\xC2\xA0" "7\xE2\x80\xA8", 7},  // no-break space, line separator
      {"\xE3\x80\x80" "8", 8},          // ideographic space (Zs)
      {"\xC3\xA9", nan},                 // a letter is no white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double got = ToNumber(vm::Str(c.text));
    // NaN compares unequal to itself, so EXPECT_EQ could not pass for those rows.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST_F(core_ToNumber, NaNItMakesHasTheRuntimesBitPattern) {
  const double got = ToNumber(vm::Str("abc"));
  // Compared as bits because isnan would accept any NaN; this pattern has the sign clear and all
  // other bits set.
  EXPECT_EQ(std::bit_cast<uint64_t>(got), 0x7FFFFFFFFFFFFFFFull);
  EXPECT_EQ(std::bit_cast<uint64_t>(ToNumber(vm::Undef())), 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(core_ToNumber, OtherKindsConvertByTheirValue) {
  EXPECT_EQ(ToNumber(vm::OfKind(VALUE_NULL)), 0);
  EXPECT_EQ(ToNumber(vm::Bool(1)), 1);
  EXPECT_EQ(ToNumber(vm::I32(-7)), -7);
  EXPECT_EQ(ToNumber(vm::I64(int64_t{1} << 40)), 1099511627776.0);
}

TEST_F(core_ToNumber, DecimalPointStaysAPointUnderAGermanLocale) {
  // Copied into a string because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be generated";
  const double point = ToNumber(vm::Str("1.5"));
  const double comma = ToNumber(vm::Str("1,5"));
  // The locale belongs to the whole process. If it stayed German, strtod in the round-trip test
  // would stop at the decimal point.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(point, 1.5);
  EXPECT_TRUE(std::isnan(comma));
}

using core_Integers = ScriptObjTest;

// Fractions are cut toward zero first, then the value wraps modulo 2^32: -1.9 becomes -1, which as
// uint32 is 4294967296 - 1 = 4294967295. NaN, infinity and values beyond 2^63 give 0.
TEST_F(core_Integers, Int32AndUint32WrapAsScriptsExpect) {
  const double nan = std::nan("");
  struct Case {
    double in;
    double int32;
    double uint32;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0},
      {4294967295.0, -1, 4294967295.0},
      {-1.9, -1, 4294967295.0},
      {nan, 0, 0},
      {INFINITY, 0, 0},
      {-1, -1, 4294967295.0},
      {4294967296.0 + 5, 5, 5},
      {1e19, 0, 0},  // beyond 2^63
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    RValue in = vm::Num(c.in);
    RValue out;
    ASSERT_EQ(F_JS_ToInt32(&out, &in), 0);
    EXPECT_EQ(out.real, c.int32);
    ASSERT_EQ(F_JS_ToUint32(&out, &in), 0);
    EXPECT_EQ(out.real, c.uint32);
  }
  // Truncation, not flooring: -2.5 gives -2, where flooring would give -3.
  RValue text = vm::Str("-2.5");
  EXPECT_EQ(JS_ToInteger(&text), -2);
  Value_Free(&text);
  RValue undefined = vm::Undef();
  EXPECT_EQ(JS_ToInteger(&undefined), 0);
}

using core_NumberText = ScriptObjTest;

// Size alone does not decide the layout: 1e21 gets an exponent, but the larger 1.5e21 is written
// out in 22 digits. Each value goes through the formatter and through F_JS_ToString, which must
// agree.
TEST_F(core_NumberText, ShortestDigitsInTheRuntimesLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e21, "1e+21"},
      {1.5e21, "1500000000000000000000"},
      {123e20, "12300000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {5e-324, "5e-324"},
      {1.0 / 3, "0.3333333333333333"},
      {1.23e30, "1.23e+30"},
      {123.456, "123.456"},
      {-2.5e-10, "-2.5e-10"},
      {0.1, "0.1"},
      {100, "100"},
      {-0.5, "-0.5"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shortest(c.value), c.text);
    EXPECT_EQ(ToText(vm::Num(c.value)), c.text);
  }
}

// The int64 row shows that the value passes through a double: 2^53 + 1 has no exact double and
// rounds to 2^53, so the last digit changes from 3 to 2.
TEST_F(core_NumberText, ToStringOfSpecialValuesAndOtherKinds) {
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {
      {vm::Num(0), "0"},
      {vm::Num(-0.0), "0"},
      {vm::Num(std::nan("")), "NaN"},
      {vm::Num(-INFINITY), "-Infinity"},
      {vm::I32(42), "42"},
      {vm::I64(-9007199254740993LL), "-9007199254740992"},
      {vm::Undef(), "undefined"},
      {vm::OfKind(VALUE_NULL), "null"},
      {vm::Bool(1), "true"},
      {vm::Bool(0), "false"},
      {vm::OfKind(VALUE_VEC3), "[[unknown]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToText(c.value), c.text);
  }
}

// The count is of significant digits, not decimals. 123.456 with 2 digits rounds to 12 and is
// filled up to "120"; 9.96 with 2 digits carries over to "10"; 0.5 with 3 digits gets no padding.
TEST_F(core_NumberText, RequestedDigitsAreRoundedAndTooSmallBuffersGetNothing) {
  struct Case {
    double value;
    int32_t digits;
    const char* text;
  } cases[] = {
      {123.456, 2, "120"},
      {123.456, 4, "123.5"},
      {0.5, 3, "0.5"},
      {2.6e-8, 1, "3e-8"},
      {9.96, 2, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64];
    char* end = JS_DoubleToText(buffer, &c.value, c.digits, sizeof buffer);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(buffer, end), c.text);
  }
  char small[12];
  const double big = 1.5e21;
  EXPECT_EQ(JS_DoubleToText(small, &big, 0, sizeof small), nullptr) << "22 digits do not fit in 12 bytes";
  EXPECT_EQ(JS_DoubleToText(small, &big, 5, 14), nullptr) << "a count of 5 needs 15 bytes";
  const double inf = INFINITY;
  EXPECT_EQ(JS_DoubleToText(small, &inf, 0, 9), nullptr);
}

TEST_F(core_NumberText, AMillionRandomDoublesReadBackBitExact) {
  // The fixed seed gives the same doubles on each run. Using random bits as a double spreads the
  // values over the whole exponent range, including tiny denormals.
  std::mt19937_64 random(20261218);
  char buffer[64];
  int32_t checked = 0;
  for (int32_t i = 0; i < 1000000; ++i) {
    const double d = std::bit_cast<double>(random());
    if (!std::isfinite(d) || d == 0) continue;
    // strtod needs a terminator, which is written at the returned end, so the text must leave a
    // byte of the buffer free.
    char* end = JS_DoubleToText(buffer, &d, 0, sizeof buffer);
    ASSERT_NE(end, nullptr);
    *end = '\0';
    const double back = std::strtod(buffer, nullptr);
    ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << buffer;
    ++checked;
  }
  // Guards against a loop that skips its work: only about 1 in 2048 patterns is infinite or NaN,
  // so some 999,500 should be checked.
  EXPECT_GT(checked, 990000);
}

}  // namespace
