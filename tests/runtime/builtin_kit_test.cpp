#include "runtime/builtin_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/value.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

RZL_BUILTIN(F_First) { Result_Real(result, 1); }
RZL_BUILTIN(F_Second) { Result_Real(result, 2); }

class BuiltinKitTest : public testing::Test {
 protected:
  void SetUp() override { BuiltinFunction_FreeAll(); }
  void TearDown() override { BuiltinFunction_FreeAll(); }
};

// Rows go in in order with their own count and flag; a row the table refuses is skipped and the
// rest still go in.
TEST_F(BuiltinKitTest, AddRowsKeepsOrderAndSkipsRefusedRows) {
  const std::string tooLong(64, 'x');
  const BuiltinRow rows[] = {
      {"kit_first", F_First, 2, 1},
      {nullptr, F_First, 0, 0},
      {tooLong.c_str(), F_Second, 0, 0},
      {"kit_second", F_Second, -1, 0},
      {"kit_alias", F_First, 0, 1},
  };
  Builtin_AddRows(rows);
  ASSERT_EQ(BuiltinFunctionTable.count, 3);
  const BuiltinFunction* r = BuiltinFunctionTable.records;
  EXPECT_STREQ(r[0].name, "kit_first");
  EXPECT_EQ(r[0].handler, &F_First);
  EXPECT_EQ(r[0].argc, 2);
  EXPECT_EQ(r[0].flag, 1);
  EXPECT_STREQ(r[1].name, "kit_second");
  EXPECT_EQ(r[1].handler, &F_Second);
  EXPECT_EQ(r[1].argc, -1);
  EXPECT_EQ(r[1].flag, 0);
  EXPECT_STREQ(r[2].name, "kit_alias");
  EXPECT_EQ(r[2].handler, &F_First);
}

void RegisterEarly() {
  static const BuiltinRow kRows[] = {{"kit_early", F_First, 0, 0}};
  Builtin_AddRows(kRows);
}
void RegisterLate() {
  static const BuiltinRow kRows[] = {{"kit_late", F_Second, 0, 0}};
  Builtin_AddRows(kRows);
}

// A late registrar handed in before an ordinary one of its group still runs after it, and once.
TEST_F(BuiltinKitTest, LateRegistrarsFollowTheirGroupWhicheverCameFirst) {
  RZLFunctions_AddLateRegistrar(kRZLTavi, &RegisterLate);
  RZLFunctions_AddLateRegistrar(kRZLTavi, &RegisterLate);
  RZLFunctions_AddRegistrar(kRZLTavi, &RegisterEarly);
  InitRZLFunctions();
  ASSERT_EQ(BuiltinFunctionTable.count, 2);
  EXPECT_STREQ(BuiltinFunctionTable.records[0].name, "kit_early");
  EXPECT_STREQ(BuiltinFunctionTable.records[1].name, "kit_late");
}

// Each helper releases what the result held (a string here, so the sanitizer sees a leak
// otherwise) and leaves a value of exactly its kind.
TEST(BuiltinKitResults, ReplaceWhatTheResultHeld) {
  RValue r = Str("held");
  r.flags = 0x8u;
  Result_Real(r, -2.5);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.real, -2.5);
  EXPECT_EQ(r.flags, 0u);

  r = Str("held");
  Result_Bool(r, true);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.real, 1.0);
  Result_Bool(r, false);
  EXPECT_EQ(r.real, 0.0);

  r = Str("held");
  Result_Int64(r, -9000000000);
  EXPECT_EQ(r.Kind(), VALUE_INT64);
  EXPECT_EQ(r.v64, -9000000000);

  r = Str("held");
  Result_String(r, "new");
  EXPECT_EQ(Text(r), "new");
  Result_String(r, nullptr);
  ASSERT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&r), "");

  Result_Undefined(r);
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
}

// Copies and take-overs keep every reference counted once and an array's one owner right: a copy
// of a value that lives inside the result itself must be made before the result lets go of it.
TEST(BuiltinKitResults, CopiesAndTakeOversKeepOneOwnerPerArray) {
  RValue r;
  Value_Clear(&r);
  ValueArray* made = Result_NewArray(r);
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  EXPECT_EQ(made, r.arr);
  EXPECT_EQ(r.arr->owner, &r);
  RValue cell = Str("inside");
  Array_SetElement(&r, &cell, 0);
  Value_Free(&cell);
  Result_Copy(r, Array_ElementPtr(&r, 0));  // the array and the cell go once the copy is made
  EXPECT_EQ(Text(r), "inside");
  Result_Copy(r, &r);
  EXPECT_EQ(Text(r), "inside");

  RValue taken;
  Value_Clear(&taken);
  Result_NewArray(taken);
  Result_Take(r, &taken);
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  EXPECT_EQ(r.arr->owner, &r);
  EXPECT_EQ(taken.Kind(), VALUE_UNDEFINED);
  Value_Free(&r);
}

// The kinds handlers used to write by hand: each is exactly its kind with no flag left over.
TEST(BuiltinKitResults, KindsBeyondNumbersAndStrings) {
  RValue r = Str("held");
  Result_BoolValue(r, true);
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.real, 1.0);
  EXPECT_EQ(r.flags, 0u);

  int32_t pointee = 0;
  r = Str("held");
  Result_Pointer(r, &pointee);
  EXPECT_EQ(r.Kind(), VALUE_PTR);
  EXPECT_EQ(r.ptr, &pointee);
  EXPECT_EQ(r.flags, 0u);  // never owns what it points at

  r = Str("held");
  Result_Null(r);
  EXPECT_EQ(r.Kind(), VALUE_NULL);

  Result_Text(r, nullptr);
  ASSERT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_EQ(Value_GetText(&r), nullptr);

  char* text = Result_StringOfLength(r, 3);
  std::memcpy(text, "abc", 3);
  EXPECT_EQ(Text(r), "abc");
  Value_Free(&r);
}

}  // namespace
