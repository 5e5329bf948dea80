/*
 * Exercises the script built-ins that test, convert and name value types and that read, write,
 * compare, create and copy arrays. Each test builds values by hand, calls a built-in by name, and
 * then checks the result's kind and text, the array afterwards and the script error message, if
 * one is expected. Copying an RValue copies its bits without raising a reference count, so the
 * tests free each counted reference once and leave plain copies alone. The function table, the
 * math epsilon and the array index fault are global, and the fixture resets them before each test.
 */
#include "runtime/type_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Sets one extra bit above the kind number. Kind() still reports the plain kind, so typeof and
// real treat a marked value as usual, while the is_ tests and the array argument checks do not
// accept it. This separates code that compares the whole field from code that goes through Kind().
RValue Marked(RValue v) {
  v.kind |= 0x01000000u;
  return v;
}

// A one-row array of numbers without an owner (an owner would be this function's local).
RValue Row(std::initializer_list<double> values) {
  // The array's owner field points at an RValue. Clearing it before the return matters because v
  // dies here while the array lives on in the returned copy.
  RValue v = Undef();
  MakeRow(&v, values);
  v.arr->owner = nullptr;
  return v;
}

// Another counted reference to v's array, owning nothing.
RValue Share(const RValue& v) {
  // The plain copy adds no reference, so the count is raised by hand. Each shared value then needs
  // its own Value_Free, or the array outlives the test.
  RValue copy = v;
  if (copy.Kind() == VALUE_ARRAY && copy.arr != nullptr) ++copy.arr->refCount;
  return copy;
}

class TypeBuiltinsTest : public testing::Test {
 protected:
  // Emptying the table first means that only the type functions are registered. An index fault or
  // a changed epsilon left by an earlier test would otherwise alter messages and comparisons here.
  void SetUp() override {
    BuiltinFunction_FreeAll();
    Type_RegisterFunctions();
    g_MathEpsilon = kMathEpsilonStart;
    ArrayIndexFault = ArrayIndexFaultRecord{};
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    // ArrayEquals raises the epsilon to 0.5, which must not leak into tests outside this fixture.
    g_MathEpsilon = kMathEpsilonStart;
  }
};

TEST_F(TypeBuiltinsTest, RegistersEveryNameWithItsCount) {
  // These counts are what registration stores, which can differ from what a handler asks for:
  // array_get_2D is listed with 2, yet it returns an element only when given 3 arguments. The -1
  // of array_create goes with a handler that accepts different numbers of arguments.
  const std::pair<const char*, int32_t> rows[] = {
      {"is_real", 1},         {"is_string", 1},         {"is_array", 1},          {"is_ptr", 1},
      {"is_vec3", 1},         {"is_undefined", 1},      {"is_int32", 1},          {"is_vec4", 1},
      {"is_matrix", 1},       {"is_int64", 1},          {"is_bool", 1},           {"typeof", 1},
      {"real", 1},            {"bool", 1},              {"int64", 1},             {"ptr", 1},
      {"array_length_1d", 1}, {"array_length_2d", 2},   {"array_height_2d", 1},   {"array_get", 2},
      {"array_set", 3},       {"array_set_pre", 3},     {"array_set_post", 3},    {"array_get_2D", 2},
      {"array_set_2D", 3},    {"array_set_2D_pre", 3},  {"array_set_2D_post", 3}, {"array_equals", 2},
      {"array_create", -1},   {"array_copy", 5},
  };
  for (const auto& [name, count] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(name, &id)) << name;
    // Both start at values that no row expects, so a GetInfo call that wrote nothing would fail
    // the checks below.
    int32_t argc = -99;
    uint8_t flag = 99;
    BuiltinFunction_GetInfo(id, nullptr, nullptr, &argc, &flag);
    EXPECT_EQ(argc, count) << name;
    EXPECT_EQ(flag, 0) << name;
  }
}

