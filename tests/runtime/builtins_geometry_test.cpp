/*
 * Checks the trigonometry, distance, direction and dot product builtins, by name through
 * CallBuiltin or the RunRealCases tables and, for some of them, by calling the Math_ functions
 * directly. The fixture empties the shared builtin table and fills it with the trigonometry set
 * before a test runs, so a name can be looked up only after that step. Expected values are written
 * to the last digit because the tests pin where a result is rounded to float and where it stays
 * double. A refused argument reaches the ScriptErrorCatcher, while a domain error is left as a
 * report that TakeReportedError fetches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/math_builtins.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Expected value for rows whose result is not a number. NaN compares unequal even to itself, so
// such rows cannot be checked with a plain ==.
const double kNaN = std::nan("");
// The nearest double to pi / 2 is 1.5707963267948966, so a result that skipped the step through
// float would differ from this in the eighth decimal.
constexpr double kHalfPiF = 1.5707963705062866;  // pi / 2 rounded to single precision

using Case = RealCase;

// Gives a test a table that holds the trigonometry set alone. The table is global, so it is
// cleared at both ends: entries left by another suite would break the count check below, and
// entries left here could do the same elsewhere.
class GeometryBuiltinsTest : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    Trig_RegisterFunctions();
  }
  void TearDown() override { BuiltinFunction_FreeAll(); }
};

TEST_F(GeometryBuiltinsTest, RegistersEveryNameWithItsCount) {
  struct Row {
    const char* name;
    int32_t argc;
  };
  const Row rows[] = {
      {"sin", 1},          {"cos", 1},           {"tan", 1},
      {"arcsin", 1},       {"arccos", 1},        {"arctan", 1},
      {"arctan2", 2},      {"dsin", 1},          {"dcos", 1},
      {"dtan", 1},         {"darcsin", 1},       {"darccos", 1},
      {"darctan", 1},      {"darctan2", 2},      {"degtorad", 1},
      {"radtodeg", 1},     {"point_distance", 4}, {"point_distance_3d", 6},
      {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
      {"dot_product", 4},  {"dot_product_3d", 6}, {"dot_product_normalised", 4},
      {"dot_product_normalized", 4}, {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6},
      {"angle_difference", 1},
  };
  for (const Row& row : rows) {
    int32_t id = -1;
    // An ASSERT rather than an EXPECT, because without a found id the query below would ask about
    // entry -1.
    ASSERT_TRUE(BuiltinFunction_FindId(row.name, &id)) << row.name;
    // Both start values are ones that no row expects, so an output that GetInfo leaves unwritten
    // shows up as a mismatch.
    int32_t argc = -99;
    uint8_t flag = 99;
    BuiltinFunction_GetInfo(id, nullptr, nullptr, &argc, &flag);
    EXPECT_EQ(argc, row.argc) << row.name;
    EXPECT_EQ(flag, 0) << row.name;
  }
  // The loop proves that the listed names exist; the total proves that nothing else was
  // registered. A new builtin in this set therefore needs a row here as well.
  EXPECT_EQ(BuiltinFunctionTable.count, static_cast<int32_t>(std::size(rows)));
}

// Results smaller in size than about 1e-5 become 0. The sine of the float pi is about -8.7e-08, so
// the first row depends on this snap. The degree forms convert to radians in single precision,
// which is why dcos(60) comes out one float step below 0.5 instead of at 0.5.
TEST_F(GeometryBuiltinsTest, TrigonometryRoundsToFloatAndSnapsTinyResults) {
  std::vector<Case> cases = {
      {"sin", {Num(kMathPiF)}, 0.0},
      {"sin", {Num(0.5)}, 0.4794255495071411},  // the float nearest the sine, not the double sine
      {"sin", {Bool(1)}, 0.8414709568023682},
      {"sin", {I32(0)}, 0.0},
      {"sin", {Num(1e-5)}, 9.999999747378752e-06},  // exactly at the threshold: kept
      {"sin", {Num(9e-6)}, 0.0},
      {"sin", {Num(-9e-6)}, 0.0},
      {"sin", {Num(2e-5)}, 1.9999999494757503e-05},
      {"cos", {Num(kMathPiF / 2)}, 0.0},
      {"cos", {Num(0)}, 1.0},
      {"tan", {Num(1)}, 1.5574077367782593},
      {"arcsin", {Num(1)}, kHalfPiF},
      {"arcsin", {Num(1.00000001)}, kHalfPiF},  // 1 as a float: inside the domain
      {"arcsin", {Num(0)}, 0.0},
      {"arccos", {Num(-1)}, kMathPiF},
      {"arccos", {Num(1)}, 0.0},
      {"arctan", {Num(1)}, 0.7853981852531433},
      {"arctan2", {Num(1), Num(0)}, kHalfPiF},  // y first
      {"arctan2", {Num(0), Num(-1)}, kMathPiF},
      {"arctan2", {Num(0), Num(1)}, 0.0},
      {"dsin", {Num(30)}, 0.5},
      {"dsin", {Num(180)}, 0.0},
      {"dcos", {Num(90)}, 0.0},
      {"dcos", {Num(60)}, 0.4999999701976776},
      {"dtan", {Num(45)}, 1.0},
      {"darcsin", {Num(0.5)}, 30.0},
      {"darcsin", {Num(-1)}, -90.0},
      {"darccos", {Num(0)}, 90.0},
      {"darctan", {Num(1)}, 45.0},
      {"darctan2", {Num(1), Num(-1)}, 135.0},
      {"darctan2", {Num(-1), Num(0)}, -90.0},
  };
  RunRealCases(cases);
}

// The constant is a float but the product and the quotient are not rounded to one: 180 degrees
// give exactly the float pi, while 1 degree gives a value with more digits than a float can hold.
TEST_F(GeometryBuiltinsTest, ConversionsUseSinglePrecisionPiInDoubleArithmetic) {
  std::vector<Case> cases = {
      {"degtorad", {Num(180)}, kMathPiF},
      {"degtorad", {Num(1)}, 0.017453293005625408},
      {"degtorad", {Str("90")}, kMathPiF * 90 / 180},  // read as a real: texts convert
      {"radtodeg", {Num(kMathPiF)}, 180.0},
      {"radtodeg", {Num(1)}, 57.29577791868205},
      {"radtodeg", {Num(0.1)}, 0.1 * 180 / kMathPiF},
  };
  RunRealCases(cases);
  EXPECT_TRUE(SameReal(Math_DegToRad(180), kMathPiF));
  EXPECT_TRUE(SameReal(Math_DegToRad(1), 0.017453293005625408));
}

// The domain is tested after the argument has become a float. 1.00000001 rounds to 1 and is
// accepted in the table above, while 1.0000001 rounds to the next float, about 1.00000012, and is
// refused here.
TEST_F(GeometryBuiltinsTest, InverseTrigonometryOutsideTheDomainReportsAndGivesZero) {
  struct Bad {
    const char* fn;
    double x;
    // The degree forms report under the radian name: darcsin(1.0000001) names arcsin() in its
    // text.
    const char* text;
  };
  const Bad bad[] = {
      {"arcsin", 1.0000001, "Error in function arcsin()."},
      {"arcsin", -1.5, "Error in function arcsin()."},
      {"arccos", 2, "Error in function arccos()."},
      {"arccos", -1.0000001, "Error in function arccos()."},
      {"darcsin", 1.0000001, "Error in function arcsin()."},
      {"darccos", -2, "Error in function arccos()."},
  };
  ScriptErrorCatcher catcher;
  for (const Bad& b : bad) {
    RValue r = CallBuiltin(b.fn, {Num(b.x)});
    EXPECT_EQ(r.Kind(), VALUE_REAL) << b.fn;
    EXPECT_TRUE(SameReal(r.real, 0.0)) << b.fn << "(" << b.x << ")";
    // Taken once per call, so that a row cannot pass on the report of the row before it.
    const std::string report = TakeReportedError();
    EXPECT_NE(report.find(b.text), std::string::npos) << b.fn << ": " << report;
    EXPECT_EQ(report.find("FATAL"), std::string::npos) << report;
    // A clear abort flag together with an empty catcher shows that the script may go on with the 0
    // it was given.
    EXPECT_EQ(g_ErrorState.abortFlag, 0);
    EXPECT_EQ(catcher.TakeOne(), "") << b.fn;
  }
}

// Unlike degtorad, which converts the text "90", the functions that read floats refuse even a text
// that holds a number. The tag that ends a message tells which reader refused: KWGF for the float
// arguments and KWGR for dot_product, which reads doubles. Argument positions in the messages
// count from one.
TEST_F(GeometryBuiltinsTest, FloatArgumentsAcceptNumbersOnly) {
  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    std::string message;
  };
  std::vector<Bad> bad = {
      {"sin", {Str("1")}, "sin argument 1 incorrect type (string) expecting a Number (KWGF)"},
      {"point_distance", {Num(0), Num(0), Undef(), Num(0)},
       "point_distance argument 3 incorrect type (undefined) expecting a Number (KWGF)"},
      {"lengthdir_y", {Num(1), Str("90")}, "lengthdir_y argument 2 incorrect type (string) expecting a Number (KWGF)"},
      {"dot_product", {Num(1), Num(2), Num(3), Undef()},
       "dot_product argument 4 incorrect type (undefined) expecting a Number (KWGR)"},
  };
  ScriptErrorCatcher catcher;
  for (Bad& b : bad) {
    RValue r = CallBuiltin(b.fn, b.args);
    EXPECT_EQ(catcher.TakeOne(), b.message);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << b.fn;
    Value_Free(&r);
    // The row still owns its texts after the call, so they are released here, once the message and
    // the result have been checked.
    FreeAll(b.args);
  }
}

// Directions assume a y axis that points down, so (0, -10) lies at 90 and (0, 10) at 270. For (1,
// 1) the arctangent is 45 degrees; with y turned over the answer is 360 - 45 = 315. Two equal
// points have no direction and give 0.
TEST_F(GeometryBuiltinsTest, DistanceAndDirection) {
  std::vector<Case> cases = {
      {"point_distance", {Num(0), Num(0), Num(3), Num(4)}, 5.0},
      {"point_distance", {Num(0), Num(0), Num(1), Num(1)}, 1.4142135381698608},
      {"point_distance", {Num(5), Num(5), Num(5), Num(5)}, 0.0},
      // Squares and their sum are rounded to float as they are made.
      {"point_distance",
       {Num(41.876834869384766), Num(-213.48980712890625), Num(-20.612958908081055), Num(-940.85009765625)},
       730.0397338867188},
      {"point_distance_3d", {Num(0), Num(0), Num(0), Num(1), Num(2), Num(2)}, 3.0},
      {"point_distance_3d", {Num(1), Num(2), Num(3), Num(1), Num(2), Num(3)}, 0.0},
      {"point_direction", {Num(0), Num(0), Num(10), Num(0)}, -0.0},  // the negated zero angle
      {"point_direction", {Num(0), Num(0), Num(0), Num(-10)}, 90.0},
      {"point_direction", {Num(0), Num(0), Num(-10), Num(0)}, 180.0},
      {"point_direction", {Num(0), Num(0), Num(0), Num(10)}, 270.0},
      {"point_direction", {Num(0), Num(0), Num(0), Num(0)}, 0.0},
      {"point_direction", {Num(0), Num(0), Num(1), Num(1)}, 315.0},
      {"point_direction", {Num(0), Num(0), Num(1), Num(-1)}, 45.0},
      {"point_direction", {Num(0), Num(0), Num(-1), Num(-1)}, 135.0},
      {"point_direction", {Num(0), Num(0), Num(3), Num(-4)}, 53.13010025024414},
      {"point_direction", {Num(1.5), Num(2.5), Num(-3.25), Num(7.75)}, 227.86241149902344},
  };
  RunRealCases(cases);

  // The direct form is compared exactly with float literals, since its result should need no
  // further rounding.
  EXPECT_EQ(Math_PointDirection(0, 0, 0, 10), 270.0f);
  EXPECT_EQ(Math_PointDirection(0, 0, 3, -4), 53.13010025024414f);
}

// For length 10 at 90 degrees the x part is about -4.4e-07, whose integer part is -0.0. The snap
// looks at the fraction beyond the integer part, not at the nearest integer: 2.00003 becomes 2,
// but 2.99997 keeps its fraction. The y part is the negated sine, so 90 degrees gives -10.
TEST_F(GeometryBuiltinsTest, LengthDirSnapsFractionsJustPastAnInteger) {
  struct Row {
    double length;
    double direction;
    double x;
    double y;
  };
  const Row rows[] = {
      {10, 90, -0.0, -10.0},  // the float cosine is about -4.4e-08: snapped to its integer part
      {10, 0, 10.0, -0.0},
      {10, 180, -10.0, 0.0},
      {10, 60, 4.999999523162842, -8.66025447845459},
      {10, 30, 8.660253524780273, -5.0},
      {7, 225, -4.949746608734131, 4.9497480392456055},
      {100, 1, 99.98477172851562, -1.745240569114685},
      {2.00003, 0, 2.0, -0.0},
      {2.99997, 0, 2.999969959259033, -0.0},  // only fractions above an integer snap
      {-4.00002, 0, -4.0, 0.0},
  };
  ScriptErrorCatcher catcher;
  for (const Row& row : rows) {
    RValue x = CallBuiltin("lengthdir_x", {Num(row.length), Num(row.direction)});
    RValue y = CallBuiltin("lengthdir_y", {Num(row.length), Num(row.direction)});
    EXPECT_TRUE(SameReal(x.real, row.x)) << "lengthdir_x(" << row.length << ", " << row.direction << ")";
    EXPECT_TRUE(SameReal(y.real, row.y)) << "lengthdir_y(" << row.length << ", " << row.direction << ")";
    // The builtins above were given the doubles, while the direct calls get lengths and directions
    // already narrowed to float. Both ways must end at the same value.
    const float length = static_cast<float>(row.length);
    const float direction = static_cast<float>(row.direction);
    EXPECT_TRUE(SameReal(Math_LengthDirX(length, direction), row.x));
    EXPECT_TRUE(SameReal(Math_LengthDirY(length, direction), row.y));
  }
  EXPECT_EQ(catcher.TakeOne(), "");
}

// The plain products stay in double, and the normalised ones end as floats. For (3, 4) and (4, 3)
// the product 24 is divided by the lengths 5 * 5, giving 0.96 as a float. A vector of length zero
// leads to 0 / 0, hence NaN.
TEST_F(GeometryBuiltinsTest, DotProducts) {
  std::vector<Case> cases = {
      {"dot_product", {Num(1), Num(2), Num(3), Num(4)}, 11.0},
      {"dot_product", {Num(0.1), Num(0.2), Num(0.3), Num(0.4)}, 0.11000000000000001},  // doubles
      {"dot_product", {Str("2"), I32(3), I64(4), Bool(1)}, 11.0},
      {"dot_product_3d", {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)}, 32.0},
      {"dot_product_normalised", {Num(1), Num(1), Num(1), Num(0)}, 0.7071067690849304},  // floats
      {"dot_product_normalized", {Num(1), Num(1), Num(1), Num(0)}, 0.7071067690849304},
      {"dot_product_normalised", {Num(3), Num(4), Num(4), Num(3)}, 0.9599999785423279},
      {"dot_product_normalised", {Num(1), Num(0), Num(0), Num(1)}, 0.0},
      {"dot_product_normalised", {Num(0), Num(0), Num(1), Num(0)}, kNaN},  // no zero-length check
      {"dot_product_3d_normalised", {Num(1), Num(1), Num(1), Num(1), Num(0), Num(0)}, 0.5773502588272095},
      {"dot_product_3d_normalized", {Num(1), Num(1), Num(1), Num(1), Num(0), Num(0)}, 0.5773502588272095},
      {"dot_product_3d_normalised", {Num(0), Num(0), Num(0), Num(1), Num(0), Num(0)}, kNaN},
  };
  RunRealCases(cases);
}

// Results run from -180 up to, but not including, 180. For (350, 10) the difference 340 is brought
// back by a full turn to -20. Exactly half a turn gives -180 from either side, as (180, 0) and
// (-90, 90) show. In the row for 0.1 the float nearest 540.1 is 540.0999755859375, and taking off
// 360 and 180 leaves the value expected.
TEST_F(GeometryBuiltinsTest, AngleDifference) {
  std::vector<Case> cases = {
      {"angle_difference", {Num(0), Num(90)}, -90.0},
      {"angle_difference", {Num(90), Num(0)}, 90.0},
      {"angle_difference", {Num(180), Num(0)}, -180.0},
      {"angle_difference", {Num(350), Num(10)}, -20.0},
      {"angle_difference", {Num(10), Num(350)}, 20.0},
      {"angle_difference", {Num(720), Num(0)}, 0.0},
      {"angle_difference", {Num(-540), Num(0)}, -180.0},
      {"angle_difference", {Num(-90), Num(90)}, -180.0},
      {"angle_difference", {Num(0.1), Num(0)}, 0.0999755859375},  // 540.1 rounded to float on the way
      {"angle_difference", {Num(1e10), Num(0)}, -80.0},
  };
  RunRealCases(cases);
}

// Registered with one argument but reads two: a call with one is refused before anything is read.
TEST_F(GeometryBuiltinsTest, AngleDifferenceRefusesASingleArgument) {
  ScriptErrorCatcher catcher;
  RValue r = CallBuiltin("angle_difference", {Num(90)});
  // The message expects 2 although the table holds 1, so this check cannot rest on the registered
  // count.
  EXPECT_EQ(catcher.TakeOne(), "angle_difference: wrong number of arguments (1, expecting 2)");
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_TRUE(SameReal(r.real, 0.0));
}

// The direct cosine still snaps tiny results: at half the float pi the cosine is about -4.4e-08,
// at half the double pi about 6e-17, and both must give exactly 0.
TEST_F(GeometryBuiltinsTest, DirectCosineKeepsDoublePrecision) {
  const struct {
    double x;
    double expected;
  } rows[] = {
      {1.0, 0.5403023058681398},  // not rounded to float
      {kMathPiF / 2, 0.0},
      {std::numbers::pi / 2, 0.0},
      {std::numbers::pi, -1.0},
      {0.0, 1.0},
  };
  for (const auto& row : rows) EXPECT_TRUE(SameReal(Math_Cos(row.x), row.expected)) << row.x;
}

}  // namespace
