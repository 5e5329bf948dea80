/*
 * Pins down how script values turn into numbers, booleans, pointers and text, through the
 * converters used by compiled code, through the argument getters of builtins, and through the text
 * functions. The two large tables run each row through a whole group of functions and compare
 * texts, where a leading "!" marks a raised error. A fixture supplies the current builtin named in
 * error messages, releases temporary texts and resets the object runtime's hooks after each test.
 * Some tests install fake hooks to steer number conversion, callability and toString. Values that
 * own strings or arrays are freed by the test that made them.
 */
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "runtime/builtin.h"
#include "runtime/containers.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stand-ins for objects: conversions never look inside one unless the object runtime says so.
alignas(16) char g_objectA[64];
alignas(16) char g_objectB[64];
// Stands for a callable object. It is recognised purely by its address, so its bytes do not
// matter.
alignas(16) char g_method[64];

// 17 significant digits identify a double uniquely, which is why 2.9 appears in the tables as
// 2.8999999999999999. NaN is handled first because printf may write it with a sign.
std::string Show(double d) {
  if (std::isnan(d)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}
// Widening to double is exact and makes the float's rounding visible: 2.9 becomes
// 2.9000000953674316.
std::string Show(float f) { return Show(static_cast<double>(f)); }
std::string Show(int64_t n) { return std::to_string(n); }
std::string Show(int32_t n) { return std::to_string(n); }
std::string Show(uint32_t n) { return std::to_string(n); }
std::string Show(bool b) { return b ? "true" : "false"; }
// The quotes keep a null pointer apart from a text that reads null.
std::string Show(const char* t) { return t != nullptr ? std::string("\"") + t + "\"" : "null"; }

// The converted value as text, or "!" and the message when the conversion raised an error, in
// which case the result must be the converter's default.
template <typename T, typename F>
std::string Outcome(F convert, T fallback) {
  // The catcher must exist before the conversion runs, or the error would not be collected here.
  ScriptErrorCatcher catcher;
  const T value = convert();
  std::vector<std::string> raised = catcher.Take();
  if (raised.empty()) return Show(value);
  EXPECT_EQ(raised.size(), 1u);
  // Compares the shown forms rather than the raw values, so one line serves every result type and
  // compares texts by content instead of by address.
  EXPECT_EQ(Show(value), Show(fallback)) << "default after " << raised[0];
  return "!" + raised[0];
}

using Maker = RValue (*)();

// Gives every test a current builtin called test_builtin, whose name the argument getters put into
// their messages. Whatever a test changes in the global state, the builtin pointer, the scratch
// texts and the object hooks, is put back in TearDown, so tests may overwrite these freely.
class ConvertTest : public testing::Test {
 protected:
  void SetUp() override {
    record_ = BuiltinFunction{};
    std::snprintf(record_.name, sizeof record_.name, "%s", "test_builtin");
    savedBuiltin_ = g_CurrentBuiltin;
    g_CurrentBuiltin = &record_;
    // Texts made by Arg_GetString pile up in the scratch store. Remembering its level here lets
    // TearDown release everything the test added, and nothing older.
    scratchMark_ = ArgScratch_Mark();
  }
  void TearDown() override {
    ArgScratch_Release(scratchMark_);
    g_CurrentBuiltin = savedBuiltin_;
    // Hooks installed in g_ScriptObjects would otherwise stay in place and change the results of
    // later tests.
    ScriptObjectServices_Reset();
  }

  BuiltinFunction record_{};
  BuiltinFunction* savedBuiltin_ = nullptr;
  int32_t scratchMark_ = 0;
};

bool IsMethodObject(const RValue* v) { return v->Kind() == VALUE_OBJECT && v->obj == reinterpret_cast<KWObjectBase*>(g_method); }

// ---------------------------------------------------------------------------------------------

TEST_F(ConvertTest, KindNames) {
  // With this hook an object value is named "method" if it is callable and "object" if not; a null
  // object is not callable here and remains "object".
  g_ScriptObjects.jsIsCallable = &IsMethodObject;
  const struct {
    RValue value;
    const char* name;
  } rows[] = {
      {Num(1), "number"},
      {OfKind(VALUE_STRING), "string"},
      {OfKind(VALUE_ARRAY), "array"},
      {Ptr(g_objectA), "ptr"},
      {OfKind(VALUE_VEC3), "vec3"},
      {Undef(), "undefined"},
      {Obj(g_objectA), "object"},
      {Obj(nullptr), "object"},
      {Obj(g_method), "method"},
      {I32(1), "int32"},
      {OfKind(VALUE_VEC4), "vec4"},
      {OfKind(VALUE_VEC44), "vec44"},
      {I64(1), "int64"},
      {OfKind(VALUE_ACCESSOR), "accessor"},
      {OfKind(VALUE_NULL), "null"},
      {Bool(1), "bool"},
      {OfKind(VALUE_ITERATOR), "iterator"},
      {OfKind(15), "unknown"},
      {Unset(), "unknown"},
      // Marks in the top byte do not change the kind.
      {OfKind(0x80000000u | VALUE_INT64), "int64"},
  };
  for (const auto& row : rows) EXPECT_STREQ(Value_KindName(&row.value), row.name);
}

// Every kind through every converter of compiled code.
TEST_F(ConvertTest, ValueConvertersByKind) {
  // One value with its expected result from each converter, written as Outcome returns it. A
  // number and an error message can therefore share a column.
  struct Row {
    const char* label;
    // A function and not a ready value, because strings and arrays own storage: each row builds
    // its value just before use and frees it afterwards.
    Maker make;
    const char* real;
    // Strings are read as hexadecimal here, with or without 0x: "12abc" gives 0x12ABC = 76476 and
    // "1F" gives 31. This is also the one converter in the row that accepts an object, answering
    // with its address.
    const char* ptr;
    // Numbers are cut toward zero, so -2.9 gives -2. NaN, infinity and numbers out of range give
    // the smallest int64. Strings are read as decimal integers up to the first other character, so
    // "-3.5e2xyz" gives -3 although its real value is -350.
    const char* i64;
    // Out of range, the kinds differ: the number 3e9 gives the smallest int32, the string
    // "99999999999" stops at the largest, and the int64 0x100000005 keeps its low 32 bits and
    // gives 5.
    const char* i32;
    // True only above one half: 0.5 is false and 0.51 is true. Negative values and NaN are false.
    // A value of kind bool follows the same rule here, so 0.25 is false.
    const char* boolean;
  };
  // Among the strings, real conversion skips leading blanks, takes the longest decimal prefix and
  // yields 0 if there is none, so "0x1F" stops at the x and "inf" is not taken for infinity. An
  // exponent without digits is dropped: "1.5e+" reads as 1.5. Too large an exponent gives infinity
  // and too small a one gives 0.
  const Row rows[] = {
      {"number 2.9", [] { return Num(2.9); }, "2.8999999999999999", "2", "2", "2", "true"},
      {"number -2.9", [] { return Num(-2.9); }, "-2.8999999999999999", "-2", "-2", "-2", "false"},
      {"number 0.5", [] { return Num(0.5); }, "0.5", "0", "0", "0", "false"},
      {"number 0.51", [] { return Num(0.51); }, "0.51000000000000001", "0", "0", "0", "true"},
      {"number NaN", [] { return Num(kNaN); }, "nan", "-9223372036854775808", "-9223372036854775808",
       "-2147483648", "false"},
      {"number inf", [] { return Num(kInf); }, "inf", "-9223372036854775808", "-9223372036854775808",
       "-2147483648", "true"},
      {"number 3e9", [] { return Num(3e9); }, "3000000000", "3000000000", "3000000000", "-2147483648", "true"},
      {"number -2147483648.5", [] { return Num(-2147483648.5); }, "-2147483648.5", "-2147483648", "-2147483648",
       "-2147483648", "false"},
      {"number 1e20", [] { return Num(1e20); }, "1e+20", "-9223372036854775808", "-9223372036854775808",
       "-2147483648", "true"},
      {"bool 1", [] { return Bool(1); }, "1", "1", "1", "1", "true"},
      {"bool 0.25", [] { return Bool(0.25); }, "0.25", "0", "0", "0", "false"},
      {"string 12abc", [] { return Str("12abc"); }, "12", "76476", "12", "12", "true"},
      {"string 0x1F", [] { return Str("0x1F"); }, "0", "31", "0", "0", "false"},
      {"string 1F", [] { return Str("1F"); }, "1", "31", "1", "1", "true"},
      {"string -0x10", [] { return Str("-0x10"); }, "-0", "-16", "0", "0", "false"},
      {"string spaces -3.5e2xyz", [] { return Str(" \t-3.5e2xyz"); }, "-350", "-3", "-3", "-3", "false"},
      {"string +.75", [] { return Str("+.75"); }, "0.75", "0", "0", "0", "true"},
      {"string 5.e3", [] { return Str("5.e3"); }, "5000", "5", "5", "5", "true"},
      {"string 1.5e", [] { return Str("1.5e+"); }, "1.5", "1", "1", "1", "true"},
      {"string 99999999999", [] { return Str("99999999999"); }, "99999999999", "10555311626649", "99999999999",
       "2147483647", "true"},
      {"string -99999999999999999999", [] { return Str("-99999999999999999999"); }, "-1e+20",
       "-9223372036854775808", "-9223372036854775808", "-2147483648", "false"},
      {"string FFFFFFFFFFFFFFFFFFFF", [] { return Str("FFFFFFFFFFFFFFFFFFFF"); }, "0", "9223372036854775807", "0",
       "0", "false"},
      {"string 1e400", [] { return Str("1e400"); }, "inf", "123904", "1", "1", "true"},
      {"string -1e400", [] { return Str("-1e400"); }, "-inf", "-123904", "-1", "-1", "false"},
      {"string 1e-400", [] { return Str("1e-400"); }, "0", "30", "1", "1", "false"},
      {"string 0.000e999", [] { return Str("0.000e999"); }, "0", "0", "0", "0", "false"},
      {"string inf", [] { return Str("inf"); }, "0", "0", "0", "0", "false"},
      {"string empty", [] { return Str(""); }, "0", "0", "0", "0", "false"},
      {"string without record", [] { return OfKind(VALUE_STRING); }, "0", "0", "0", "0", "false"},
      {"array [[7.5]]",
       [] {
         // An array converts as its first cell does, so a row holding 7.5 behaves like the number
         // 7.5.
         RValue v;
         MakeRow(&v, {7.5});
         return v;
       },
       "7.5", "7", "7", "7", "true"},
      {"array without record", [] { return OfKind(VALUE_ARRAY); }, "0", "0", "0", "0", "false"},
      {"ptr", [] { return Ptr(reinterpret_cast<void*>(0x1234)); }, "!REAL argument incorrect type 3", "4660",
       "4660", "4660", "true"},
      {"ptr with a high word", [] { return Ptr(reinterpret_cast<void*>(0x700000005)); },
       "!REAL argument incorrect type 3", "30064771077", "30064771077", "5", "true"},
      {"undefined", [] { return Undef(); }, "0", "0", "0", "0", "false"},
      {"object", [] { return Obj(reinterpret_cast<void*>(0x2000)); }, "!REAL argument incorrect type 6", "8192",
       "!I64 argument incorrect type 6", "!I32 argument incorrect type 6", "!bool argument incorrect type 6"},
      {"int32 -5", [] { return I32(-5); }, "-5", "-5", "-5", "-5", "false"},
      {"int32 5", [] { return I32(5); }, "5", "5", "5", "5", "true"},
      {"int64 0x100000005", [] { return I64(0x100000005); }, "4294967301", "4294967301", "4294967301", "5", "true"},
      {"int64 -1", [] { return I64(-1); }, "-1", "-1", "-1", "-1", "false"},
      {"vec3", [] { return OfKind(VALUE_VEC3); }, "!REAL argument incorrect type 4", "!PTR argument incorrect type 4",
       "!I64 argument incorrect type 4", "!I32 argument incorrect type 4", "!bool argument incorrect type 4"},
      {"vec4", [] { return OfKind(VALUE_VEC4); }, "!REAL argument incorrect type 8", "!PTR argument incorrect type 8",
       "!I64 argument incorrect type 8", "!I32 argument incorrect type 8", "!bool argument incorrect type 8"},
      {"vec44", [] { return OfKind(VALUE_VEC44); }, "!REAL argument incorrect type 9",
       "!PTR argument incorrect type 9", "!I64 argument incorrect type 9", "!I32 argument incorrect type 9",
       "!bool argument incorrect type 9"},
      {"accessor", [] { return OfKind(VALUE_ACCESSOR); }, "!REAL argument incorrect type 11",
       "!PTR argument incorrect type 11", "!I64 argument incorrect type 11", "!I32 argument incorrect type 11",
       "!bool argument incorrect type 11"},
      {"null", [] { return OfKind(VALUE_NULL); }, "!REAL argument incorrect type 12",
       "!PTR argument incorrect type 12", "!I64 argument incorrect type 12", "!I32 argument incorrect type 12",
       "!bool argument incorrect type 12"},
      {"iterator", [] { return OfKind(VALUE_ITERATOR, 0x10); }, "!REAL argument incorrect type 14",
       "!PTR argument incorrect type 14", "!I64 argument incorrect type 14", "!I32 argument incorrect type 14",
       "!bool argument incorrect type 14"},
      {"unset", [] { return Unset(); }, "!REAL argument is unset", "!PTR argument is unset",
       "!I64 argument is unset", "!I32 argument is unset", "!bool argument is unset"},
      {"array holding a string", [] {
         // The first cell is converted by its own kind's rules: as a pointer the text is
         // hexadecimal and gives 32, as a real it stops at the x and gives 0.
         RValue v = Undef();
         Put(&v, 0, Str("0x20 "));
         return v;
       },
       "0", "32", "0", "0", "false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    RValue v = row.make();
    EXPECT_EQ(Outcome([&] { return Value_GetReal(&v); }, 0.0), row.real);
    // The signed cast lets negative results such as -16 from "-0x10" appear as they are written in
    // the table.
    EXPECT_EQ(Outcome([&] { return static_cast<int64_t>(Value_GetPtr(&v)); }, int64_t{0}), row.ptr);
    EXPECT_EQ(Outcome([&] { return Value_GetInt64(&v); }, int64_t{0}), row.i64);
    EXPECT_EQ(Outcome([&] { return Value_GetInt32(&v); }, int32_t{0}), row.i32);
    EXPECT_EQ(Outcome([&] { return Value_GetBool(&v); }, false), row.boolean);
    Value_Free(&v);
  }
}

// Converting an array reads its first cell, and when there is none, that cell is created with the
// number 0. A conversion that looks read-only can therefore change the array.
TEST_F(ConvertTest, ConvertingAnEmptyArrayCreatesItsFirstCell) {
  RValue v = OfKind(VALUE_ARRAY);
  v.arr = Array_Create(&v);
  ASSERT_EQ(v.arr->rowCount, 0);
  EXPECT_EQ(Value_GetReal(&v), 0.0);
  ASSERT_EQ(v.arr->rowCount, 1);
  ASSERT_EQ(v.arr->rows[0].length, 1);
  EXPECT_EQ(v.arr->rows[0].cells[0].Kind(), VALUE_REAL);
  EXPECT_EQ(v.arr->rows[0].cells[0].real, 0.0);
  Value_Free(&v);
}

// Creating the first cell is a write, so an array held by two values must be copied before it
// happens. Otherwise converting one value would make a row appear in the other.
TEST_F(ConvertTest, ConvertingASharedArrayCopiesItFirst) {
  RValue owner = OfKind(VALUE_ARRAY);
  owner.arr = Array_Create(&owner);
  RValue other = Undef();
  Value_Copy(&other, &owner);  // shares the empty array, not its owner
  ValueArray* shared = owner.arr;
  // Two holders of one array are the premise; with a count of 1 the conversion could grow it in
  // place and the test would show nothing.
  ASSERT_EQ(shared->refCount, 2);

  EXPECT_EQ(Value_GetInt32(&other), 0);
  EXPECT_NE(other.arr, shared);
  EXPECT_EQ(shared->rowCount, 0);  // the owner's array was not grown
  // The converted value gave up its share when it received its own copy, which leaves the owner as
  // the only holder.
  EXPECT_EQ(shared->refCount, 1);
  Value_Free(&other);
  Value_Free(&owner);
}

// Every kind through every argument getter; the failing argument is the second.
TEST_F(ConvertTest, ArgumentGettersByKind) {
  // Expected results of the argument getters. They are stricter than the converters above:
  // undefined and arrays raise an error instead of giving a number, and the message names the
  // builtin, the argument, the kind found and the kind wanted.
  struct Row {
    const char* label;
    Maker make;
    // Infinity and NaN held by a number become 0, unlike in Value_GetReal. A string that is not a
    // number gives NaN, and so does an object when no number conversion is installed.
    const char* real;
    // Takes no strings. Large integers lose digits: a float holds 24 significant bits, so
    // 4294967301 comes out as 4294967296.
    const char* flt;
    const char* i32;
    // Negative results wrap modulo 2 to the 32nd: -2.9 is cut to -2 and becomes 4294967294. 3e9
    // fits here although it is out of range for the signed getter.
    const char* u32;
    const char* i64;
    // Numbers use the limit of one half, but a value of kind bool is true whenever it is not zero,
    // so 0.25 and even NaN give true where Value_GetBool gives false.
    const char* boolean;
    // Accepts numbers and pointers only. Infinity and NaN are not turned into 0 here but give the
    // smallest int64, and the default after an error is -1, not 0.
    const char* ptrOrInt;
    // A null entry means that the text is not checked for this row. A string value without a
    // record yields a null pointer, shown as null without quotes.
    const char* text;
  };
  const Row rows[] = {
      {"number 2.9", [] { return Num(2.9); }, "2.8999999999999999", "2.9000000953674316", "2", "2", "2", "true",
       "2", "\"2.90\""},
      {"number -2.9", [] { return Num(-2.9); }, "-2.8999999999999999", "-2.9000000953674316", "-2", "4294967294",
       "-2", "false", "-2", "\"-2.90\""},
      {"number -1", [] { return Num(-1); }, "-1", "-1", "-1", "4294967295", "-1", "false", "-1", "\"-1\""},
      {"number 0.5", [] { return Num(0.5); }, "0.5", "0.5", "0", "0", "0", "false", "0", "\"0.50\""},
      {"number 0.51", [] { return Num(0.51); }, "0.51000000000000001", "0.50999999046325684", "0", "0", "0", "true",
       "0", "\"0.51\""},
      {"number 3e9", [] { return Num(3e9); }, "3000000000", "3000000000", "-2147483648", "3000000000", "3000000000",
       "true", "3000000000", "\"3000000000\""},
      {"number 1e20", [] { return Num(1e20); }, "1e+20", "1.0000000200408773e+20", "-2147483648", "0",
       "-9223372036854775808", "true", "-9223372036854775808", "\"100000000000000000000.00\""},
      {"number 1e300", [] { return Num(1e300); }, "1.0000000000000001e+300", "inf", "-2147483648", "0",
       "-9223372036854775808", "true", "-9223372036854775808", nullptr},
      {"number inf", [] { return Num(kInf); }, "0", "0", "0", "0", "0", "true", "-9223372036854775808", "\"inf\""},
      {"number -inf", [] { return Num(-kInf); }, "0", "0", "0", "0", "0", "false", "-9223372036854775808",
       "\"-inf\""},
      {"number NaN", [] { return Num(kNaN); }, "0", "0", "0", "0", "0", "false", "-9223372036854775808", "\"NaN\""},
      {"bool 0.25", [] { return Bool(0.25); }, "0.25", "0.25", "0", "0", "0", "true",
       "!test_builtin argument 2 incorrect type (bool) expecting a Number or Pointer", "\"1\""},
      {"bool 0", [] { return Bool(0); }, "0", "0", "0", "0", "0", "false",
       "!test_builtin argument 2 incorrect type (bool) expecting a Number or Pointer", "\"0\""},
      {"bool NaN", [] { return Bool(kNaN); }, "0", "0", "0", "0", "0", "true",
       "!test_builtin argument 2 incorrect type (bool) expecting a Number or Pointer", "\"1\""},
      {"string 42", [] { return Str("42"); }, "42", "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGF)",
       "42", "42", "42", "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (string) expecting a Number or Pointer", "\"42\""},
      {"string -1.9", [] { return Str(" -1.9 "); }, "-1.8999999999999999",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGF)", "-1", "4294967295", "-1",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (string) expecting a Number or Pointer", "\" -1.9 \""},
      {"string abc", [] { return Str("abc"); }, "nan",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGF)", "0", "0", "0",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (string) expecting a Number or Pointer", "\"abc\""},
      {"string without record", [] { return OfKind(VALUE_STRING); }, "0",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGF)", "0", "0", "0",
       "!test_builtin argument 2 incorrect type (string) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (string) expecting a Number or Pointer", "null"},
      {"object", [] { return Obj(g_objectA); }, "nan",
       "!test_builtin argument 2 incorrect type (object) expecting a Number (KWGF)", "0", "0", "0",
       "!test_builtin argument 2 incorrect type (object) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (object) expecting a Number or Pointer", "\"\""},
      {"int32 -7", [] { return I32(-7); }, "-7", "-7", "-7", "4294967289", "-7", "false", "-7", "\"-7\""},
      {"int64 0x100000005", [] { return I64(0x100000005); }, "4294967301", "4294967296", "5", "5", "4294967301",
       "true", "4294967301", "\"4294967301\""},
      {"int64 -3", [] { return I64(-3); }, "-3", "-3", "-3", "4294967293", "-3", "false", "-3", "\"-3\""},
      {"ptr", [] { return Ptr(reinterpret_cast<void*>(0x1234)); },
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number (KWGR)",
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number (KWGF)",
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number (KWGI32)",
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number (KWGU32)",
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number",
       "!test_builtin argument 2 incorrect type (ptr) expecting a Number (KWGB)", "4660",
       "!test_builtin argument 2 incorrect type (ptr) expecting a String (KWGS)"},
      {"undefined", [] { return Undef(); },
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number (KWGR)",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number (KWGF)",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number (KWGI32)",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number (KWGU32)",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (undefined) expecting a Number or Pointer",
       "!test_builtin argument 2 incorrect type (undefined) expecting a String (KWGS)"},
      {"array", [] {
         // Holds a valid number in its first cell, yet the getters do not look inside an array and
         // each reports an error.
         RValue v;
         MakeRow(&v, {1});
         return v;
       },
       "!test_builtin argument 2 incorrect type (array) expecting a Number (KWGR)",
       "!test_builtin argument 2 incorrect type (array) expecting a Number (KWGF)",
       "!test_builtin argument 2 incorrect type (array) expecting a Number (KWGI32)",
       "!test_builtin argument 2 incorrect type (array) expecting a Number (KWGU32)",
       "!test_builtin argument 2 incorrect type (array) expecting a Number",
       "!test_builtin argument 2 incorrect type (array) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (array) expecting a Number or Pointer",
       "!test_builtin argument 2 incorrect type (array) expecting a String (KWGS)"},
      {"null", [] { return OfKind(VALUE_NULL); },
       "!test_builtin argument 2 incorrect type (null) expecting a Number (KWGR)",
       "!test_builtin argument 2 incorrect type (null) expecting a Number (KWGF)",
       "!test_builtin argument 2 incorrect type (null) expecting a Number (KWGI32)",
       "!test_builtin argument 2 incorrect type (null) expecting a Number (KWGU32)",
       "!test_builtin argument 2 incorrect type (null) expecting a Number",
       "!test_builtin argument 2 incorrect type (null) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (null) expecting a Number or Pointer",
       "!test_builtin argument 2 incorrect type (null) expecting a String (KWGS)"},
      {"unset", [] { return Unset(); },
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number (KWGR)",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number (KWGF)",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number (KWGI32)",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number (KWGU32)",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number (KWGB)",
       "!test_builtin argument 2 incorrect type (unknown) expecting a Number or Pointer",
       "!test_builtin argument 2 incorrect type (unknown) expecting a String (KWGS)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The first argument is a valid 99, so a getter that ignored its index would return 99 and
    // fail the row. Indices count from 0 while messages count from 1, hence "argument 2" for index
    // 1.
    RValue args[2] = {Num(99), row.make()};
    EXPECT_EQ(Outcome([&] { return Arg_GetReal(args, 1); }, 0.0), row.real);
    EXPECT_EQ(Outcome([&] { return Arg_GetFloat(args, 1); }, 0.0f), row.flt);
    EXPECT_EQ(Outcome([&] { return Arg_GetInt32(args, 1); }, int32_t{0}), row.i32);
    EXPECT_EQ(Outcome([&] { return Arg_GetUInt32(args, 1); }, uint32_t{0}), row.u32);
    EXPECT_EQ(Outcome([&] { return Arg_GetInt64(args, 1); }, int64_t{0}), row.i64);
    EXPECT_EQ(Outcome([&] { return Arg_GetBool(args, 1); }, false), row.boolean);
    // The fallback of -1 is part of the check, since Outcome compares it with the result after an
    // error.
    EXPECT_EQ(Outcome([&] { return static_cast<int64_t>(Arg_GetPtrOrInt(args, 1)); }, int64_t{-1}), row.ptrOrInt);
    if (row.text != nullptr) {
      EXPECT_EQ(Outcome([&] { return Arg_GetString(args, 1); }, static_cast<const char*>(nullptr)), row.text);
    }
    // Only the second argument can own storage; the number 99 needs no release.
    Value_Free(&args[1]);
  }
}

