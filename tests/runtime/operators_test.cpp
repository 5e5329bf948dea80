/*
 * Checks the arithmetic operators across pairs of value kinds, including wraparound, conversion
 * and error cases. Most checks are table rows: Run builds the operands, calls the operator while a
 * catcher collects script errors, and turns result and messages into one string, which RunTable
 * compares with the expected text. The tests after the tables cover what such a string cannot
 * show: operators applied to a value and itself, sharing between result and operands, results
 * under error capture, and the float remainder.
 */
#include "runtime/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "runtime/convert.h"
#include "runtime/value.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// "kind:value", numbers of kind number and bool with all their digits.
std::string Render(const RValue& v) {
  std::string out = std::string(Value_KindName(&v)) + ":";
  if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) {
    // Handled apart because printf may write a NaN with a sign, depending on the platform and the
    // bits. Infinity takes the normal path and comes out as "inf".
    if (std::isnan(v.real)) return out + "nan";
    char buf[64];
    // Seventeen significant digits tell any two different doubles apart, while %g drops trailing
    // zeros, so 2.25 still prints as "2.25".
    std::snprintf(buf, sizeof buf, "%.17g", v.real);
    return out + buf;
  }
  return out + Text(v);
}

using Maker = RValue (*)();
using Op = void (*)(RValue* result, RValue* left, RValue* right);

// Makes an array of one row with one number. Used as a right operand it is read as that number: 9
// divided by Row1(4) gives 2.25.
RValue Row1(double d) {
  RValue v;
  MakeRow(&v, {d});
  return v;
}

// Holds makers instead of values, so every run gets fresh operands that it can free. Makers and
// operators are plain function pointers: a lambda fits only if it captures nothing, which is why
// variants with a fixed number have that number written in the lambda's body.
struct Row {
  const char* label;
  Op op;
  Maker left;
  Maker right;
  const char* expected;  // the result, then " !" and the message when an error was raised
};

// Runs one row: the operands must come out unchanged.
std::string Run(const Row& row) {
  RValue left = row.left();
  RValue right = row.right();
  // Kept as text, because a copied value could share its string or array with the operand and
  // change along with it.
  const std::string leftBefore = Render(left);
  RValue result = Undef();
  std::string outcome;
  {
    ScriptErrorCatcher catcher;
    row.op(&result, &left, &right);
    // The result is rendered even after an error, as the operators still leave a value there.
    // Division of int32 5 by 0 gives "int32:5 !DoDiv :: Divide by zero". Several messages would
    // each get their own " !".
    outcome = Render(result);
    for (const std::string& m : catcher.Take()) outcome += " !" + m;
  }
  EXPECT_EQ(Render(left), leftBefore);
  // After a failed operation the result can share the left operand's string. Each value holds its
  // own reference, so all three are freed.
  Value_Free(&result);
  Value_Free(&left);
  Value_Free(&right);
  return outcome;
}

void RunTable(const Row* rows, size_t n) {
  // EXPECT lets the remaining rows run after a mismatch, and the label names the row that failed.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(Run(rows[i]), rows[i].expected) << rows[i].label;
}

