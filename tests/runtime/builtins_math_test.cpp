/*
 * Checks the arithmetic builtins: rounding, roots and logarithms, choosing and averaging among
 * arguments, limiting, interpolation and the global epsilon. The fixture refills the shared
 * builtin table and resets the epsilon, since both outlive a single test. Tables of real results
 * go through RunRealCases; tests that care about kind, ownership or error text call CallBuiltin
 * themselves and release what they made. A negative square root leaves a recoverable report, while
 * an argument that cannot be read as a number reaches the ScriptErrorCatcher.
 */
#include "runtime/math_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/convert.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

using Case = RealCase;

// Keeps two globals under control, the builtin table and g_MathEpsilon. The epsilon is reset at
// both ends: before a test so that its start value is known, and afterwards so that code outside
// this fixture does not meet a value left by the epsilon test.
class MathBuiltinsTest : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    Math_RegisterFunctions();
    g_MathEpsilon = kMathEpsilonStart;
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    g_MathEpsilon = kMathEpsilonStart;
  }
};

TEST_F(MathBuiltinsTest, RegistersEveryNameWithItsCountAndFlag) {
  struct Row {
    const char* name;
    // A count of -1 marks a builtin that takes a varying number of arguments; min, max, mean and
    // median are even called with none below.
    int32_t argc;
    uint8_t flag;
  };
  const Row rows[] = {
      {"abs", 1, 0},   {"round", 1, 0}, {"floor", 1, 0}, {"ceil", 1, 0},   {"sign", 1, 0},
      {"frac", 1, 0},  {"sqrt", 1, 0},  {"sqr", 1, 0},   {"exp", 1, 0},    {"ln", 1, 0},
      {"log2", 1, 0},  {"log10", 1, 0}, {"power", 2, 0}, {"logn", 2, 0},   {"min", -1, 0},
      {"max", -1, 0},  {"min3", 3, 0},  {"max3", 3, 0},  {"mean", -1, 0},  {"median", -1, 0},
      {"clamp", 3, 1}, {"lerp", 3, 1},  {"math_set_epsilon", 1, 0},        {"math_get_epsilon", 0, 0},
  };
  for (const Row& row : rows) {
    int32_t id = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(row.name, &id)) << row.name;
    int32_t argc = -99;
    uint8_t flag = 99;
    BuiltinFunction_GetInfo(id, nullptr, nullptr, &argc, &flag);
    EXPECT_EQ(argc, row.argc) << row.name;
    EXPECT_EQ(flag, row.flag) << row.name;
  }
  // Catches a builtin that was registered without being given a row above.
  EXPECT_EQ(BuiltinFunctionTable.count, static_cast<int32_t>(std::size(rows)));

  // min3 and max3 are min and max under another count.
  auto handler = [](const char* name) {
    // The loop above has asserted that the names exist, so the id is valid here and two missing
    // handlers cannot compare equal as null.
    int32_t id = -1;
    BuiltinFunction_FindId(name, &id);
    BuiltinHandler h = nullptr;
    BuiltinFunction_GetInfo(id, nullptr, &h, nullptr, nullptr);
    return h;
  };
  EXPECT_EQ(handler("min3"), handler("min"));
  EXPECT_EQ(handler("max3"), handler("max"));
}