// Here errors are recorded and the calls return normally, so each default can be checked as the
// caller would receive it. Every call is followed at once by its own check, which ties the error
// to that call.
TEST_F(ConvertTest, CapturedGetterErrorsGiveTheDefaults) {
  ScriptErrorCapture capture;
  const RValue args[1] = {Undef()};
  EXPECT_EQ(Arg_GetReal(args, 0), 0.0);
  EXPECT_TRUE(capture.TakeRaised());
  EXPECT_EQ(Arg_GetPtrOrInt(args, 0), -1);
  EXPECT_TRUE(capture.TakeRaised());
  EXPECT_EQ(Arg_GetString(args, 0), nullptr);
  EXPECT_TRUE(capture.TakeRaised());
  EXPECT_FALSE(Arg_GetBool(args, 0));
  EXPECT_TRUE(capture.TakeRaised());
  RValue unset = Unset();
  EXPECT_EQ(Value_GetInt32(&unset), 0);
  EXPECT_TRUE(capture.TakeRaised());
  // Asking for the text of an unset value gives an empty text and an error as well, so an empty
  // result alone does not show success.
  EXPECT_EQ(Text(unset), "");
  EXPECT_TRUE(capture.TakeRaised());
}

TEST_F(ConvertTest, ArgumentErrorsWithoutACurrentBuiltinStillNameSomething) {
  // TearDown puts the saved pointer back, so the test can leave null behind. The message must
  // still be built without a record to take the name from.
  g_CurrentBuiltin = nullptr;
  const RValue args[1] = {Undef()};
  EXPECT_EQ(Outcome([&] { return Arg_GetInt32(args, 0); }, int32_t{0}),
            "!<unknown> argument 1 incorrect type (undefined) expecting a Number (KWGI32)");
}