// Two integers divide as integers and truncate toward zero, so -7 / 2 is -3, and the result is
// int64 as soon as one side is. An integer with any other kind in the table gives a number: int32
// 7 / "2" is 3.5. A bool on the left stays a bool even with a fraction, as in bool 1 / 4 giving
// bool 0.25. Undefined on the right counts as 0.
TEST(OperatorsTest, Division) {
  // An integer division that cannot be done raises an error and leaves a copy of the left operand.
  // That covers a zero divisor and the smallest value divided by -1, whose result does not fit.
  // Int32 min by int64 -1 is fine, since the division is done in 64 bits and gives 2147483648.
  // Once either side is a number, a zero divisor gives infinity or NaN without an error.
  const Row rows[] = {
      {"int32 7 / int32 2", Value_Div, [] { return I32(7); }, [] { return I32(2); }, "int32:3"},
      {"int32 -7 / int32 2", Value_Div, [] { return I32(-7); }, [] { return I32(2); }, "int32:-3"},
      {"number 7 / int32 2", Value_Div, [] { return Num(7); }, [] { return I32(2); }, "number:3.5"},
      {"int32 7 / number 2", Value_Div, [] { return I32(7); }, [] { return Num(2); }, "number:3.5"},
      {"int32 7 / string 2", Value_Div, [] { return I32(7); }, [] { return Str("2"); }, "number:3.5"},
      {"int32 6 / undefined", Value_Div, [] { return I32(6); }, [] { return Undef(); }, "number:inf"},
      {"int32 7 / int64 2", Value_Div, [] { return I32(7); }, [] { return I64(2); }, "int64:3"},
      {"int64 7 / int32 -2", Value_Div, [] { return I64(7); }, [] { return I32(-2); }, "int64:-3"},
      {"int64 9 / bool 2", Value_Div, [] { return I64(9); }, [] { return Bool(2); }, "number:4.5"},
      {"int32 min / int64 -1", Value_Div, [] { return I32(kMin32); }, [] { return I64(-1); }, "int64:2147483648"},
      {"int32 5 / int32 0", Value_Div, [] { return I32(5); }, [] { return I32(0); },
       "int32:5 !DoDiv :: Divide by zero"},
      {"int32 5 / int64 0", Value_Div, [] { return I32(5); }, [] { return I64(0); },
       "int32:5 !DoDiv :: Divide by zero"},
      {"int64 5 / int32 0", Value_Div, [] { return I64(5); }, [] { return I32(0); },
       "int64:5 !DoDiv :: Divide by zero"},
      {"int64 5 / int64 0", Value_Div, [] { return I64(5); }, [] { return I64(0); },
       "int64:5 !DoDiv :: Divide by zero"},
      {"int32 min / int32 -1", Value_Div, [] { return I32(kMin32); }, [] { return I32(-1); },
       "int32:-2147483648 !DoDiv :: Integer division overflow"},
      {"int64 min / int64 -1", Value_Div, [] { return I64(kMin64); }, [] { return I64(-1); },
       "int64:-9223372036854775808 !DoDiv :: Integer division overflow"},
      {"int64 min / int32 -1", Value_Div, [] { return I64(kMin64); }, [] { return I32(-1); },
       "int64:-9223372036854775808 !DoDiv :: Integer division overflow"},
      {"number 5 / int32 0", Value_Div, [] { return Num(5); }, [] { return I32(0); }, "number:inf"},
      {"number 0 / number 0", Value_Div, [] { return Num(0); }, [] { return Num(0); }, "number:nan"},
      {"bool 1 / number 4", Value_Div, [] { return Bool(1); }, [] { return Num(4); }, "bool:0.25"},
      {"string / number", Value_Div, [] { return Str("a"); }, [] { return Num(1); },
       "string:a !invalid type for /= lhs=a (type=1), rhs=1 (type=0)"},
      {"number / ptr", Value_Div, [] { return Num(1); }, [] { return Ptr(nullptr); },
       "number:inf !REAL argument incorrect type 3"},
      {"DivReal int32 7 by 2", [](RValue* r, RValue* a, RValue*) { Value_DivReal(r, a, 2); },
       [] { return I32(7); }, [] { return Undef(); }, "number:3.5"},
      {"DivReal int32 7 by 0", [](RValue* r, RValue* a, RValue*) { Value_DivReal(r, a, 0); },
       [] { return I32(7); }, [] { return Undef(); }, "number:inf"},
      {"RealDiv 1 by number 0", [](RValue* r, RValue*, RValue* b) { Value_RealDiv(r, 1, b); },
       [] { return Undef(); }, [] { return Num(0); }, "number:inf"},
      {"RealDiv 9 by array [[4]]", [](RValue* r, RValue*, RValue* b) { Value_RealDiv(r, 9, b); },
       [] { return Undef(); }, [] { return Row1(4); }, "number:2.25"},
  };
  // The last four rows fix one side as a double. The operand that the lambda ignores is an
  // undefined placeholder. Value_DivReal turns int32 7 by 2 into number 3.5, where Value_Div with
  // two int32 values gives 3, and its division by 0 yields infinity with no error.
  RunTable(rows, std::size(rows));
}