// Each value answers 1 to exactly the test of its kind (none when marked) and typeof names it.
TEST_F(TypeBuiltinsTest, KindTestsAndTypeof) {
  const char* tests[] = {"is_real",  "is_string", "is_array", "is_ptr",   "is_vec3", "is_undefined",
                         "is_int32", "is_vec4",   "is_matrix", "is_int64", "is_bool"};
  struct Probe {
    RValue value;
    const char* answersTo;  // null: no test answers 1
    const char* kindName;
  };
  int dummy = 0;
  std::vector<Probe> probes = {
      {Num(1), "is_real", "number"},
      {Str("a"), "is_string", "string"},
      {Row({1}), "is_array", "array"},
      {Ptr(&dummy), "is_ptr", "ptr"},
      {OfKind(VALUE_VEC3), "is_vec3", "vec3"},
      {Undef(), "is_undefined", "undefined"},
      {I32(4), "is_int32", "int32"},
      {OfKind(VALUE_VEC4), "is_vec4", "vec4"},
      {OfKind(VALUE_VEC44), "is_matrix", "vec44"},
      {I64(5), "is_int64", "int64"},
      {Bool(1), "is_bool", "bool"},
      {OfKind(VALUE_NULL), nullptr, "null"},
      {Marked(Num(1)), nullptr, "number"},
      {Marked(Bool(0)), nullptr, "bool"},
  };
  ScriptErrorCatcher catcher;
  for (Probe& p : probes) {
    // Each of the 14 values goes through all 11 tests, so a test that answers 1 for a foreign kind
    // is caught as well as one that misses its own.
    for (const char* test : tests) {
      const double expected = p.answersTo != nullptr && std::string(test) == p.answersTo ? 1 : 0;
      EXPECT_TRUE(SameReal(RealOf(test, {p.value}), expected)) << test << " of " << p.kindName;
    }
    RValue name = CallBuiltin("typeof", {p.value});
    EXPECT_EQ(Text(name), p.kindName);
    EXPECT_EQ(name.Kind(), VALUE_STRING);
    Value_Free(&name);
    // The calls received bit copies of this value, so its single reference is released only after
    // the last of them.
    Value_Free(&p.value);
  }
  EXPECT_EQ(catcher.TakeOne(), "");
}

TEST_F(TypeBuiltinsTest, Conversions) {
  struct Case {
    const char* fn;
    RValue arg;
    uint32_t kind;
    double real;        // for number and bool results
    int64_t integer;    // for int64 and ptr results
  };
  int dummy = 0;
  const int64_t dummyAddress = reinterpret_cast<intptr_t>(&dummy);
  RValue empty = Undef();
  empty.kind = VALUE_ARRAY;
  empty.arr = Array_Create(&empty);
  // The rows fix the rounding rules. A bool is 1 only above 0.5, so 0.6 gives 1 while 0.5 and -1
  // give 0. Conversion to int64 drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  // Strings are read up to the first character that does not fit, and ptr reads them as
  // hexadecimal, so "1F" is 1 * 16 + 15 = 31. An array converts through its first element, here 7.
  std::vector<Case> cases = {
      {"real", Str("12.5"), VALUE_REAL, 12.5, 0},
      {"real", Str("12abc"), VALUE_REAL, 12, 0},
      {"real", Num(-0.0), VALUE_REAL, -0.0, 0},
      {"real", I32(-4), VALUE_REAL, -4, 0},
      {"real", Bool(1), VALUE_REAL, 1, 0},
      {"real", Undef(), VALUE_REAL, 0, 0},
      {"real", Marked(Num(3)), VALUE_REAL, 3, 0},
      {"real", Row({7, 8}), VALUE_REAL, 7, 0},
      {"bool", Num(0.6), VALUE_BOOL, 1, 0},
      {"bool", Num(0.5), VALUE_BOOL, 0, 0},
      {"bool", Str("0.75"), VALUE_BOOL, 1, 0},
      {"bool", I64(-1), VALUE_BOOL, 0, 0},
      {"int64", Num(2.9), VALUE_INT64, 0, 2},
      {"int64", Num(-2.9), VALUE_INT64, 0, -2},
      {"int64", Str("-9000000000x"), VALUE_INT64, 0, -9000000000},
      {"int64", I32(-3), VALUE_INT64, 0, -3},
      {"ptr", Num(255.9), VALUE_PTR, 0, 255},
      {"ptr", Str("1F"), VALUE_PTR, 0, 31},
      {"ptr", Undef(), VALUE_PTR, 0, 0},
      {"ptr", Ptr(&dummy), VALUE_PTR, 0, dummyAddress},
  };
  ScriptErrorCatcher catcher;
  for (Case& c : cases) {
    RValue r = CallBuiltin(c.fn, {c.arg});
    // The kind decides which field of the result is compared next, so a wrong kind ends the test
    // instead of reading the wrong field.
    ASSERT_EQ(r.Kind(), c.kind) << c.fn << "(" << Text(c.arg) << ")";
    if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
      EXPECT_TRUE(SameReal(r.real, c.real)) << c.fn << "(" << Text(c.arg) << ") gave " << r.real;
    } else {
      EXPECT_EQ(r.v64, c.integer) << c.fn << "(" << Text(c.arg) << ")";
    }
    EXPECT_EQ(r.flags, 0u);
    Value_Free(&c.arg);
  }
  EXPECT_EQ(catcher.TakeOne(), "");

  // An array shared by two values converts through element [0][0] without disturbing the sharing:
  // the counts the two values hold stay exactly as they were.
  RValue shared = Share(empty);
  for (const char* fn : {"real", "bool", "int64", "ptr"}) {
    RValue r = CallBuiltin(fn, {shared});
    EXPECT_EQ(r.v64, 0) << fn;
    EXPECT_EQ(empty.arr->refCount, 2) << fn;
    EXPECT_EQ(empty.arr->owner, &empty) << fn;
  }
  Value_Free(&shared);
  Value_Free(&empty);

  struct Bad {
    const char* fn;
    RValue arg;
    std::string message;
  };
  // The number in a message is the kind's own value, so renumbering the kinds changes these texts.
  // Unset values get a separate message without a number.
  const Bad bad[] = {
      {"real", Unset(), "REAL argument is unset"},
      {"real", OfKind(VALUE_NULL), "REAL argument incorrect type 12"},
      {"bool", OfKind(VALUE_VEC3), "bool argument incorrect type 4"},
      {"int64", Unset(), "I64 argument is unset"},
      {"ptr", OfKind(VALUE_ITERATOR), "PTR argument incorrect type 14"},
  };
  for (const Bad& b : bad) {
    RValue r = CallBuiltin(b.fn, {b.arg});
    EXPECT_EQ(catcher.TakeOne(), b.message) << b.fn;
    Value_Free(&r);
  }
}