// Strings and objects go through the object runtime's number conversion when it is installed.
TEST_F(ConvertTest, GettersUseTheInstalledNumberConversion) {
  // Replaces number conversion with a fake that answers 7.75 for objects and -3.5 for everything
  // else. Neither value could come from the arguments themselves, so seeing them proves that the
  // hook was used.
  g_ScriptObjects.jsToNumber = [](RValue* result, const RValue* value) -> int32_t {
    result->kind = VALUE_REAL;
    result->flags = 0;
    result->real = value->Kind() == VALUE_OBJECT ? 7.75 : -3.5;
    return 0;
  };
  const RValue args[2] = {Obj(g_objectA), Str("whatever")};
  EXPECT_EQ(Arg_GetReal(args, 0), 7.75);
  // The integer getters cut the hook's result toward zero: 7.75 gives 7, -3.5 gives -3, and -3 as
  // an unsigned number is 0xFFFFFFFD.
  EXPECT_EQ(Arg_GetInt32(args, 0), 7);
  EXPECT_EQ(Arg_GetInt64(args, 1), -3);
  EXPECT_EQ(Arg_GetUInt32(args, 1), 0xFFFFFFFDu);
  ScriptObjectServices_Reset();
  // The arguments are const, so the string is released through a copy of the value that holds the
  // same record. It must be freed through one of the two only.
  RValue s = args[1];
  Value_Free(&s);
}