// Integer products wrap silently instead of raising an error. 65536 x 65536 is 2 to the power 32,
// whose low 32 bits are 0, and int32 max x 2 is 4294967294, which reads as -2. If either integer
// is int64 the product is int64, and a negative int32 keeps its sign when widened: -1 x 4 is -4.
TEST(OperatorsTest, Multiplication) {
  // An integer times a number or bool gives a number, while a bool on the left stays a bool, so
  // bool 1 x 3 is bool 3. A string is accepted on the right, where its text is read as a number,
  // but refused on the left. The refusal raises an error and passes the left value through.
  const Row rows[] = {
      {"int32 3 x int64 -2", Value_Mul, [] { return I32(3); }, [] { return I64(-2); }, "int64:-6"},
      {"int32 -1 x int64 4", Value_Mul, [] { return I32(-1); }, [] { return I64(4); }, "int64:-4"},
      {"int32 65536 x int32 65536", Value_Mul, [] { return I32(65536); }, [] { return I32(65536); }, "int32:0"},
      {"int32 max x int32 2", Value_Mul, [] { return I32(kMax32); }, [] { return I32(2); }, "int32:-2"},
      {"int64 max x int64 2", Value_Mul, [] { return I64(kMax64); }, [] { return I64(2); }, "int64:-2"},
      {"int64 min x int32 -1", Value_Mul, [] { return I64(kMin64); }, [] { return I32(-1); },
       "int64:-9223372036854775808"},
      {"int64 3 x int32 -2", Value_Mul, [] { return I64(3); }, [] { return I32(-2); }, "int64:-6"},
      {"int32 3 x number 2", Value_Mul, [] { return I32(3); }, [] { return Num(2); }, "number:6"},
      {"int64 3 x bool 1", Value_Mul, [] { return I64(3); }, [] { return Bool(1); }, "number:3"},
      {"number 1.5 x string 2", Value_Mul, [] { return Num(1.5); }, [] { return Str("2"); }, "number:3"},
      {"bool 1 x number 3", Value_Mul, [] { return Bool(1); }, [] { return Num(3); }, "bool:3"},
      {"undefined x number 2", Value_Mul, [] { return Undef(); }, [] { return Num(2); },
       "undefined:undefined !invalid type for *= lhs=undefined (type=5), rhs=2 (type=0)"},
      {"string x number 2", Value_Mul, [] { return Str("ab"); }, [] { return Num(2); },
       "string:ab !invalid type for *= lhs=ab (type=1), rhs=2 (type=0)"},
      {"MulInt int32 3 by 2", [](RValue* r, RValue* a, RValue*) { Value_MulInt(r, a, 2); }, [] { return I32(3); },
       [] { return Undef(); }, "number:6"},
      {"MulInt int64 3 by 2", [](RValue* r, RValue* a, RValue*) { Value_MulInt(r, a, 2); }, [] { return I64(3); },
       [] { return Undef(); }, "number:6"},
      {"MulReal number 3 by 0.5", [](RValue* r, RValue* a, RValue*) { Value_MulReal(r, a, 0.5); },
       [] { return Num(3); }, [] { return Undef(); }, "number:1.5"},
      {"IntMul 3 by int64 -2", [](RValue* r, RValue*, RValue* b) { Value_IntMul(r, 3, b); }, [] { return Undef(); },
       [] { return I64(-2); }, "number:-6"},
      {"RealMul 2 by array [[4]]", [](RValue* r, RValue*, RValue* b) { Value_RealMul(r, 2, b); },
       [] { return Undef(); }, [] { return Row1(4); }, "number:8"},
  };
  // Value_MulInt does not behave like Value_Mul with an int32 on the right: int32 3 by 2 gives
  // number 6, not int32 6. Swapping one for the other would change the kind of the result.
  RunTable(rows, std::size(rows));
}