// round sends ties to the even neighbour, so 0.5 gives 0 and 1.5 gives 2, and its result passes
// through a 32-bit integer: what does not fit, such as 3000000000, comes out as -2147483648. floor
// and ceil stay in floating point, so floor keeps 1e300 and ceil(-0.5) keeps its negative zero.
// frac keeps the sign of its argument.
TEST_F(MathBuiltinsTest, SignAndRounding) {
  std::vector<Case> cases = {
      {"abs", {Num(-2.5)}, 2.5},
      {"abs", {Num(-0.0)}, 0.0},
      {"abs", {I32(-7)}, 7},
      {"abs", {Str(" -3 ")}, 3},
      {"round", {Num(0.5)}, 0},
      {"round", {Num(1.5)}, 2},
      {"round", {Num(2.5)}, 2},
      {"round", {Num(3.5)}, 4},
      {"round", {Num(-2.5)}, -2},
      {"round", {Num(-0.5)}, 0.0},  // a positive zero: it went through an integer
      {"round", {Num(-1.6)}, -2},
      {"round", {Num(2147483647.0)}, 2147483647.0},
      {"round", {Num(3000000000.0)}, -2147483648.0},
      {"round", {Num(-3000000000.0)}, -2147483648.0},
      {"round", {Num(1e300)}, -2147483648.0},
      {"round", {Str("abc")}, -2147483648.0},  // NaN through a text
      {"round", {Str("-inf")}, -2147483648.0},
      {"round", {Num(kNaN)}, 0},  // a number NaN reads as 0
      {"round", {I64(int64_t{1} << 40)}, -2147483648.0},
      {"floor", {Num(-1.5)}, -2},
      {"floor", {Num(-0.5)}, -1},
      {"floor", {Num(2.9)}, 2},
      {"floor", {Num(1e300)}, 1e300},
      {"ceil", {Num(-1.5)}, -1},
      {"ceil", {Num(-0.5)}, -0.0},
      {"ceil", {Num(2.1)}, 3},
      {"sign", {Num(-0.0)}, 0.0},
      {"sign", {Num(0.0)}, 0.0},
      {"sign", {Num(-1e-300)}, -1},
      {"sign", {Num(42)}, 1},
      {"sign", {Str("abc")}, 0.0},
      {"sign", {Bool(1)}, 1},
      {"frac", {Num(2.75)}, 0.75},
      {"frac", {Num(-2.75)}, -0.75},
      {"frac", {Num(-0.25)}, -0.25},
      {"frac", {Num(3.0)}, 0.0},
      {"frac", {Str("inf")}, 0.0},
  };
  RunRealCases(cases);
}

// Poles and undefined results come back as infinity or NaN, not as errors. logn takes the base
// first and divides two natural logarithms, so logn(1, 5) divides by ln(1) = 0 and gives infinity.
// The same division explains the last digits of log2(536870912): the exact answer for 2^29 would
// be 29. A negative base with a fractional exponent has no real result, hence NaN.
TEST_F(MathBuiltinsTest, RootsPowersAndLogarithmsGiveLibraryResultsWithoutErrors) {
  std::vector<Case> cases = {
      {"sqrt", {Num(16)}, 4},
      {"sqrt", {Num(2)}, 1.4142135623730951},
      {"sqrt", {Num(-0.0)}, -0.0},  // not below zero: no error
      {"sqr", {Num(-3)}, 9},
      {"sqr", {Num(1e200)}, kInf},
      {"exp", {Num(0)}, 1},
      {"exp", {Num(1)}, 2.718281828459045},
      {"ln", {Num(0)}, -kInf},
      {"ln", {Num(-1)}, kNaN},
      {"ln", {Num(1)}, 0},
      {"log2", {Num(1)}, 0},
      {"log2", {Num(8)}, 3},
      {"log2", {Num(536870912)}, 29.000000000000004},  // ln(x) / ln(2), not a base-2 logarithm
      {"log2", {Num(-2)}, kNaN},
      {"log10", {Num(1000)}, 3},
      {"log10", {Num(0)}, -kInf},
      {"power", {Num(2), Num(10)}, 1024},
      {"power", {Num(0), Num(-1)}, kInf},
      {"power", {Num(-8), Num(1.0 / 3)}, kNaN},
      {"power", {Num(9), Num(0.5)}, 3},
      {"logn", {Num(2), Num(8)}, 3},
      {"logn", {Num(10), Num(1000)}, 2.9999999999999996},  // ln(1000) / ln(10)
      {"logn", {Num(1), Num(5)}, kInf},
  };
  RunRealCases(cases);
}