TEST_F(ConvertTest, MadeTextsLiveUntilTheirScratchIsReleased) {
  const int32_t mark = ArgScratch_Mark();
  const RValue args[3] = {Num(12.5), Str("kept"), I64(-9)};
  const char* a = Arg_GetString(args, 0);
  const char* b = Arg_GetString(args, 1);
  const char* c = Arg_GetString(args, 2);
  EXPECT_STREQ(a, "12.50");
  EXPECT_EQ(b, args[1].str->m_text);  // a string's own text is lent, not copied
  EXPECT_STREQ(c, "-9");
  // Two scratch entries for three arguments: the number and the int64 needed new texts, the string
  // did not.
  EXPECT_EQ(ArgScratch_Mark(), mark + 2);
  // From here on the first and third texts are gone, while the second still belongs to its
  // argument.
  ArgScratch_Release(mark);
  EXPECT_EQ(ArgScratch_Mark(), mark);
  RValue s = args[1];
  Value_Free(&s);
}

// ---------------------------------------------------------------------------------------------
// Text

TEST_F(ConvertTest, TextOfScalars) {
  // Whole numbers that fit in an int64 print without decimals, other finite numbers with two. The
  // limit shows at 2 to the 63rd: the negative one fits and prints plainly, the positive one does
  // not and gets ".00".
  const struct {
    RValue value;
    const char* text;
  } rows[] = {
      {Num(3), "3"},
      {Num(2.5), "2.50"},
      {Num(-0.004), "-0.00"},
      {Num(1e15), "1000000000000000"},
      {Num(0.126), "0.13"},
      {Num(0.125), "0.12"},  // exactly halfway: ties go to even as in printf
      {Num(2.675), "2.67"},  // just below halfway in binary
      {Num(-0.0), "0"},
      {Num(-7), "-7"},
      {Num(1e20), "100000000000000000000.00"},
      {Num(-9223372036854775808.0), "-9223372036854775808"},
      {Num(9223372036854775808.0), "9223372036854775808.00"},
      {Num(kNaN), "NaN"},
      {Num(kInf), "inf"},
      {Num(-kInf), "-inf"},
      {Bool(0), "0"},
      {Bool(0.25), "1"},
      {Bool(kNaN), "1"},
      {I32(-2147483647 - 1), "-2147483648"},
      {I64(INT64_MIN), "-9223372036854775808"},
      {Undef(), "undefined"},
      {OfKind(VALUE_STRING), ""},
      {Obj(nullptr), "null"},
      {Obj(g_objectA), ""},  // no object runtime: no toString
      {OfKind(VALUE_NULL), ""},
      {OfKind(VALUE_VEC3), ""},
      {OfKind(VALUE_VEC4), ""},
      {OfKind(VALUE_VEC44), ""},
      {OfKind(VALUE_ACCESSOR), ""},
      {OfKind(VALUE_ITERATOR), ""},
      {OfKind(VALUE_ARRAY), "{  }"},
  };
  // No row owns storage, so nothing has to be freed.
  for (const auto& row : rows) EXPECT_EQ(Text(row.value), row.text);

  // The bytes of a two-byte UTF-8 character must come through unchanged.
  RValue s = Str("h\xC3\xA9llo");
  EXPECT_EQ(Text(s), "h\xC3\xA9llo");
  Value_Free(&s);

  // How %p looks is left to the C library, so the expected text is produced at run time.
  char expected[64];
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(g_objectB));
  EXPECT_EQ(Text(Ptr(g_objectB)), expected);
}