TEST_F(TypeBuiltinsTest, ArrayReads) {
  RValue a = Row({10, 20, 30});
  // A flat index stands for row * 32000 + column, so this cell is also reached as 2 * 32000 + 1 =
  // 64001, the index used with array_get below. Writing to row 2 makes row 1 exist with no cells,
  // which gives the length cases an empty row as well as a missing one.
  Put(&a, ArrayIndex_Make(2, 1), Str("x"));  // rows: 3 cells, none, 2 cells
  ScriptErrorCatcher catcher;
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    std::string text;  // text form of the result
    uint32_t kind;
  };
  std::vector<Case> cases = {
      {"array_length_1d", {a}, "3", VALUE_REAL},
      {"array_length_1d", {Num(4)}, "0", VALUE_REAL},
      {"array_length_1d", {Marked(a)}, "0", VALUE_REAL},
      {"array_length_2d", {a, Num(0)}, "3", VALUE_REAL},
      {"array_length_2d", {a, Num(1)}, "0", VALUE_REAL},
      {"array_length_2d", {a, Num(2)}, "2", VALUE_REAL},
      {"array_length_2d", {a, Num(5)}, "0", VALUE_REAL},
      {"array_length_2d", {a, Num(-1)}, "0", VALUE_REAL},
      {"array_length_2d", {Str("a"), Num(0)}, "0", VALUE_REAL},
      {"array_height_2d", {a}, "3", VALUE_REAL},
      {"array_height_2d", {a, Num(0)}, "0", VALUE_REAL},  // only a single argument counts
      {"array_height_2d", {Undef()}, "0", VALUE_REAL},
      {"array_get", {a, Num(1)}, "20", VALUE_REAL},
      {"array_get", {a, Num(64001)}, "x", VALUE_STRING},
      {"array_get", {Num(3), Num(0)}, "undefined", VALUE_UNDEFINED},
      {"array_get_2D", {a, Num(2), Num(1)}, "x", VALUE_STRING},
      {"array_get_2D", {a, Num(0), Num(2)}, "30", VALUE_REAL},
      {"array_get_2D", {a, Num(0)}, "undefined", VALUE_UNDEFINED},  // needs exactly 3 arguments
      {"array_get_2D", {Num(1), Num(0), Num(0)}, "undefined", VALUE_UNDEFINED},
  };
  for (Case& c : cases) {
    RValue r = CallBuiltin(c.fn, c.args);
    EXPECT_EQ(r.Kind(), c.kind) << c.fn;
    EXPECT_EQ(Text(r), c.text) << c.fn;
    // The string "x" is read by two cases, so each result has to hold a reference of its own;
    // otherwise this release would take the string out of the array.
    Value_Free(&r);
    for (RValue& v : c.args) {
      // Only strings were made for a single case. The arrays are uncounted copies of a, and
      // freeing one here would release storage that the later cases still read.
      if (v.Kind() == VALUE_STRING) Value_Free(&v);
    }
  }
  EXPECT_EQ(catcher.TakeOne(), "");

  // Out of range: the fault fills the message.
  struct Out {
    std::vector<RValue> args;
    std::string message;
  };
  // A message gives the row and column asked for, then the number of rows and the length of that
  // row. Index 32000 splits into row 1, column 0; that row exists but is empty, hence [3,0]. Index
  // 96000 splits into row 3, which does not exist, and its length is shown as -1.
  std::vector<Out> outs = {
      {{a, Num(5)}, "array_get :: Index [0,5] out of range [3,3]"},
      {{a, Num(32000)}, "array_get :: Index [1,0] out of range [3,0]"},
      {{a, Num(96000)}, "array_get :: Index [3,0] out of range [3,-1]"},
      {{a, Num(-1)}, "array_get :: Index [0,-1] out of range [3,3]"},
  };
  for (Out& o : outs) {
    RValue r = CallBuiltin("array_get", o.args);
    EXPECT_EQ(catcher.TakeOne(), o.message);
    EXPECT_EQ(ArrayIndexFault.flag, 0);  // read and reset
    Value_Free(&r);
  }
  RValue three = Row({1, 2, 3});
  RValue r = CallBuiltin("array_get", {three, Num(5)});
  EXPECT_EQ(catcher.TakeOne(), "array_get :: Index [0,5] out of range [1,3]");
  Value_Free(&r);
  Value_Free(&three);
  Value_Free(&a);
}