TEST_F(MathBuiltinsTest, SqrtOfNegativeReportsRecoverablyAndGivesZero) {
  ScriptErrorCatcher catcher;
  // -1e-300 shows that the test is strictly "below zero", with no tolerance around it; -0.0 passes
  // in the table above.
  for (double x : {-4.0, -1e-300}) {
    std::vector<RValue> args = {Num(x)};
    RValue r = CallBuiltin("sqrt", args);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_TRUE(SameReal(r.real, 0.0));
    const std::string report = TakeReportedError();
    EXPECT_NE(report.find("Cannot apply sqrt to negative number."), std::string::npos) << report;
    EXPECT_EQ(report.find("FATAL"), std::string::npos) << report;
    // The error is recoverable: the report lacks the word FATAL, no abort is requested and the
    // catcher stays empty.
    EXPECT_EQ(g_ErrorState.abortFlag, 0);
    EXPECT_EQ(catcher.TakeOne(), "");
  }
}

TEST_F(MathBuiltinsTest, MinAndMaxReturnTheChosenArgumentItself) {
  struct Pick {
    const char* fn;
    std::vector<RValue> args;
    // The kind proves that the winner is handed over unconverted: max(1, "7") gives the text "7",
    // not the number 7.
    uint32_t kind;
    std::string text;
  };
  std::vector<Pick> picks = {
      {"min", {}, VALUE_REAL, "0"},
      {"max", {}, VALUE_REAL, "0"},
      {"min", {Num(3), I32(1), Num(1)}, VALUE_INT32, "1"},  // equal values keep the earlier one
      {"max", {Num(1), Str("7")}, VALUE_STRING, "7"},
      {"min", {Str("2"), Num(3)}, VALUE_STRING, "2"},
      {"max", {Num(5), I64(5), Num(4)}, VALUE_REAL, "5"},
      {"min3", {Num(4), Num(-1), Bool(0)}, VALUE_REAL, "-1"},
      {"max3", {Num(-4), Bool(1), I64(0)}, VALUE_BOOL, "1"},
      {"max", {Num(-5), Num(kNaN)}, VALUE_REAL, "NaN"},  // compared as 0, returned as it is
  };
  ScriptErrorCatcher catcher;
  for (Pick& p : picks) {
    RValue r = CallBuiltin(p.fn, p.args);
    EXPECT_EQ(r.Kind(), p.kind) << p.fn << " -> " << p.text;
    EXPECT_EQ(Text(r), p.text) << p.fn;
    // A chosen string is shared, not copied: the result holds its own reference.
    if (r.Kind() == VALUE_STRING) {
      bool shared = false;
      for (const RValue& a : p.args) shared |= a.Kind() == VALUE_STRING && a.str == r.str;
      EXPECT_TRUE(shared);
      // One reference belongs to the argument and one to the result. With a count of 1, releasing
      // the arguments below would free the text under the result.
      EXPECT_EQ(r.str->m_refCount, 2);
    }
    // The arguments go first on purpose, so that the next check reads a result that has to live on
    // its own reference.
    FreeAll(p.args);
    EXPECT_EQ(Text(r), p.text) << "outlives its arguments";
    Value_Free(&r);
  }
  EXPECT_EQ(catcher.TakeOne(), "");
}

// Calls the functions without the builtin table, to reach cases a script call does not set up: a
// result slot that already holds a string, and a result that is also an input.
TEST_F(MathBuiltinsTest, MinAndMaxDirectForms) {
  RValue result = Str("old");
  // The slot holds a string beforehand, and with no values to choose from it must end as a real 0.
  Math_Min(&result, 0, nullptr);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_TRUE(SameReal(result.real, 0.0));

  // The result may be one of the values.
  RValue a = Str("9");
  RValue b = Num(3);
  RValue* two[] = {&a, &b};
  // a is both the winner and the destination. Releasing the old result before taking a reference
  // to the winner would destroy the only copy of "9"; the count must still be 1 afterwards.
  Math_Max(&a, 2, two);
  ASSERT_EQ(a.Kind(), VALUE_STRING);
  EXPECT_EQ(Text(a), "9");
  EXPECT_EQ(a.str->m_refCount, 1);
  // Now b wins, so the string in a is replaced by the number 3. That leaves a with no text to
  // release.
  Math_Min(&a, 2, two);
  EXPECT_EQ(a.Kind(), VALUE_REAL);
  EXPECT_TRUE(SameReal(a.real, 3));

  // More values than fit on the stack.
  std::vector<RValue> many;
  // 17 and 40 share no factor, so (i * 17) % 40 takes each value from 0 to 39 once in a mixed
  // order. The extremes are therefore 0 - 20.5 = -20.5 and 39 - 20.5 = 18.5.
  for (int i = 0; i < 40; ++i) many.push_back(Num((i * 17) % 40 - 20.5));
  std::vector<RValue*> pointers;
  for (RValue& v : many) pointers.push_back(&v);
  RValue r = Num(0);
  Math_Min(&r, 40, pointers.data());
  EXPECT_TRUE(SameReal(r.real, -20.5));
  Math_Max(&r, 40, pointers.data());
  EXPECT_TRUE(SameReal(r.real, 18.5));

  EXPECT_TRUE(SameReal(Math_Abs(-0.0), 0.0));
  EXPECT_TRUE(SameReal(Math_Sign(-0.0), 0.0));
  EXPECT_TRUE(SameReal(Math_Sign(-3), -1));
  EXPECT_TRUE(SameReal(Math_Sign(kNaN), 0.0));
}