// The German locale writes and reads a decimal comma; ./build.sh test generates it.
TEST_F(ConvertTest, NumberTextIgnoresTheProcessLocale) {
  // The returned pointer refers to storage that a later setlocale call may overwrite, so the name
  // is copied into a string at once.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the locale de_DE.UTF-8 is missing (locale-gen)";
  char comma[8];
  std::snprintf(comma, sizeof comma, "%.1f", 2.5);
  // Not an ASSERT: returning early here would skip the line that restores the locale and leave the
  // decimal comma active for the tests that follow.
  EXPECT_STREQ(comma, "2,5");  // the locale really is one with a comma
  // Text and number are both taken while the comma locale is active, then checked after it has
  // been restored.
  const std::string text = Text(Num(2.5));
  RValue s = Str("1.5");
  const double read = Value_GetReal(&s);
  Value_Free(&s);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "2.50");
  EXPECT_EQ(read, 1.5);
}

TEST_F(ConvertTest, TextOfArrays) {
  RValue row;
  MakeRow(&row, {1, 2, 3});
  // Each row is followed by a comma and a blank, the last one too, and the closing part adds
  // another blank, hence the two blanks before the final brace.
  EXPECT_EQ(Text(row), "{ { 1,2,3 },  }");

  RValue empty = OfKind(VALUE_ARRAY);
  empty.arr = Array_Create(&empty);
  EXPECT_EQ(Text(empty), "{  }");

  RValue two;
  MakeRow(&two, {1, 2});
  // ArrayIndex_Make takes the row first and the column second, so this starts a second row.
  Put(&two, ArrayIndex_Make(1, 0), Num(3));
  Put(&two, ArrayIndex_Make(1, 1), Num(4));
  EXPECT_EQ(Text(two), "{ { 1,2 }, { 3,4 },  }");

  // A gap row prints as an empty row.
  RValue gap = Undef();
  Put(&gap, ArrayIndex_Make(2, 0), Str("x"));
  EXPECT_EQ(Text(gap), "{ {  }, {  }, { x },  }");

  RValue nested = Undef();
  Put(&nested, 0, Str("a"));
  // Stores an array in a cell: the inner array prints with its own outer braces inside the row.
  Value_SetIndexed(&nested, &row, 1);
  EXPECT_EQ(Text(nested), "{ { a,{ { 1,2,3 },  } },  }");

  for (RValue* v : {&row, &empty, &two, &gap, &nested}) Value_Free(v);
}

