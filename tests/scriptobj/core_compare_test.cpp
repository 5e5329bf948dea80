/*
 * Checks how script values compare and convert, by calling the runtime functions directly. The
 * tests build operands with the vm makers, pass them by address and read the outcome from an out
 * value. JS_StrictEquals and JS_ToBoolean return the answer itself, while the comparison and F_JS
 * functions return a status, 0 when done and 1 when a conversion failed. A failed comparison also
 * leaves a TypeError pending, which the tests read and clear before provoking the next one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/convert.h"
#include "scriptobj/conversions.h"
#include "scriptobj_fixture.h"
#include "support/value_makers.h"

namespace {

using core_Compare = ScriptObjTest;

// -1 stands for undefined.
double Less(RValue x, RValue y) {
  // Frees both operands once they are compared, so the caller hands them over and must not free
  // them again.
  RValue out;
  JS_SetUnset(&out);
  EXPECT_EQ(JS_RelationalCompare(&out, &x, &y, true), 0);
  Value_Free(&x);
  Value_Free(&y);
  // A comparison that involves NaN has no order and yields undefined; -1 keeps that apart from the
  // 0 and 1 of a real result.
  if (out.Kind() == VALUE_UNDEFINED) return -1;
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  return out.real;
}

// The U+10000 row tells code point order from UTF-16 order: in units its second text starts with
// 0xD800, which is below 0xFFFF, so the answer would flip to 0. Text "10" against the number 9 is
// compared as 10 < 9 and gives 0, whereas as texts "10" would sort before "9". Null counts as 0
// and undefined as NaN.
TEST_F(core_Compare, RelationalComparisonOfTextsAndNumbers) {
  const double nan = std::nan("");
  struct Case {
    const char* label;
    RValue x;
    RValue y;
    double expected;
  } cases[] = {
      {"abc < abd", vm::Str("abc"), vm::Str("abd"), 1},
      {"ab < abc", vm::Str("ab"), vm::Str("abc"), 1},
      {"abc < ab", vm::Str("abc"), vm::Str("ab"), 0},
      {"abc < abc", vm::Str("abc"), vm::Str("abc"), 0},
      {"z < e-acute by code point", vm::Str("z"), vm::Str("\xC3\xA9"), 1},
      {"U+FFFF < U+10000", vm::Str("\xEF\xBF\xBF"), vm::Str("\xF0\x90\x80\x80"), 1},
      {"1 < NaN", vm::Num(1), vm::Num(nan), -1},
      {"NaN < 1", vm::Num(nan), vm::Num(1), -1},
      {"-0 < +0", vm::Num(-0.0), vm::Num(0), 0},
      {"1 < +inf", vm::Num(1), vm::Num(INFINITY), 1},
      {"-inf < 1", vm::Num(-INFINITY), vm::Num(1), 1},
      {"+inf < +inf", vm::Num(INFINITY), vm::Num(INFINITY), 0},
      {"text 10 < number 9", vm::Str("10"), vm::Num(9), 0},
      {"int32 2 < real 2.5", vm::I32(2), vm::Num(2.5), 1},
      {"null < 1", vm::OfKind(VALUE_NULL), vm::Num(1), 1},
      {"undefined < 1", vm::Undef(), vm::Num(1), -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Less has already freed the operands, so this loop has no Value_Free of its own.
    EXPECT_EQ(Less(c.x, c.y), c.expected);
  }
}

// Loose equality converts texts to numbers, so '' equals 0, but null and undefined equal only each
// other and not 0. Strict equality refuses text against number, yet holds across int32 and int64
// and between true and 1.
TEST_F(core_Compare, AbstractAndStrictEquality) {
  KWObjectBase* a = JS_NewObject();
  KWObjectBase* b = JS_NewObject();
  const double nan = std::nan("");
  struct Case {
    const char* label;
    RValue x;
    RValue y;
    bool loose;
    bool strict;
  } cases[] = {
      {"null == undefined", vm::OfKind(VALUE_NULL), vm::Undef(), true, false},
      {"null == 0", vm::OfKind(VALUE_NULL), vm::Num(0), false, false},
      {"'1' == 1", vm::Str("1"), vm::Num(1), true, false},
      {"1 == '1'", vm::Num(1), vm::Str("1"), true, false},
      {"'' == 0", vm::Str(""), vm::Num(0), true, false},
      {"true == 1", vm::Bool(1), vm::Num(1), true, true},
      {"true == '1'", vm::Bool(1), vm::Str("1"), true, false},
      {"NaN == NaN", vm::Num(nan), vm::Num(nan), false, false},
      {"+0 == -0", vm::Num(0), vm::Num(-0.0), true, true},
      {"int32 1 == int64 1", vm::I32(1), vm::I64(1), true, true},
      {"'a' == 'a'", vm::Str("a"), vm::Str("a"), true, true},
      {"undefined == undefined", vm::Undef(), vm::Undef(), true, true},
      {"two objects", ObjVal(a), ObjVal(b), false, false},
      {"one object", ObjVal(a), ObjVal(a), true, true},
      {"undefined == 0", vm::Undef(), vm::Num(0), false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    RValue out;
    ASSERT_EQ(JS_AbstractEquals(&out, &c.x, &c.y), 0);
    EXPECT_EQ(out.real, c.loose ? 1 : 0);
    EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.strict);
    Value_Free(&c.x);
    Value_Free(&c.y);
  }
}

// The object is tried on both sides because the message names the operand that failed; the number
// 5 is already primitive and cannot be the cause.
TEST_F(core_Compare, ObjectWithoutPrimitiveFormFailsEqualityWithATypeError) {
  KWObjectBase* o = JS_NewObject();  // no valueOf or toString anywhere
  RValue x = ObjVal(o);
  RValue five = vm::Num(5);
  RValue out;
  EXPECT_EQ(JS_AbstractEquals(&out, &x, &five), 1);
  EXPECT_EQ(PendingError(), "TypeError: Failed to convert left-hand-side of == to a primitive.");
  // Cleared so that the next check can only see the error of the swapped call.
  ClearPending();
  EXPECT_EQ(JS_AbstractEquals(&out, &five, &x), 1);
  EXPECT_EQ(PendingError(), "TypeError: Failed to convert right-hand-side of == to a primitive.");
  ClearPending();
  EXPECT_EQ(JS_RelationalCompare(&out, &x, &five, true), 1);
  EXPECT_EQ(PendingError(), "TypeError: Comparison failed to convert left argument to primitive value.");
  // Conversion to text needs a primitive form too, so it fails the same way and must leave its
  // output unset.
  RValue text;
  EXPECT_EQ(F_JS_ToString(&text, &x), 1);
  EXPECT_EQ(text.Kind(), VALUE_UNSET);
}

// A text is false only when it is empty: "0" is true even though it reads as the number zero.
TEST_F(core_Compare, BooleanAndObjectConversions) {
  struct Case {
    RValue value;
    bool expected;
  } cases[] = {
      {vm::Num(0), false},   {vm::Num(-0.0), false}, {vm::Num(std::nan("")), false}, {vm::Num(2), true},
      {vm::Str(""), false},  {vm::Str("0"), true},   {vm::Undef(), false},           {vm::OfKind(VALUE_NULL), false},
      {vm::Bool(0), false},  {vm::I32(0), false},    {vm::I64(3), true},
  };
  for (Case& c : cases) {
    EXPECT_EQ(JS_ToBoolean(&c.value), c.expected) << Value_KindName(&c.value);
    Value_Free(&c.value);
  }
  RValue out;
  RValue five = vm::Num(5);
  ASSERT_EQ(F_JS_ToObject(&out, &five), 0);
  ASSERT_EQ(out.Kind(), VALUE_OBJECT);
  EXPECT_STREQ(out.obj->m_className, "Number");
  RValue primitive;
  ScriptObj_GetProperty(out.obj, &primitive, "[[PrimitiveValue]]");
  EXPECT_EQ(primitive.real, 5);
  RValue undefined = vm::Undef();
  EXPECT_EQ(F_JS_ToObject(&out, &undefined), 1);
  // The letter is one unit and U+1F600 a surrogate pair, so the length is 3, although the UTF-8
  // text has 5 bytes.
  RValue text = vm::Str("a\xF0\x9F\x98\x80");
  ASSERT_EQ(F_JS_ToObject(&out, &text), 0);
  EXPECT_STREQ(out.obj->m_className, "String");
  RValue length;
  ScriptObj_GetProperty(out.obj, &length, "length");
  EXPECT_EQ(length.real, 3) << "UTF-16 units";
  Value_Free(&text);
}

}  // namespace