// The left operand's kind decides the result, unlike in multiplication and division, where a
// number on the right wins over an integer. Int32 5 + 2.9 cuts 2.9 to 2 and gives int32 7. Int32 5
// + int64 0x100000001 keeps only the low 32 bits of the right side, which are 1, and gives int32
// 6. Integer sums wrap.
TEST(OperatorsTest, Addition) {
  // A string on the left takes only another string, and one without text counts as empty. Adding a
  // number, int64 or bool to it has its own message, while undefined, arrays and objects get the
  // general one. A right operand that cannot be converted raises an error and adds nothing, so
  // number 1 + ptr stays 1. Undefined on the right also adds nothing but raises no error, though
  // on the left it is refused.
  const Row rows[] = {
      {"string ab + string cd", Value_Add, [] { return Str("ab"); }, [] { return Str("cd"); }, "string:abcd"},
      {"string without text + string x", Value_Add, [] { return OfKind(VALUE_STRING); }, [] { return Str("x"); },
       "string:x"},
      {"string ab + string without text", Value_Add, [] { return Str("ab"); }, [] { return OfKind(VALUE_STRING); },
       "string:ab"},
      {"number 1 + string 2x", Value_Add, [] { return Num(1); }, [] { return Str("2x"); }, "number:3"},
      {"int32 max + int32 1", Value_Add, [] { return I32(kMax32); }, [] { return I32(1); }, "int32:-2147483648"},
      {"int64 max + int64 1", Value_Add, [] { return I64(kMax64); }, [] { return I64(1); },
       "int64:-9223372036854775808"},
      {"int32 5 + number 2.9", Value_Add, [] { return I32(5); }, [] { return Num(2.9); }, "int32:7"},
      {"int32 5 + int64 0x100000001", Value_Add, [] { return I32(5); }, [] { return I64(0x100000001); },
       "int32:6"},
      {"int64 5 + int32 -7", Value_Add, [] { return I64(5); }, [] { return I32(-7); }, "int64:-2"},
      {"bool 1 + number 1", Value_Add, [] { return Bool(1); }, [] { return Num(1); }, "bool:2"},
      {"number 1 + undefined", Value_Add, [] { return Num(1); }, [] { return Undef(); }, "number:1"},
      {"number 1 + array [[4]]", Value_Add, [] { return Num(1); }, [] { return Row1(4); }, "number:5"},
      {"undefined + number 5", Value_Add, [] { return Undef(); }, [] { return Num(5); },
       "undefined:undefined !invalid type for += lhs=undefined (type=5), rhs=5 (type=0)"},
      {"array + number", Value_Add, [] { return Row1(1); }, [] { return Num(2.5); },
       "array:{ { 1 },  } !invalid type for += lhs={ { 1 },  } (type=2), rhs=2.50 (type=0)"},
      {"string + number", Value_Add, [] { return Str("ab"); }, [] { return Num(1); },
       "string:ab !unable to add a number to string"},
      {"string + int64", Value_Add, [] { return Str("ab"); }, [] { return I64(1); },
       "string:ab !unable to add a number to string"},
      {"string + bool", Value_Add, [] { return Str("ab"); }, [] { return Bool(1); },
       "string:ab !unable to add a number to string"},
      {"string + undefined", Value_Add, [] { return Str("ab"); }, [] { return Undef(); },
       "string:ab !invalid type for += lhs=ab (type=1), rhs=undefined (type=5)"},
      {"string + array", Value_Add, [] { return Str("ab"); }, [] { return Row1(1); },
       "string:ab !invalid type for += lhs=ab (type=1), rhs={ { 1 },  } (type=2)"},
      {"string + null object", Value_Add, [] { return Str("ab"); }, [] { return Obj(nullptr); },
       "string:ab !invalid type for += lhs=ab (type=1), rhs=null (type=6)"},
      {"number + ptr", Value_Add, [] { return Num(1); }, [] { return Ptr(nullptr); },
       "number:1 !REAL argument incorrect type 3"},
      {"int32 + object", Value_Add, [] { return I32(1); }, [] { return Obj(nullptr); },
       "int32:1 !I32 argument incorrect type 6"},
      {"int64 + unset", Value_Add, [] { return I64(1); }, [] { return Unset(); }, "int64:1 !I64 argument is unset"},
      {"AddInt undefined 5", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 5); }, [] { return Undef(); },
       [] { return Undef(); }, "undefined:undefined"},
      {"AddInt null object 5", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 5); },
       [] { return Obj(nullptr); }, [] { return Undef(); }, "object:null"},
      {"AddInt array 1", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 1); }, [] { return Row1(1); },
       [] { return Undef(); }, "array:{ { 1 },  }"},
      {"AddInt int32 max 1", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 1); }, [] { return I32(kMax32); },
       [] { return Undef(); }, "int32:-2147483648"},
      {"AddInt int64 1 -2", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, -2); }, [] { return I64(1); },
       [] { return Undef(); }, "int64:-1"},
      {"AddInt number 0.5 2", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 2); }, [] { return Num(0.5); },
       [] { return Undef(); }, "number:2.5"},
      {"AddInt string 1", [](RValue* r, RValue* a, RValue*) { Value_AddInt(r, a, 1); }, [] { return Str("s"); },
       [] { return Undef(); }, "string:s !unable to add a number to string"},
      {"AddReal int32 5 2.9", [](RValue* r, RValue* a, RValue*) { Value_AddReal(r, a, 2.9); }, [] { return I32(5); },
       [] { return Undef(); }, "int32:7"},
      {"AddReal int32 5 -2.9", [](RValue* r, RValue* a, RValue*) { Value_AddReal(r, a, -2.9); },
       [] { return I32(5); }, [] { return Undef(); }, "int32:3"},
      {"AddReal int32 5 NaN", [](RValue* r, RValue* a, RValue*) { Value_AddReal(r, a, kNaN); }, [] { return I32(5); },
       [] { return Undef(); }, "int32:-2147483643"},
      {"AddReal int64 5 1e30", [](RValue* r, RValue* a, RValue*) { Value_AddReal(r, a, 1e30); },
       [] { return I64(5); }, [] { return Undef(); }, "int64:-9223372036854775803"},
      {"AddReal bool 1 0.5", [](RValue* r, RValue* a, RValue*) { Value_AddReal(r, a, 0.5); }, [] { return Bool(1); },
       [] { return Undef(); }, "bool:1.5"},
      {"AddFloat number 1 0.5", [](RValue* r, RValue* a, RValue*) { Value_AddFloat(r, a, 0.5f); },
       [] { return Num(1); }, [] { return Undef(); }, "number:1.5"},
      {"AddFloat int32 1 2.75", [](RValue* r, RValue* a, RValue*) { Value_AddFloat(r, a, 2.75f); },
       [] { return I32(1); }, [] { return Undef(); }, "int32:3"},
      {"IntAdd 1 string 2x", [](RValue* r, RValue*, RValue* b) { Value_IntAdd(r, 1, b); }, [] { return Undef(); },
       [] { return Str("2x"); }, "number:3"},
      {"RealAdd 0.5 int32 2", [](RValue* r, RValue*, RValue* b) { Value_RealAdd(r, 0.5, b); },
       [] { return Undef(); }, [] { return I32(2); }, "number:2.5"},
      {"RealAdd 0.5 vec3", [](RValue* r, RValue*, RValue* b) { Value_RealAdd(r, 0.5, b); }, [] { return Undef(); },
       [] { return OfKind(VALUE_VEC3); }, "number:0.5 !REAL argument incorrect type 4"},
  };
  // Value_AddInt hands undefined, objects and arrays through unchanged without an error, where
  // Value_Add refuses undefined and arrays on the left. Value_AddReal truncates toward zero before
  // adding to an integer, so 5 + -2.9 is 3. Casting NaN or 1e30 to an integer is undefined in C++,
  // so these rows pin one fixed outcome, the smallest integer: 5 + -2147483648 is -2147483643.
  RunTable(rows, std::size(rows));
}