TEST_F(ConvertTest, SelfHoldingArraysPrintTheirInnerSelfEmpty) {
  // [[1, itself]]
  RValue a;
  MakeRow(&a, {1});
  Value_SetIndexed(&a, &a, 1);
  // The cell must hold the very same array. If storing had made a copy there would be no cycle,
  // and the test would prove nothing.
  ASSERT_EQ(a.arr->rows[0].cells[1].arr, a.arr);
  EXPECT_EQ(Text(a), "{ { 1,{  } },  }");
  // Printing again gives the same text: nothing was left marked.
  EXPECT_EQ(Text(a), "{ { 1,{  } },  }");

  // [[itself]] and an array holding itself one level down: [[b]] with b = [[a', 5]], a' the outer one.
  RValue c;
  MakeRow(&c, {0});
  Value_SetIndexed(&c, &c, 0);
  EXPECT_EQ(Text(c), "{ { {  } },  }");

  RValue outer = Undef();
  RValue inner = Undef();
  // The outer value needs a real array before it can be shared, so a placeholder 0 goes in first
  // and is replaced when the cycle is closed.
  Put(&outer, 0, Num(0));
  Value_SetIndexed(&inner, &outer, 0);  // inner[0] shares outer's array
  Put(&inner, 1, Num(5));
  Value_SetIndexed(&outer, &inner, 0);  // outer[0] = inner: the cycle closes
  EXPECT_EQ(Text(outer), "{ { { { {  },5 },  } },  }");

  // Break the cycles so that every array can be released.
  for (RValue* v : {&a, &c, &outer, &inner}) {
    // Overwriting the cells drops the references the arrays hold on themselves and on each other.
    // Without this their counts would not reach zero and Value_Free would leave them allocated.
    Put(v, 0, Num(0));
    Put(v, 1, Num(0));
    Value_Free(v);
  }
}