// The handler's arguments are bit copies that die with the call: reading an array that has no
// owner must not leave one of them as its owner.
TEST_F(TypeBuiltinsTest, ReadsLeaveNoDeadOwner) {
  RValue b = Row({1, 2});
  ASSERT_EQ(b.arr->owner, nullptr);
  // array_set_post is in the list because it reads the old element before it writes, so it takes
  // the read path too.
  const char* reads[] = {"array_get", "array_get_2D", "array_set_post"};
  for (const char* fn : reads) {
    std::vector<RValue> args = {b, Num(0), Num(0)};
    // The three arguments suit the other two functions; array_get takes just the array and one
    // index.
    if (std::string(fn) == "array_get") args.resize(2);
    RValue r = CallBuiltin(fn, args);
    EXPECT_EQ(b.arr->owner, nullptr) << fn;
    Value_Free(&r);
  }
  Value_Free(&b);
}

TEST_F(TypeBuiltinsTest, ArrayWritesGoIntoTheSharedArray) {
  ScriptErrorCatcher catcher;
  RValue a = Row({1, 2});
  RValue b = Share(a);
  struct Step {
    const char* fn;
    std::vector<RValue> args;  // the array is always argument 0
    std::string result;
    std::string after;
  };
  // The steps build on each other, so their order matters: each expected text is the array after
  // all steps so far. The pre form returns the value just stored and the post form the one it
  // replaced. Storing at index 5 in a row of 4 cells creates cell 4 as 0 and cell 5 as 7, and the
  // old value returned is the filler 0.
  std::vector<Step> steps = {
      {"array_set", {b, Num(1), Num(9)}, "undefined", "{ { 1,9 },  }"},
      {"array_set", {b, Num(3), Str("s")}, "undefined", "{ { 1,9,0,s },  }"},  // grows zero-filled
      {"array_set_pre", {b, Num(0), Num(5)}, "5", "{ { 5,9,0,s },  }"},
      {"array_set_post", {b, Num(3), Num(6)}, "s", "{ { 5,9,0,6 },  }"},
      {"array_set_post", {b, Num(5), Num(7)}, "0", "{ { 5,9,0,6,0,7 },  }"},
      {"array_set", {b, Num(-1), Num(1)}, "undefined", "{ { 5,9,0,6,0,7 },  }"},  // recorded, no change
      {"array_set_2D", {b, Num(1), Num(1), Num(3)}, "undefined", "{ { 5,9,0,6,0,7 }, { 0,3 },  }"},
      {"array_set_2D_pre", {b, Num(1), Num(0), Str("p")}, "p", "{ { 5,9,0,6,0,7 }, { p,3 },  }"},
      {"array_set_2D_post", {b, Num(1), Num(1), Num(4)}, "3", "{ { 5,9,0,6,0,7 }, { p,4 },  }"},
  };
  for (Step& s : steps) {
    RValue r = CallBuiltin(s.fn, s.args);
    EXPECT_EQ(Text(r), s.result) << s.fn;
    EXPECT_EQ(Text(a), s.after) << s.fn;  // seen through the other value too
    EXPECT_EQ(a.arr, b.arr);
    Value_Free(&r);
    // Argument 0 is skipped because it is a plain copy of b, whose one reference is released after
    // the loop.
    for (size_t i = 1; i < s.args.size(); ++i) Value_Free(&s.args[i]);
  }
  EXPECT_EQ(catcher.TakeOne(), "");
  // Writing neither splits the shared array into separate copies nor leaves extra references
  // behind.
  EXPECT_EQ(a.arr->refCount, 2);
  Value_Free(&b);
  Value_Free(&a);
}

