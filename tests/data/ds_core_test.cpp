/*
 * Checks how two values compare and the rules that the kinds of data structure share: how ids are
 * assigned, reused, truncated and rejected, how the comparison precision is set, and in what order
 * the builtins are registered. A table of value pairs drives Value_Compare directly, while the
 * structure tests go through Call by builtin name and then look at the reported error. The strings
 * in the table belong to the test, which has to free them itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/ds_core.h"
#include "data/ds_test_support.h"
#include "runtime/builtin.h"
#include "runtime/value.h"

using namespace dst;
using vm::Ptr;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One call of Value_Compare(a, b, epsilon). expected is the exact result, -1, 0 or 1, and what is
// printed when the case fails.
struct CompareCase {
  const char* what;
  RValue a;
  RValue b;
  double epsilon;
  int32_t expected;
};

// Unlike StrNull, the value has a record, but its text pointer is null. The record is static and
// shared by several cases, so the cleanup must not free it.
SharedString g_noText{nullptr, 1, 0};  // a string record without text
RValue StrNoText() {
  RValue v = OfKind(VALUE_STRING);
  v.str = &g_noText;
  return v;
}
RValue StrNull() { return OfKind(VALUE_STRING); }  // no record at all

// Only the addresses matter: an array equals itself, while two arrays give 1 in either order even
// though both are empty. Two null array pointers also give 1.
ValueArray g_arrayA{};
ValueArray g_arrayB{};
RValue Arr(ValueArray* a) {
  RValue v = OfKind(VALUE_ARRAY);
  v.arr = a;
  return v;
}
// Neighbouring bytes give two pointers whose order is known. The lower pointer placed first gives
// 1, the reverse of how numbers compare.
char g_bytes[2];
// Sets a mark bit beside the type in kind and leaves the number alone, so comparison has to look
// past that bit.
RValue Marked(double d, uint32_t mark) {
  RValue v = N(d);
  v.kind |= mark;
  return v;
}

// The result is not a full ordering: NaN against a number, or two different arrays, gives 1
// whichever comes first, so swapping the operands does not always flip the sign. Against an int64
// the real is truncated and epsilon is ignored: 2.9 equals 2, yet 3 is below 4 even with an
// epsilon of 1000. Against an int32 the comparison is in single precision, where 16777217 rounds
// to 16777216. Two int32 values are subtracted with wrapping, so the minimum less 1 becomes
// positive and gives 1.
TEST(ValueCompare, Table) {
  // 0.1 + 0.2 misses 0.3 by about 5.6e-17 and counts as equal, while 1.0 and 1.00000002 lie 2e-8
  // apart and do not.
  const double eps = 1e-8;
  // Strings are made per case and released at the end.
  std::vector<CompareCase> cases = {
      {"reals within precision", N(0.1 + 0.2), N(0.3), eps, 0},
      {"reals beyond precision", N(1.0), N(1.00000002), eps, -1},
      {"real above", N(2), N(1), eps, 1},
      {"NaN difference gives 1", N(kNaN), N(1), eps, 1},
      {"NaN difference gives 1 both ways", N(1), N(kNaN), eps, 1},
      {"bool against real", B(true), N(1), eps, 0},
      {"real 1.5 against int32 1", N(1.5), I32(1), eps, 1},
      {"int32 against real, single precision", I32(16777217), N(16777216), eps, 0},
      {"real 2.9 against int64 2", N(2.9), I64(2), eps, 0},
      {"int64 against real truncated", I64(3), N(3.7), eps, 0},
      {"int64 against real, no epsilon", I64(3), N(4), 1000, -1},
      {"bool true against int32 1", B(true), I32(1), eps, 0},
      {"int32 against bool", I32(0), B(true), eps, -1},
      {"bool against int64", B(true), I64(5), eps, -1},
      {"int64 against bool", I64(5), B(true), eps, 1},
      {"int32 pair", I32(-5), I32(3), eps, -1},
      {"int32 difference wraps", I32(std::numeric_limits<int32_t>::min()), I32(1), eps, 1},
      {"int32 against int64", I32(-1), I64(-1), eps, 0},
      {"int64 against int32", I64(int64_t{1} << 40), I32(7), eps, 1},
      {"int64 pair", I64(-2), I64(9), eps, -1},
      {"abc against abd", S("abc"), S("abd"), eps, -1},
      {"b against abc", S("b"), S("abc"), eps, 1},
      {"bytes compare unsigned", S("\xC3\xA9"), S("z"), eps, 1},
      {"equal strings", S("same"), S("same"), eps, 0},
      {"empty string against a missing text", S(""), StrNoText(), eps, 0},
      {"missing text against a non-empty string", StrNoText(), S("x"), eps, 1},
      {"both texts missing", StrNoText(), StrNoText(), eps, 0},
      {"no string record", StrNull(), S(""), eps, 1},
      {"the same array", Arr(&g_arrayA), Arr(&g_arrayA), eps, 0},
      {"two arrays", Arr(&g_arrayA), Arr(&g_arrayB), eps, 1},
      {"two arrays reversed", Arr(&g_arrayB), Arr(&g_arrayA), eps, 1},
      {"null arrays", Arr(nullptr), Arr(nullptr), eps, 1},
      {"lower pointer first", Ptr(&g_bytes[0]), Ptr(&g_bytes[1]), eps, 1},
      {"higher pointer first", Ptr(&g_bytes[1]), Ptr(&g_bytes[0]), eps, -1},
      {"equal pointers", Ptr(&g_bytes[0]), Ptr(&g_bytes[0]), eps, 0},
      {"undefined pair", U(), U(), eps, 0},
      {"undefined against real", U(), N(0), eps, 1},
      {"real against string", N(5), S("5"), eps, -1},
      {"string against real", S("5"), N(5), eps, 1},
      {"string against undefined", S("x"), U(), eps, 1},
      {"null kind against itself", OfKind(VALUE_NULL), OfKind(VALUE_NULL), eps, 1},
      {"real against object", N(0), OfKind(VALUE_OBJECT), eps, -1},
      {"marks are ignored", Marked(7, kDsMapMark), N(7), eps, 0},
      {"list mark ignored", N(7), Marked(7, kDsListMark), eps, 0},
      {"precision 0.5 makes 1 and 1.4 equal", N(1), N(1.4), 0.5, 0},
      {"precision 0.5 keeps 1 and 1.6 apart", N(1), N(1.6), 0.5, -1},
  };
  for (CompareCase& c : cases) {
    EXPECT_EQ(Value_Compare(&c.a, &c.b, c.epsilon), c.expected) << c.what;
  }
  // Strings are freed only after all comparisons have run. The static record is skipped, and the
  // arrays need no release because they are static too.
  for (CompareCase& c : cases) {
    if (c.a.Kind() == VALUE_STRING && c.a.str != &g_noText) Value_Free(&c.a);
    if (c.b.Kind() == VALUE_STRING && c.b.str != &g_noText) Value_Free(&c.b);
  }
}

class DsCoreTest : public DsTest {};

TEST_F(DsCoreTest, NewStructuresTakeTheLowestFreeId) {
  EXPECT_EQ(Call("ds_list_create").Id(), 0);
  EXPECT_EQ(Call("ds_list_create").Id(), 1);
  EXPECT_EQ(Call("ds_list_create").Id(), 2);
  // Leaves a gap at 1 below the live id 2. The next list fills the gap, and the one after that
  // takes 3.
  Call("ds_list_destroy", {N(1)});
  EXPECT_EQ(Call("ds_list_create").Id(), 1);
  EXPECT_EQ(Call("ds_list_create").Id(), 3);
  // Ids of different kinds are independent.
  EXPECT_EQ(Call("ds_map_create").Id(), 0);
  // Seventeen stacks make the table grow past its first 16 slots.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Call("ds_stack_create").Id(), i);
  // The ids 0 to 16 stayed consecutive while the table grew.
  EXPECT_GE(DsStackTable.capacity, 17);
}

TEST_F(DsCoreTest, ExistsAnswersWithoutReporting) {
  const int32_t list = Call("ds_list_create").Id();
  const int32_t grid = Call("ds_grid_create", {N(2), N(2)}).Id();
  struct Case {
    double id;
    double kind;
    double expected;
  };
  // The list and the grid both have id 0 in their own tables, and no map exists, so asking for id
  // 0 as a map gives 0. An unknown kind such as 7 also gives 0, and 0.9 is truncated to the list's
  // id 0.
  const Case cases[] = {
      {double(list), kDsKindList, 1}, {double(grid), kDsKindGrid, 1}, {double(list), kDsKindMap, 0},
      {0, 7, 0},                      {-1, kDsKindList, 0},           {99, kDsKindList, 0},
      {0.9, kDsKindList, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("ds_exists", {N(c.id), N(c.kind)}).Real(), c.expected) << c.id << " kind " << c.kind;
  }
  Call("ds_list_destroy", {N(list)});
  EXPECT_EQ(Call("ds_exists", {N(list), N(kDsKindList)}).Real(), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsCoreTest, IdsAreTruncatedAndNaNIsZero) {
  // This list stays empty and has id 0, which lets the sizes tell it apart from the second list.
  Call("ds_list_create");
  const int32_t second = Call("ds_list_create").Id();
  Call("ds_list_add", {N(second), N(42)});
  EXPECT_EQ(Call("ds_list_size", {N(1.9)}).Real(), 1);
  // NaN selects list 0, which is empty. A failed call might also read as 0, so the check that no
  // bad id was reported completes the proof.
  EXPECT_EQ(Call("ds_list_size", {N(kNaN)}).Real(), 0);
  EXPECT_FALSE(TookBadId());
}

TEST_F(DsCoreTest, PrecisionIsTheAbsoluteValue) {
  Call("ds_set_precision", {N(-0.5)});
  EXPECT_EQ(DsPrecision, 0.5);
  const int32_t list = Call("ds_list_create").Id();
  Call("ds_list_add", {N(list), N(1)});
  // The list holds 1. The distance to 1.4 is 0.4, within 0.5, so index 0 is found; 1.6 is 0.6
  // away, which gives -1.
  EXPECT_EQ(Call("ds_list_find_index", {N(list), N(1.4)}).Real(), 0);
  EXPECT_EQ(Call("ds_list_find_index", {N(list), N(1.6)}).Real(), -1);
}

// Every builtin that takes an id reports a bad one and leaves its result undefined.
TEST_F(DsCoreTest, BadIdsAreReportedWithoutAResult) {
  struct Case {
    const char* name;
    int argc;
  };
  const Case cases[] = {
      {"ds_stack_size", 1},      {"ds_stack_pop", 1},        {"ds_stack_destroy", 1},  {"ds_queue_dequeue", 1},
      {"ds_queue_destroy", 1},   {"ds_list_size", 1},        {"ds_list_find_value", 2}, {"ds_list_clear", 1},
      {"ds_map_size", 1},        {"ds_map_find_value", 2},   {"ds_map_clear", 1},      {"ds_priority_size", 1},
      {"ds_priority_destroy", 1}, {"ds_grid_get", 3},        {"ds_grid_destroy", 1},   {"ds_grid_get_sum", 5},
      {"ds_list_copy", 2},       {"ds_map_copy", 2},         {"ds_stack_copy", 2},     {"ds_grid_copy", 2},
      {"ds_grid_set_grid_region", 8},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    // This test creates no structure, so 5 names nothing in any table. The zeros only fill up the
    // argument count.
    args.push_back(N(5));
    for (int i = 1; i < c.argc; ++i) args.push_back(N(0));
    Result r = Call(c.name, args);
    EXPECT_TRUE(TookBadId()) << c.name;
    EXPECT_TRUE(r.IsUndefined()) << c.name;
  }
  // Results some builtins set before checking.
  EXPECT_EQ(Call("ds_map_add", {N(3), S("k"), N(1)}).Real(), 0);
  EXPECT_TRUE(TookBadId());
  EXPECT_EQ(Call("ds_grid_width", {N(3)}).Real(), 0);
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsCoreTest, RegistersTheBuiltinsInFamilyOrder) {
  // Ids follow registration order, so the offsets below count from ds_set_precision. Registering
  // another builtin between it and ds_grid_sort changes the 125.
  int32_t precision = -1;
  int32_t exists = -1;
  int32_t stackCreate = -1;
  int32_t gridSort = -1;
  // These are assertions because the offsets below mean nothing if a name was not found.
  ASSERT_TRUE(BuiltinFunction_FindId("ds_set_precision", &precision));
  ASSERT_TRUE(BuiltinFunction_FindId("ds_exists", &exists));
  ASSERT_TRUE(BuiltinFunction_FindId("ds_stack_create", &stackCreate));
  ASSERT_TRUE(BuiltinFunction_FindId("ds_grid_sort", &gridSort));
  EXPECT_EQ(exists, precision + 1);
  EXPECT_EQ(stackCreate, precision + 2);
  // 126 here: the four secure map builtins are registered with the file builtins.
  EXPECT_EQ(gridSort, precision + 125);
  // Stack, queue, list, map, priority and grid must follow one another. Only growing ids are
  // required here, so a builtin added inside a family does not disturb this loop.
  const char* order[] = {"ds_stack_read", "ds_queue_create", "ds_queue_read", "ds_list_create", "ds_list_set_pre",
                         "ds_map_create", "ds_map_read", "ds_priority_create", "ds_priority_read", "ds_grid_create"};
  int32_t previous = stackCreate;
  for (const char* name : order) {
    int32_t id = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
}

}  // namespace