// The median is the sorted element at index count / 2: four values give index 2, so 1, 2, 3, 4
// yields 3 and nothing is averaged. With two NaN texts and one number, index 1 falls on a NaN. No
// arguments give 0 for both functions.
TEST_F(MathBuiltinsTest, MeanAndMedian) {
  std::vector<Case> cases = {
      {"mean", {}, 0},
      {"mean", {Num(1), Num(2), Num(3), Num(4)}, 2.5},
      {"mean", {I32(1), Str("2")}, 1.5},
      {"mean", {Num(0.1), Num(0.2), Num(0.3)}, (0.1 + 0.2 + 0.3) / 3},  // summed in argument order
      {"median", {}, 0},
      {"median", {Num(5)}, 5},
      {"median", {Num(3), Num(1), Num(2)}, 2},
      {"median", {Num(1), Num(2), Num(3), Num(4)}, 3},  // the upper middle value
      {"median", {Num(4), Num(-kInf), Num(2), Num(9)}, 4},
      {"median", {Str("abc"), Num(1), Num(2)}, 2},  // NaN sorts last
      {"median", {Str("abc"), Str("abc"), Num(1)}, kNaN},
  };
  RunRealCases(cases);
}

// Texts that are no number read as NaN; sorting them with numbers must stay in bounds and put them
// after every number.
TEST_F(MathBuiltinsTest, MedianSortsNaNAfterEveryNumber) {
  // 37 and 40 share no factor, so the numbers are 0 to 39, each once, and after sorting a number's
  // index equals its value. A plain < does not order NaN consistently, and std::sort may run out
  // of bounds with such a comparison.
  constexpr int kNumbers = 40;
  for (int nanCount : {9, 20, 39, 41, 61}) {
    // 0 .. 39 in a scrambled order, a NaN text after each number while they last.
    std::vector<RValue> args;
    int nans = nanCount;
    for (int i = 0; i < kNumbers; ++i) {
      args.push_back(Num((i * 37) % kNumbers));
      if (nans > 0) {
        args.push_back(Str("no number"));
        --nans;
      }
    }
    // Places the texts left over when there are more of them than numbers: one for a count of 41,
    // twenty-one for 61.
    for (; nans > 0; --nans) args.push_back(Str("no number"));

    RValue r = CallBuiltin("median", args);
    const int middle = static_cast<int>(args.size()) / 2;
    // With 39 texts there are 79 values and the middle index is 39, the last number. With 41 there
    // are 81 values and index 40 is the first NaN, so the two counts test both sides of the
    // border.
    const double expected = middle < kNumbers ? middle : kNaN;
    EXPECT_TRUE(SameReal(r.real, expected)) << nanCount << " NaN texts";
    FreeAll(args);
    Value_Free(&r);
  }
}