TEST_F(TypeBuiltinsTest, ArgumentChecks) {
  ScriptErrorCatcher catcher;
  RValue a = Row({1});
  RValue noStorage = OfKind(VALUE_ARRAY);
  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    std::string message;
  };
  // Some rows break two rules at once to fix which message wins: a first argument that is not an
  // array is reported before a wrong count. An array without storage passes the kind test but gets
  // the count message from array_set. The pre and post forms report under the plain name, and the
  // 2D forms as array_set_2d.
  std::vector<Bad> bad = {
      {"array_set", {a, Num(0), Num(1), Num(2)}, "array_set :: takes 3 arguments"},
      {"array_set", {Num(1), Num(0), Num(1)}, "array_set :: argument 0 is not an array"},
      {"array_set", {Num(1), Num(0), Num(1), Num(2)}, "array_set :: argument 0 is not an array"},
      {"array_set", {noStorage, Num(0), Num(1)}, "array_set :: takes 3 arguments"},
      {"array_set", {Marked(a), Num(0), Num(1)}, "array_set :: argument 0 is not an array"},
      {"array_set_pre", {Str("a"), Num(0), Num(1)}, "array_set :: argument 0 is not an array"},
      {"array_set_post", {Str("a"), Num(0), Num(1)}, "array_set :: argument 0 is not an array"},
      {"array_set_post", {noStorage, Num(0), Num(1)}, "array_set :: takes 3 arguments"},
      {"array_set_2D", {a, Num(0), Num(1)}, "array_set_2d :: takes 4 arguments"},
      {"array_set_2D", {Undef(), Num(0), Num(1), Num(2)}, "array_set_2d :: argument 0 is not an array"},
      {"array_set_2D_pre", {a, Num(0), Num(1)}, "array_set_2d :: takes 4 arguments"},
      {"array_set_2D_post", {a, Num(0), Num(1)}, "array_set_2d :: takes 4 arguments"},
      {"array_equals", {a, a, a}, "array_equals :: takes 2 arguments"},
      {"array_equals", {Num(1), a}, "array_equals :: argument 0 is not an array"},
      {"array_equals", {a, Num(1)}, "array_equals :: argument 1 is not an array"},
      {"array_equals", {Marked(a), Num(1)}, "array_equals :: argument 0 is not an array"},
      {"array_copy", {a, Num(0), a, Num(0)}, "array_copy :: takes 5 arguments"},
      {"array_set", {a, Num(0)}, "array_set :: takes 3 arguments"},
      {"array_set_2D", {a, Num(0)}, "array_set_2d :: takes 4 arguments"},
      {"array_equals", {a}, "array_equals :: takes 2 arguments"},
      {"array_copy", {a, Num(0), a, Num(0), Num(1), Num(1)}, "array_copy :: takes 5 arguments"},
      {"array_copy", {Num(1), Num(0), a, Num(0), Num(1)}, "array_copy :: argument 0 is not an array"},
      {"array_copy", {a, Num(0), Str("a"), Num(0), Num(1)}, "array_copy :: argument 2 is not an array"},
  };
  for (Bad& b : bad) {
    RValue r = CallBuiltin(b.fn, b.args);
    const std::string message = catcher.TakeOne();
    EXPECT_EQ(message, b.message) << b.fn;
    Value_Free(&r);
    for (RValue& v : b.args) {
      // The other arguments hold no reference of their own; the arrays are plain copies of a,
      // which is used again below.
      if (v.Kind() == VALUE_STRING) Value_Free(&v);
    }
  }
  // A refused call must leave its target alone, so a keeps its single cell and the value without
  // storage gains none.
  EXPECT_EQ(Text(a), "{ { 1 },  }");
  EXPECT_EQ(noStorage.arr, nullptr);

  // Called directly with fewer arguments than they read, handlers check before reading.
  struct Short {
    const char* fn;
    int32_t argc;
    std::string message;
    std::string result;
  };
  // Too few arguments are not always an error: array_get_2D, array_length_2d and array_height_2d
  // answer with their default and no message, and array_create makes an empty array. When
  // array_equals refuses a call it still returns 0 rather than undefined.
  const Short shorts[] = {
      {"array_set_post", 0, "array_set :: takes 3 arguments", "undefined"},
      {"array_set_post", 2, "array_set :: takes 3 arguments", "undefined"},
      {"array_set", 1, "array_set :: takes 3 arguments", "undefined"},
      {"array_set_2D_post", 3, "array_set_2d :: takes 4 arguments", "undefined"},
      {"array_get_2D", 2, "", "undefined"},
      {"array_length_2d", 1, "", "0"},
      {"array_height_2d", 0, "", "0"},
      {"array_equals", 1, "array_equals :: takes 2 arguments", "0"},
      {"array_copy", 4, "array_copy :: takes 5 arguments", "undefined"},
      {"array_create", 0, "", "{  }"},
  };
  for (const Short& s : shorts) {
    // Only argc values exist: anything read beyond them is caught by the address sanitizer.
    std::vector<RValue> args = {a, Num(0), Num(0), Num(0)};
    args.resize(static_cast<size_t>(s.argc));
    // After resize alone the vector would keep room for four values, and a read past argc would
    // land in memory that is still allocated.
    args.shrink_to_fit();
    RValue r = CallHandler(s.fn, args, s.argc);
    EXPECT_EQ(catcher.TakeOne(), s.message) << s.fn << " with " << s.argc;
    EXPECT_EQ(Text(r), s.result) << s.fn << " with " << s.argc;
    Value_Free(&r);
  }
  EXPECT_EQ(Text(a), "{ { 1 },  }");
  Value_Free(&a);
}