// Follows addition in letting the left kind decide and in wrapping, so int32 min - 1 becomes
// 2147483647. The right side is truncated before the subtraction, not the result after it. With
// int32 10 - 2.5 that means 10 - 2 = 8, where truncating 7.5 would give 7.
TEST(OperatorsTest, Subtraction) {
  // A string on the left gets the general "invalid type" message here, not the special one that
  // addition has. Value_SubInt reports its plain integer as a number, which is why its message
  // ends in "rhs=1 (type=0)".
  const Row rows[] = {
      {"int32 min - int32 1", Value_Sub, [] { return I32(kMin32); }, [] { return I32(1); }, "int32:2147483647"},
      {"int64 min - int64 1", Value_Sub, [] { return I64(kMin64); }, [] { return I64(1); },
       "int64:9223372036854775807"},
      {"int64 5 - int32 7", Value_Sub, [] { return I64(5); }, [] { return I32(7); }, "int64:-2"},
      {"number 5 - string 2", Value_Sub, [] { return Num(5); }, [] { return Str("2"); }, "number:3"},
      {"bool 0 - number 1", Value_Sub, [] { return Bool(0); }, [] { return Num(1); }, "bool:-1"},
      {"string - number", Value_Sub, [] { return Str("a"); }, [] { return Num(1); },
       "string:a !invalid type for -= lhs=a (type=1), rhs=1 (type=0)"},
      {"SubInt int32 10 3", [](RValue* r, RValue* a, RValue*) { Value_SubInt(r, a, 3); }, [] { return I32(10); },
       [] { return Undef(); }, "int32:7"},
      {"SubInt int32 min 1", [](RValue* r, RValue* a, RValue*) { Value_SubInt(r, a, 1); }, [] { return I32(kMin32); },
       [] { return Undef(); }, "int32:2147483647"},
      {"SubReal int32 10 2.5", [](RValue* r, RValue* a, RValue*) { Value_SubReal(r, a, 2.5); },
       [] { return I32(10); }, [] { return Undef(); }, "int32:8"},
      {"SubReal int64 10 2.5", [](RValue* r, RValue* a, RValue*) { Value_SubReal(r, a, 2.5); },
       [] { return I64(10); }, [] { return Undef(); }, "int64:8"},
      {"SubReal number 10 2.5", [](RValue* r, RValue* a, RValue*) { Value_SubReal(r, a, 2.5); },
       [] { return Num(10); }, [] { return Undef(); }, "number:7.5"},
      {"SubInt string 1", [](RValue* r, RValue* a, RValue*) { Value_SubInt(r, a, 1); }, [] { return Str("s"); },
       [] { return Undef(); }, "string:s !invalid type for -= lhs=s (type=1), rhs=1 (type=0)"},
      {"IntSub 10 string 4", [](RValue* r, RValue*, RValue* b) { Value_IntSub(r, 10, b); }, [] { return Undef(); },
       [] { return Str("4"); }, "number:6"},
      {"RealSub 0.5 bool 1", [](RValue* r, RValue*, RValue* b) { Value_RealSub(r, 0.5, b); },
       [] { return Undef(); }, [] { return Bool(1); }, "number:-0.5"},
  };
  // In Value_IntSub and Value_RealSub the plain number is the left side, so the order matters: 10
  // minus "4" is 6. Both give a number, whatever kind the right side has.
  RunTable(rows, std::size(rows));
}