// Shows that the guard against cycles is not a list of ancestors: an array that is merely used
// twice may print in full or as empty, depending on where the second use stands. The expected
// texts fix this behaviour, so a change of the guard would show here.
TEST_F(ConvertTest, SharedArraysThatAreNotAncestorsFollowTheStampRule) {
  RValue b;
  MakeRow(&b, {9});
  // In one row: every later cell raises the threshold, so both copies print in full.
  RValue sameRow = Undef();
  Value_SetIndexed(&sameRow, &b, 0);
  Value_SetIndexed(&sameRow, &b, 1);
  EXPECT_EQ(Text(sameRow), "{ { { { 9 },  },{ { 9 },  } },  }");
  // As the first cell of two rows: the second visit is below the threshold and prints empty.
  RValue twoRows = Undef();
  Value_SetIndexed(&twoRows, &b, ArrayIndex_Make(0, 0));
  Value_SetIndexed(&twoRows, &b, ArrayIndex_Make(1, 0));
  EXPECT_EQ(Text(twoRows), "{ { { { 9 },  } }, { {  } },  }");
  for (RValue* v : {&b, &sameRow, &twoRows}) Value_Free(v);
}

// A fake object runtime: objects g_objectA and g_objectB have a "toString" method.
struct FakeObjects {
  static inline int calls = 0;
  // Static and left alone by Install, so a test sets it before use and clears it when done.
  static inline bool selfPrinting = false;