TEST_F(TypeBuiltinsTest, ArrayEquals) {
  RValue inner = Row({1});
  RValue twoRows = Row({1, 2});
  Put(&twoRows, ArrayIndex_Make(1, 0), Num(3));
  RValue empty = OfKind(VALUE_ARRAY);
  empty.arr = Array_Create(&empty);
  int dummy = 0;
  struct Case {
    std::vector<RValue> a;  // cells of row 0
    std::vector<RValue> b;
    double expected;
  };
  // Builds a one-row array from the given cells, or an array with no rows when there are none. The
  // owner is cleared because it would otherwise point at the local v after the return.
  auto rowOf = [](const std::vector<RValue>& cells) {
    RValue v = OfKind(VALUE_ARRAY);
    v.arr = Array_Create(&v);
    for (size_t i = 0; i < cells.size(); ++i) Array_SetElement(&v, &cells[i], static_cast<int32_t>(i));
    v.arr->owner = nullptr;
    return v;
  };
  // Numbers match within the epsilon, whose starting value lies between the two differences tried
  // here, 1e-11 and 1e-9. Numeric kinds compare across each other, so 3 equals an int32 3, but a
  // number never matches a string here. Nested arrays match by identity, not by content. Two
  // undefined values are equal, while two null values are not.
  std::vector<Case> cases = {
      {{Num(1), Num(2)}, {Num(1), Num(2 + 1e-11)}, 1},
      {{Num(1), Num(2)}, {Num(1), Num(2 + 1e-9)}, 0},
      {{Num(1)}, {Num(1), Num(2)}, 0},
      {{}, {}, 1},
      {{Str("ab")}, {Str("ab")}, 1},
      {{Str("ab")}, {Str("aB")}, 0},
      {{Str("")}, {OfKind(VALUE_STRING)}, 0},  // a string without a record equals nothing
      {{Num(1)}, {Str("1")}, 0},
      {{Num(1)}, {Bool(1)}, 1},
      {{Num(3)}, {I32(3)}, 1},
      {{I64(3)}, {Num(3.5)}, 1},  // the real is truncated
      {{I64(1) }, {I32(1)}, 1},
      {{inner}, {inner}, 1},      // the same array
      {{inner}, {Row({1})}, 0},   // an equal array is still another one
      {{Undef()}, {Undef()}, 1},
      {{Ptr(&dummy)}, {Ptr(&dummy)}, 1},
      {{OfKind(VALUE_NULL)}, {OfKind(VALUE_NULL)}, 0},
  };
  ScriptErrorCatcher catcher;
  for (Case& c : cases) {
    RValue a = rowOf(c.a);
    RValue b = rowOf(c.b);
    RValue r = CallBuiltin("array_equals", {a, b});
    EXPECT_EQ(r.Kind(), VALUE_BOOL);
    EXPECT_TRUE(SameReal(r.real, c.expected)) << Text(a) << " vs " << Text(b);
    Value_Free(&a);
    Value_Free(&b);
    for (std::vector<RValue>* cells : {&c.a, &c.b}) {
      for (RValue& v : *cells) {
        // The copies of inner in the table hold no counted reference, and inner itself is still
        // needed after the loop. The separate Row({1}) has its own array and is freed here.
        if (!(v.Kind() == VALUE_ARRAY && v.arr == inner.arr)) Value_Free(&v);
      }
    }
  }
  // Whole arrays: rows are compared one by one; no rows equals no rows.
  RValue twoRowsCopy = Row({1, 2});
  Put(&twoRowsCopy, ArrayIndex_Make(1, 0), Num(3));
  RValue noStorage = OfKind(VALUE_ARRAY);
  RValue r = CallBuiltin("array_equals", {twoRows, twoRowsCopy});
  EXPECT_EQ(r.real, 1);
  // array_equals returns a bool, which owns nothing, so r can be overwritten without being freed.
  r = CallBuiltin("array_equals", {twoRows, inner});
  EXPECT_EQ(r.real, 0);
  r = CallBuiltin("array_equals", {empty, noStorage});
  EXPECT_EQ(r.real, 1);

  // The math epsilon is the tolerance.
  g_MathEpsilon = 0.5;
  RValue x = Row({1});
  RValue y = Row({1.4});
  r = CallBuiltin("array_equals", {x, y});
  EXPECT_EQ(r.real, 1);
  EXPECT_EQ(catcher.TakeOne(), "");
  for (RValue* v : {&inner, &twoRows, &twoRowsCopy, &empty, &x, &y}) Value_Free(v);
}