// Passes the same variable as both operands. Each operator must have read both sides before it
// writes or frees the left one.
TEST(OperatorsTest, CompoundOperatorsWorkInPlaceEvenOnThemselves) {
  RValue s = Str("ab");
  Value_AddAssign(&s, &s);
  EXPECT_EQ(Render(s), "string:abab");
  // A count of 1 shows that the joined text has s as its only holder. The old "ab" has to live
  // until the join is done, because it is also the right operand.
  EXPECT_EQ(s.str->m_refCount, 1);
  EXPECT_EQ(s.flags, 0u);

  RValue b = Bool(1);
  RValue one = Num(1);
  Value_AddAssign(&b, &one);
  EXPECT_EQ(Render(b), "bool:2");

  // The square is 2147488281, just above the int32 maximum of 2147483647. Taking away 2 to the
  // power 32 gives the expected negative value.
  RValue i = I32(-46341);
  Value_MulAssign(&i, &i);
  EXPECT_EQ(Render(i), "int32:-2147479015");  // 2147488281 wrapped

  RValue j = I64(-7);
  // Divisor and destination are the same cell, so the result may be stored only after the
  // division.
  Value_DivAssign(&j, &j);
  EXPECT_EQ(Render(j), "int64:1");
  Value_Free(&s);
}