  // Answers with the method object for "toString" on a real object; any other name yields an unset
  // value.
  static void GetProperty(KWObjectBase* object, RValue* result, const char* name) {
    *result = Unset();
    if (std::string(name) == "toString" && object != nullptr) *result = Obj(g_method);
  }
  static bool IsCallable(const RValue* v) { return IsMethodObject(v); }
  // Acts as the toString of both objects and answers "A" or "B" by address. It counts its calls,
  // so a test can tell how often an object was really entered.
  static int32_t Call(KWObjectBase* self, CInstance*, RValue* function, int32_t argc, RValue*, RValue* result) {
    EXPECT_EQ(function->obj, reinterpret_cast<KWObjectBase*>(g_method));
    EXPECT_EQ(argc, 0);
    ++calls;
    std::string text = self == reinterpret_cast<KWObjectBase*>(g_objectA) ? "A" : "B";
    if (selfPrinting) {
      // toString of A prints itself and B inside angle brackets.
      RValue me = Obj(self);
      RValue other = Obj(g_objectB);
      // With selfPrinting on, this converts values to text while an outer conversion is still
      // running. The object itself must come out empty, or the calls would never end.
      text = "<" + text + Text(me) + Text(other) + ">";
    }
    Value_SetString(result, text.c_str());
    return 0;
  }
  // Fills the three hooks that printing an object needs: finding the property, testing that it is
  // callable and calling it.
  static void Install() {
    calls = 0;
    g_ScriptObjects.jsGetProperty = &GetProperty;
    g_ScriptObjects.jsIsCallable = &IsCallable;
    g_ScriptObjects.jsCallIfFunction = &Call;
  }
};

TEST_F(ConvertTest, ObjectsPrintThroughTheirToString) {
  FakeObjects::Install();
  FakeObjects::selfPrinting = false;
  EXPECT_EQ(Text(Obj(g_objectA)), "A");
  EXPECT_EQ(Text(Obj(g_objectB)), "B");

  RValue arr = Undef();
  Put(&arr, 0, Obj(g_objectA));
  Put(&arr, 1, Obj(g_objectA));
  // The stamp rule: the threshold rises to the stamp of the previous cell, which an object printed
  // without nested conversions still carries, so the repeat prints nothing.
  EXPECT_EQ(Text(arr), "{ { A, },  }");

  // An object being printed further up is not entered again.
  FakeObjects::selfPrinting = true;
  FakeObjects::calls = 0;
  // Traced: A starts, its inner self gives nothing, then B starts, where B's own self and the
  // second mention of B both give nothing. B yields "<B>" and A yields "<A<B>>", which makes two
  // calls.
  EXPECT_EQ(Text(Obj(g_objectA)), "<A<B>>");
  EXPECT_EQ(FakeObjects::calls, 2);

  StringBuilder sb;
  // Both cells hold the same object, yet now each prints in full, because the nested conversions
  // move the stamps on between the cells.
  StringBuilder_AppendValue(&sb, &arr);
  EXPECT_STREQ(sb.m_text, "{ { <A<B>>,<A<B>> },  }");
  StringBuilder_Free(&sb);
  FakeObjects::selfPrinting = false;
  Value_Free(&arr);
}

TEST_F(ConvertTest, TextAppendGrowDoublesOrTakesWhatIsNeeded) {
  size_t capacity = 4;
  // The block comes from the runtime's allocator because growing may replace it, and the final
  // block is released with Memory_Free.
  char* block = static_cast<char*>(Memory_Alloc(capacity));
  std::snprintf(block, capacity, "ab");
  // The cursor points at the terminator, where the next text goes. Cursor, block and capacity are
  // passed by address since all three can change when the block grows.
  char* cursor = block + 2;

  Text_AppendGrow(&cursor, &block, &capacity, "c");  // fits: 4 bytes with the terminator
  EXPECT_EQ(capacity, 4u);
  Text_AppendGrow(&cursor, &block, &capacity, "d");  // needs 5: twice the capacity
  EXPECT_EQ(capacity, 8u);
  // 4 characters present, 11 new and the terminator make 16. Doubling 8 gives no more than that,
  // so the capacity becomes 16 + 1 = 17.
  Text_AppendGrow(&cursor, &block, &capacity, "0123456789A");  // needs 16: needed + 1
  EXPECT_EQ(capacity, 17u);
  EXPECT_STREQ(block, "abcd0123456789A");
  // The cursor has followed the block to its new place and stands after 4 + 11 = 15 characters.
  EXPECT_EQ(cursor, block + 15);
  Memory_Free(block);

  StringBuilder sb;
  // Text already in the builder must survive when the value is appended behind it, and a hundred
  // numbers are enough to force the storage to grow on the way.
  StringBuilder_Append(&sb, "x=");
  RValue big = Undef();
  for (int i = 0; i < 100; ++i) Put(&big, i, Num(i));
  StringBuilder_AppendValue(&sb, &big);
  std::string expected = "x={ { 0";
  for (int i = 1; i < 100; ++i) expected += "," + std::to_string(i);
  expected += " },  }";
  EXPECT_EQ(sb.m_text, expected);
  StringBuilder_Free(&sb);
  Value_Free(&big);
}

}  // namespace