TEST_F(TypeBuiltinsTest, ArrayCreate) {
  ScriptErrorCatcher catcher;
  struct Case {
    std::vector<RValue> args;
    std::string text;
  };
  // The size is converted like any other number, so the string "2" works, and zero or a negative
  // size gives an array with no rows. Without a second argument the cells are filled with 0.
  std::vector<Case> cases = {
      {{Num(3)}, "{ { 0,0,0 },  }"},
      {{Num(0)}, "{  }"},
      {{Num(-5), Str("x")}, "{  }"},
      {{Num(2), Str("x")}, "{ { x,x },  }"},
      {{Num(2), Num(7), Num(8)}, "{ { 7,7 },  }"},  // further arguments are ignored
      {{Str("2")}, "{ { 0,0 },  }"},
  };
  for (Case& c : cases) {
    // Called in place: the result slot itself must end up owning the new array.
    RValue r = Undef();
    CallBuiltinInto(&r, "array_create", c.args);
    ASSERT_EQ(r.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Text(r), c.text);
    EXPECT_EQ(r.arr->owner, &r);
    EXPECT_EQ(r.arr->refCount, 1);
    Value_Free(&r);
    FreeAll(c.args);
  }

  // Copies of a string share its record; copies of an ownerless array share it, the last cell owning it.
  RValue s = Str("shared");
  RValue r = CallBuiltin("array_create", {Num(4), s});
  // Four cells and s itself make five references to one string record. Freeing the array must give
  // back exactly four.
  EXPECT_EQ(s.str->m_refCount, 5);
  EXPECT_EQ(r.arr->rows[0].cells[3].str, s.str);
  Value_Free(&r);
  EXPECT_EQ(s.str->m_refCount, 1);
  Value_Free(&s);

  RValue inner = Row({1});
  r = CallBuiltin("array_create", {Num(3), inner});
  // Three cells and inner itself make four references.
  EXPECT_EQ(inner.arr->refCount, 4);
  EXPECT_EQ(inner.arr->owner, &r.arr->rows[0].cells[2]);
  Value_Free(&r);
  Value_Free(&inner);

  // Every element lies in row 0, however many there are.
  r = CallBuiltin("array_create", {Num(40000)});
  ASSERT_EQ(r.arr->rowCount, 1);
  EXPECT_EQ(r.arr->rows[0].length, 40000);
  EXPECT_EQ(r.arr->rows[0].cells[39999].Kind(), VALUE_REAL);
  EXPECT_EQ(r.arr->rows[0].cells[39999].real, 0);
  Value_Free(&r);
  EXPECT_EQ(catcher.TakeOne(), "");

  // A size whose cells could not be addressed is refused; the array stays empty.
  r = CallBuiltin("array_create", {Num(200000000)});
  EXPECT_EQ(catcher.TakeOne(), "array too large: 200000000 cells");
  // The refusal still hands back a proper array value, with its storage but without rows, which is
  // freed like any other.
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  EXPECT_EQ(r.arr->rowCount, 0);
  Value_Free(&r);
}