// A joined string gets a body of its own, so changing or freeing the result cannot touch the
// operands. All three counts are therefore 1.
TEST(OperatorsTest, BinaryResultsShareNothingWithTheOperands) {
  RValue a = Str("left");
  RValue b = Str("right");
  RValue r = Undef();
  Value_Add(&r, &a, &b);
  EXPECT_STREQ(Value_GetText(&r), "leftright");
  EXPECT_EQ(a.str->m_refCount, 1);
  EXPECT_EQ(b.str->m_refCount, 1);
  EXPECT_EQ(r.str->m_refCount, 1);

  // A pass-through copy of an array shares it and does not take it over.
  RValue arr;
  MakeRow(&arr, {1});
  RValue copy = Undef();
  Value_AddInt(&copy, &arr, 1);
  EXPECT_EQ(copy.arr, arr.arr);
  EXPECT_EQ(arr.arr->refCount, 2);
  // The array still has an owner, so the copy only adds a reference. The owner stays the address
  // of the variable that MakeRow filled.
  EXPECT_EQ(arr.arr->owner, &arr);
  // arr and copy refer to one array, and freeing each gives back one of its two references.
  for (RValue* v : {&a, &b, &r, &arr, &copy}) Value_Free(v);
}

// Raises the string plus number error under ScriptErrorCapture. The call must return normally with
// the error recorded, and the result must already hold the left value.
TEST(OperatorsTest, CapturedStringPlusNumberLeavesTheCopy) {
  // Has to exist before the operator runs, as it is what takes up the error raised there.
  ScriptErrorCapture capture;
  RValue s = Str("keep");
  RValue r = Undef();
  Value_AddReal(&r, &s, 1);
  EXPECT_TRUE(capture.TakeRaised());
  EXPECT_STREQ(Value_GetText(&r), "keep");
  EXPECT_EQ(s.str->m_refCount, 2);  // the result shares the left text
  // Result and operand each hold one of the two references to the text, so both need freeing.
  Value_Free(&r);
  Value_Free(&s);
}

TEST(OperatorsTest, FloatRemainder) {
  const struct {
    float a, b, expected;
  } rows[] = {
      {5.5f, 2.0f, 1.5f}, {-5.5f, 2.0f, -1.5f}, {5.5f, -2.0f, 1.5f}, {7.0f, 7.0f, 0.0f},
  };
  // Comparing floats for equality works here because all the values in the table are exact in
  // binary.
  for (const auto& row : rows) EXPECT_EQ(Math_FmodFloat(row.a, row.b), row.expected) << row.a << " % " << row.b;
  // A zero divisor gives NaN, which equals nothing, itself included, so it is tested with isnan
  // instead of a table row.
  EXPECT_TRUE(std::isnan(Math_FmodFloat(1.0f, 0.0f)));
}

}  // namespace