// clamp applies the low limit first and the high limit last: 5 with low 10 and high 0 rises to 10
// and then drops to 0. lerp does not limit its factor, so 1.5 between 0 and 10 gives 15. Its last
// row fixes the form a + t * (b - a), as another arrangement could round differently.
TEST_F(MathBuiltinsTest, ClampAndLerp) {
  std::vector<Case> cases = {
      {"clamp", {Num(5), Num(10), Num(0)}, 0},  // low above high gives high
      {"clamp", {Num(-1), Num(0), Num(10)}, 0},
      {"clamp", {Num(11), Num(0), Num(10)}, 10},
      {"clamp", {Num(5.5), Num(0), Num(10)}, 5.5},
      {"clamp", {Str("3"), I32(4), I64(6)}, 4},
      {"lerp", {Num(0), Num(10), Num(1.5)}, 15},
      {"lerp", {Num(0), Num(10), Num(-0.5)}, -5},
      {"lerp", {Num(2), Num(4), Num(0.5)}, 3},
      {"lerp", {Num(0.1), Num(0.7), Num(0.3)}, 0.1 + 0.3 * (0.7 - 0.1)},
  };
  RunRealCases(cases);
}

TEST_F(MathBuiltinsTest, EpsilonAcceptsOnlyZeroToBelowOne) {
  struct Step {
    RValue arg;
    double after;
  };
  // The order of the steps matters, because a refused value leaves the one before it: 2, 1 and
  // -0.1 all keep 0.5. Zero is stored as 1e-11, and NaN and infinity end there too. The ordinary
  // values in between make the next change visible.
  const Step steps[] = {
      {Num(0.5), 0.5},   {Num(2), 0.5},        {Num(1), 0.5},     {Num(-0.1), 0.5},
      {Num(0), 1e-11},   {Num(0.001), 0.001},  {Num(kNaN), 1e-11}, {Num(0.25), 0.25},
      {Num(kInf), 1e-11}, {I32(-3), 1e-11},    {Num(0.999), 0.999}, {Num(-0.0), 1e-11},
  };
  std::vector<RValue> none;
  RValue start = CallBuiltin("math_get_epsilon", none);
  // The start value comes from SetUp, so this fails if another step changes the epsilon before the
  // first set.
  EXPECT_TRUE(SameReal(start.real, 1e-10));
  for (const Step& s : steps) {
    RValue set = CallBuiltin("math_set_epsilon", {s.arg});
    EXPECT_EQ(set.Kind(), VALUE_UNDEFINED);
    RValue got = CallBuiltin("math_get_epsilon", none);
    EXPECT_EQ(got.Kind(), VALUE_REAL);
    EXPECT_TRUE(SameReal(got.real, s.after)) << Text(s.arg);
    // Reads the global as well, so the getter and the variable cannot drift apart.
    EXPECT_TRUE(SameReal(g_MathEpsilon, s.after));
  }
}

TEST_F(MathBuiltinsTest, ArgumentsWithoutANumberAreFatalAndLeaveZero) {
  RValue array = Undef();
  // One array serves two rows, as a copied value and through a pointer. The rows are not released
  // one by one; the array is freed once after the loop and has to live until then.
  MakeRow(&array, {1, 2});
  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    std::string message;
  };
  std::vector<Bad> bad = {
      {"abs", {Undef()}, "abs argument 1 incorrect type (undefined) expecting a Number (KWGR)"},
      {"round", {array}, "round argument 1 incorrect type (array) expecting a Number (KWGR)"},
      {"power", {Num(2), Ptr(&array)}, "power argument 2 incorrect type (ptr) expecting a Number (KWGR)"},
      {"sqrt", {OfKind(VALUE_NULL)}, "sqrt argument 1 incorrect type (null) expecting a Number (KWGR)"},
      {"median", {Num(1), Num(2), Undef()}, "median argument 3 incorrect type (undefined) expecting a Number (KWGR)"},
      {"lerp", {Num(1), Num(2), Undef()}, "lerp argument 3 incorrect type (undefined) expecting a Number (KWGR)"},
  };
  ScriptErrorCatcher catcher;
  for (Bad& b : bad) {
    // The message counts arguments from one and names the kind found. The result must still be a
    // real after the refusal.
    RValue r = CallBuiltin(b.fn, b.args);
    EXPECT_EQ(catcher.TakeOne(), b.message);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << b.fn;
    Value_Free(&r);
  }
  Value_Free(&array);
}

}  // namespace