TEST_F(TypeBuiltinsTest, ArrayCopy) {
  ScriptErrorCatcher catcher;
  struct Case {
    // An initializer_list only refers to its elements. The plain array of cases below keeps those
    // elements alive for its own lifetime; moving the cases into a std::vector would leave the
    // lists pointing at destroyed temporaries.
    std::initializer_list<double> dest;
    int32_t destIndex;
    std::initializer_list<double> src;  // empty: copy within dest
    int32_t srcIndex;
    int32_t length;
    std::string after;
  };
  // Elements pair up by offset, and a pair with a missing side is skipped: from source index -1
  // with length 2, offset 0 names nothing and offset 1 puts the 1 into cell 1. An overlapping copy
  // behaves as if the source had been read first: shifting { 1,2,3,4 } up by one gives { 1,1,2,3
  // }, where a simple ascending loop would give { 1,1,1,1 }. Destination index 32000 means row 1,
  // column 0.
  const Case cases[] = {
      {{7, 7, 7}, 0, {1, 2}, 0, 3, "{ { 1,2,7 },  }"},  // beyond the source: left as it was
      {{7}, 2, {1, 2, 3}, 1, 2, "{ { 7,0,2,3 },  }"},
      {{7, 7}, 0, {1, 2}, 0, 0, "{ { 7,7 },  }"},
      {{7, 7}, 0, {1, 2}, 0, -3, "{ { 7,7 },  }"},
      {{7, 7}, 0, {1, 2}, -1, 2, "{ { 7,1 },  }"},     // index -1 names nothing
      {{7, 7}, -1, {1, 2}, 0, 2, "{ { 2,7 },  }"},     // writes to index -1 are dropped
      {{7}, 0, {1, 2}, 0, 2147483647, "{ { 1,2 },  }"},  // only existing elements are visited
      {{1, 2, 3, 4}, 1, {}, 0, 3, "{ { 1,1,2,3 },  }"},  // overlapping, to a higher index
      {{1, 2, 3, 4}, 0, {}, 1, 3, "{ { 2,3,4,4 },  }"},
      {{1, 2}, 1, {}, 0, 2, "{ { 1,1,2 },  }"},          // the row grows while it is read
      {{1}, 32000, {5, 6}, 0, 2, "{ { 1 }, { 5,6 },  }"},  // indices are two-level
  };
  for (const Case& c : cases) {
    RValue dest = Row(c.dest);
    // An empty source list makes src a counted second reference to dest's array, so the copy runs
    // within one array and both values can be freed below.
    RValue src = c.src.size() != 0 ? Row(c.src) : Share(dest);
    RValue r = CallBuiltin("array_copy", {dest, Num(c.destIndex), src, Num(c.srcIndex), Num(c.length)});
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Text(dest), c.after) << c.destIndex << " " << c.srcIndex << " " << c.length;
    Value_Free(&r);
    Value_Free(&src);
    Value_Free(&dest);
  }
  EXPECT_EQ(catcher.TakeOne(), "");

  // A destination without storage takes nothing (storage made for the call's copy would be lost).
  RValue noStorage = OfKind(VALUE_ARRAY);
  RValue src = Row({1});
  RValue r = CallBuiltin("array_copy", {noStorage, Num(0), src, Num(0), Num(1)});
  EXPECT_EQ(noStorage.arr, nullptr);
  EXPECT_EQ(catcher.TakeOne(), "");
  Value_Free(&r);
  Value_Free(&src);
}

}  // namespace
