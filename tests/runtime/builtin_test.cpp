/*
 * Checks how builtin rows are registered, looked up by name and called. The tests add rows with
 * small handlers, turn the count that BuiltinFunction_Add returns into an index by subtracting 1,
 * and call that index through Code_CallBuiltin or Builtin_Call. The Record handler leaves what it
 * was given in g_seen, which the test reads once the call is back. The table, the service hooks,
 * g_seen and g_CurrentBuiltin are global, so the fixture clears or restores them around each test.
 */
#include "runtime/subsystem_interfaces.h"
#include "runtime/builtin.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// What the fixture handlers saw.
struct Seen {
  int calls = 0;
  // Starts at a value no call here passes, so a handler that never ran can't look like one called
  // with no arguments.
  int32_t argc = -99;
  std::vector<uint32_t> argKinds;
  uint32_t resultKindOnEntry = 0;
  const BuiltinFunction* current = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  // Stays -1 unless the first argument is a string with text; then it is that text's reference
  // count as seen inside the call.
  int32_t argRefCount = -1;
};
Seen g_seen;

// Leaves the result alone on purpose: what the slot holds after the call is what the call itself
// put there. It counts up in calls but overwrites the other fields, so those describe the latest
// call.
RZL_BUILTIN(Record) {
  ++g_seen.calls;
  g_seen.argc = argc;
  g_seen.argKinds.clear();
  for (int32_t i = 0; i < argc; ++i) g_seen.argKinds.push_back(args[i].Kind());
  g_seen.resultKindOnEntry = result.Kind();
  g_seen.current = g_CurrentBuiltin;
  g_seen.self = self;
  g_seen.other = other;
  if (argc > 0 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr) {
    g_seen.argRefCount = args[0].str->m_refCount;
  }
}

// Adds up just the argc arguments passed, so a call with none gives the real 0.
RZL_BUILTIN(Sum) {
  double total = 0;
  for (int32_t i = 0; i < argc; ++i) total += Arg_GetReal(args, i);
  Value_SetReal(&result, total);
}

// string_upper-like: reads its text argument, writes a new string result.
RZL_BUILTIN(Upper) {
  // Takes its own copy of the text before the result is written, so the loop below changes neither
  // the argument nor text that others share. A null text counts as empty.
  std::string text = Arg_GetString(args, 0) != nullptr ? Arg_GetString(args, 0) : "";
  // std::toupper is undefined for negative values other than EOF, which a plain char may hold;
  // hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Value_SetString(&result, text.c_str());
}

// Makes its result the array [argc, argc].
RZL_BUILTIN(MakeArray) {
  // Called with no arguments this gives [0, 0], which ArrayResultIsOwnedByTheResultSlot relies on.
  // A number holds no reference, so n needs no release.
  RValue n = Num(argc);
  Value_SetIndexed(&result, &n, 0);
  Value_SetIndexed(&result, &n, 1);
}

RZL_BUILTIN(Other) {}

// Starts each test with an empty table, so the first row added has index 0 and tests can write
// indices as plain numbers.
class BuiltinTest : public testing::Test {
 protected:
  void SetUp() override {
    BuiltinFunction_FreeAll();
    g_seen = Seen{};
    // Kept by value, because a test may put its own lambda into scriptIndexOf; TearDown puts the
    // whole struct back.
    savedServices_ = g_Services;
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    g_Services = savedServices_;
    ExtensionsInterface_Reset();
    g_BuiltinScriptExecuteById = false;
    g_CurrentBuiltin = nullptr;
  }

  // The odd starting id proves that a failed lookup writes -1: were id left at 12345, found would
  // be false while id != -1 is true, and the check would fail.
  static int32_t Find(const char* name) {
    int32_t id = 12345;
    const bool found = BuiltinFunction_FindId(name, &id);
    EXPECT_EQ(found, id != -1) << name;
    return id;
  }

  RuntimeServices savedServices_{};
};

// ---------------------------------------------------------------------------------------------
// The table

TEST_F(BuiltinTest, TableGrowsByFiveHundredAndKeepsIndices) {
  char name[64];
  for (int i = 0; i < 500; ++i) {
    std::snprintf(name, sizeof name, "fn_%d", i);
    // The row data follows from i so it can be worked out again after the table grows. For i = 7
    // that is Record, argc 7 % 5 - 1 = 1 and flag 7 % 3 = 1. The value returned is the new count,
    // one more than the row's index.
    ASSERT_EQ(BuiltinFunction_Add(name, (i % 2) != 0 ? &Record : &Sum, i % 5 - 1, static_cast<uint8_t>(i % 3)),
              i + 1);
  }
  // 500 rows fill the table exactly; it is the 501st that makes it grow.
  EXPECT_EQ(BuiltinFunctionTable.capacity, 500);
  EXPECT_EQ(BuiltinFunction_Add("fn_500", &Other, 2, 1), 501);
  EXPECT_EQ(BuiltinFunctionTable.capacity, 1000);
  EXPECT_EQ(BuiltinFunctionTable.count, 501);

  // Reads back the old rows too, since growing must keep their contents and their indices.
  for (int i = 0; i <= 500; ++i) {
    std::snprintf(name, sizeof name, "fn_%d", i);
    EXPECT_EQ(Find(name), i);
    const BuiltinFunction& r = BuiltinFunctionTable.records[i];
    EXPECT_STREQ(r.name, name);
    EXPECT_EQ(r.spare, -1);
    // Row 500 was added by hand with other values, so the formulas don't hold for it.
    if (i < 500) {
      EXPECT_EQ(r.handler, (i % 2) != 0 ? &Record : &Sum);
      EXPECT_EQ(r.argc, i % 5 - 1);
      EXPECT_EQ(r.flag, i % 3);
    }
  }
  // The grown part is cleared.
  EXPECT_EQ(BuiltinFunctionTable.records[999].handler, nullptr);
  EXPECT_EQ(BuiltinFunctionTable.records[999].name[0], '\0');

  BuiltinFunction_FreeAll();
  EXPECT_EQ(BuiltinFunctionTable.records, nullptr);
  EXPECT_EQ(BuiltinFunctionTable.count, 0);
  EXPECT_EQ(BuiltinFunctionTable.capacity, 0);
}

TEST_F(BuiltinTest, NamesMustFitTheRecord) {
  // 63 characters is the longest name accepted; one more is refused outright, not cut short.
  const std::string longest(63, 'n');
  const std::string tooLong(64, 'n');
  EXPECT_EQ(BuiltinFunction_Add(longest.c_str(), &Other, 0, 0), 1);
  EXPECT_EQ(BuiltinFunction_Add(tooLong.c_str(), &Other, 0, 0), -1);
  EXPECT_EQ(BuiltinFunction_Add(nullptr, &Other, 0, 0), -1);
  // The two refused rows took no slot, so the next row added would get index 1.
  EXPECT_EQ(BuiltinFunctionTable.count, 1);
  EXPECT_EQ(Find(longest.c_str()), 0);
  // The 63-character row is a prefix of this name and still must not match it.
  EXPECT_EQ(Find(tooLong.c_str()), -1);
}

TEST_F(BuiltinTest, FindIdLooksAtScriptsThenExtensionsThenBuiltins) {
  BuiltinFunction_Add("abs", &Other, 1, 0);
  BuiltinFunction_Add("script_execute", &Other, -1, 0);
  BuiltinFunction_Add("ext_shadowed", &Other, 0, 0);
  // These two rows get indices 3 and 4; a lookup gives the first, 3.
  BuiltinFunction_Add("dup", &Other, 0, 0);
  BuiltinFunction_Add("dup", &Record, 0, 0);
  // An id tells where the name was found: a builtin gives its table index, a script 100000 plus
  // its index, an extension function 500000 plus its index. So "abs" gives 100007, although it is
  // also row 0 and extension function 9. Index 0 is a valid script, as "scr_move" shows; -1 means
  // not found.
  g_Services.scriptIndexOf = [](const char* name) -> int32_t {
    if (std::strcmp(name, "abs") == 0) return 7;
    if (std::strcmp(name, "scr_move") == 0) return 0;
    return -1;
  };
  g_Extensions.extensionFindFunction = [](const char* name) -> int32_t {
    if (std::strcmp(name, "ext_shadowed") == 0) return 2;
    if (std::strcmp(name, "abs") == 0) return 9;  // a script of the same name wins
    return -1;
  };

  const struct {
    const char* name;
    int32_t id;
  } rows[] = {
      {"abs", 100007},          {"scr_move", 100000},  {"ext_shadowed", 500002}, {"script_execute", 1},
      {"dup", 3},               {"ABS", -1},           {"nothing", -1},          {"", -1},
  };
  // "ABS" finds nothing because names are compared with case.
  for (const auto& row : rows) EXPECT_EQ(Find(row.name), row.id) << row.name;
  EXPECT_EQ(Find(nullptr), -1);

  // Interpreted games call scripts by index through "script_execute".
  g_BuiltinScriptExecuteById = true;
  // The flag takes precedence over the table, where the same name is still row 1.
  EXPECT_EQ(Find("script_execute"), 499999);
}

TEST_F(BuiltinTest, ReplaceChangesOnlyTheFirstRecordOfTheName) {
  BuiltinFunction_Add("ds_grid_get", &Sum, 3, 0);
  BuiltinFunction_Add("ds_grid_get", &Sum, 3, 0);
  BuiltinFunction_Add("ds_grid_set", &Sum, 4, 0);
  BuiltinFunction_Replace("ds_grid_get", &Record);
  // An unknown or null name changes nothing and adds no row, as the count of 3 below confirms.
  BuiltinFunction_Replace("no_such_builtin", &Other);
  BuiltinFunction_Replace(nullptr, &Other);
  EXPECT_EQ(BuiltinFunctionTable.records[0].handler, &Record);
  EXPECT_EQ(BuiltinFunctionTable.records[1].handler, &Sum);
  EXPECT_EQ(BuiltinFunctionTable.records[2].handler, &Sum);
  EXPECT_EQ(BuiltinFunctionTable.count, 3);
}

TEST_F(BuiltinTest, GetInfoFillsOnlyForIndicesInTheTable) {
  BuiltinFunction_Add("a", &Sum, -1, 0);
  BuiltinFunction_Add("b", &Record, 2, 7);
  const BuiltinFunction* record = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t argc = 0;
  uint8_t flag = 0;
  BuiltinFunction_GetInfo(1, &record, &handler, &argc, &flag);
  EXPECT_EQ(record, &BuiltinFunctionTable.records[1]);
  EXPECT_EQ(handler, &Record);
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(flag, 7);

  // With two rows, 2 is the first index past the end. The outputs must still hold what the read of
  // row 1 left in them.
  for (int32_t index : {-1, 2, 1000}) {
    BuiltinFunction_GetInfo(index, &record, &handler, &argc, &flag);
    EXPECT_EQ(record, &BuiltinFunctionTable.records[1]);
    EXPECT_EQ(handler, &Record);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(flag, 7);
  }
  // Row 0 has argc -1 and the variable still holds 2, so the check can't pass on the old value.
  BuiltinFunction_GetInfo(0, nullptr, nullptr, &argc, nullptr);  // outputs are optional
  EXPECT_EQ(argc, -1);
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST_F(BuiltinTest, CallPassesBitCopiesAndAnUndefinedResult) {
  const int32_t index = BuiltinFunction_Add("record", &Record, 2, 0) - 1;
  RValue text = Str("argument");
  RValue number = Num(4);
  RValue* args[2] = {&text, &number};
  RValue keeper = Undef();
  RValue result = Str("old result");
  // Raises the old text's count to 2, so its release by the call shows up later as a drop to 1 in
  // keeper, with the text still alive to look at.
  Value_Copy(&keeper, &result);  // someone else still holds the old text
  ASSERT_EQ(result.str->m_refCount, 2);

  // Marker addresses that are compared but never dereferenced; Record just stores them.
  auto* self = reinterpret_cast<CInstance*>(0x10);
  auto* other = reinterpret_cast<CInstance*>(0x20);
  EXPECT_EQ(Code_CallBuiltin(self, other, &result, 2, index, args), &result);

  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.argc, 2);
  EXPECT_EQ(g_seen.argKinds, (std::vector<uint32_t>{VALUE_STRING, VALUE_REAL}));
  // A count of 2 would mean the call had taken a reference of its own.
  EXPECT_EQ(g_seen.argRefCount, 1);  // copied without a new reference
  EXPECT_EQ(g_seen.resultKindOnEntry, VALUE_UNDEFINED);
  EXPECT_EQ(g_seen.current, &BuiltinFunctionTable.records[index]);
  EXPECT_EQ(g_seen.self, self);
  EXPECT_EQ(g_seen.other, other);
  EXPECT_EQ(g_CurrentBuiltin, nullptr);  // restored

  // The old result was released; the caller's arguments are untouched.
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(keeper.str->m_refCount, 1);
  EXPECT_STREQ(Value_GetText(&text), "argument");
  EXPECT_EQ(text.str->m_refCount, 1);
  Value_Free(&text);
  Value_Free(&keeper);
}

TEST_F(BuiltinTest, ResultMayBeTheArgumentItReplaces) {
  const int32_t index = BuiltinFunction_Add("string_upper", &Upper, 1, 0) - 1;
  // x = string_upper(x), with x holding the only reference to its text.
  RValue x = Str("shout");
  // The same slot is argument and result. The handler finds its result undefined on entry yet must
  // still read "shout" from its argument, so the old text may not be released before the handler
  // has read it.
  RValue* args[1] = {&x};
  Code_CallBuiltin(nullptr, nullptr, &x, 1, index, args);
  EXPECT_STREQ(Value_GetText(&x), "SHOUT");
  EXPECT_EQ(x.str->m_refCount, 1);

  // The same with a number argument, whose text is made in the call's scratch.
  const int32_t mark = ArgScratch_Mark();
  RValue n = Num(1.5);
  args[0] = &n;
  Code_CallBuiltin(nullptr, nullptr, &n, 1, index, args);
  EXPECT_STREQ(Value_GetText(&n), "1.50");
  // Without going back to the mark, each call that turns a number into text would leave its text
  // in the scratch.
  EXPECT_EQ(ArgScratch_Mark(), mark);  // the made text went with the call
  Value_Free(&x);
  Value_Free(&n);
}

// The count is the handler's to check, with its own text; slots the caller did not pass read as
// undefined, never as whatever lies beyond the caller's arguments.
namespace {
std::vector<uint32_t> g_paddedKinds;
// Reads four slots whatever argc says, which is valid only for rows registered with a count of 4,
// where missing slots are filled up. Rows that take any count use plain Record.
void RecordPadded(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  Record(result, self, other, argc, args);
  g_paddedKinds.clear();
  for (int32_t i = 0; i < 4; ++i) g_paddedKinds.push_back(args[i].Kind());
}
}  // namespace

TEST_F(BuiltinTest, TooFewArgumentsReachTheHandlerAsUndefined) {
  const int32_t fixed = BuiltinFunction_Add("point_distance", &RecordPadded, 4, 0) - 1;
  const int32_t any = BuiltinFunction_Add("max", &Record, -1, 0) - 1;
  RValue a = Num(1);
  // All five pointers lead to a real. With 3 passed, an undefined fourth slot therefore proves it
  // was filled in and not read from the caller's array.
  RValue* args[5] = {&a, &a, &a, &a, &a};
  RValue result = Str("before");

  {
    ScriptErrorCatcher catcher;
    Code_CallBuiltin(nullptr, nullptr, &result, 3, fixed, args);
    EXPECT_EQ(catcher.TakeOne(), "");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.argc, 3);
    EXPECT_EQ(g_paddedKinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_UNDEFINED}));
    Code_CallBuiltin(nullptr, nullptr, &result, 0, fixed, args);
    EXPECT_EQ(g_seen.argc, 0);
    EXPECT_EQ(g_paddedKinds, std::vector<uint32_t>(4, VALUE_UNDEFINED));

    Code_CallBuiltin(nullptr, nullptr, &result, 5, fixed, args);  // extra arguments are passed on
    Code_CallBuiltin(nullptr, nullptr, &result, 0, any, args);
    Code_CallBuiltin(nullptr, nullptr, &result, 5, any, args);
    EXPECT_EQ(catcher.TakeOne(), "");
    // One call with 3 arguments and one with none, then three more: 5 to the fixed row, 0 and 5 to
    // the open one.
    EXPECT_EQ(g_seen.calls, 5);
    EXPECT_EQ(g_seen.argc, 5);

    // The table holds rows 0 and 1, so 2 is the first unknown index. Both bad calls report an
    // error and run no handler, leaving the call count at 5.
    Code_CallBuiltin(nullptr, nullptr, &result, 0, 2, args);
    EXPECT_EQ(catcher.TakeOne(), "call to unknown builtin function (index 2)");
    Code_CallBuiltin(nullptr, nullptr, &result, 0, -1, args);
    EXPECT_EQ(catcher.TakeOne(), "call to unknown builtin function (index -1)");
    EXPECT_EQ(g_seen.calls, 5);
  }
  Value_Free(&result);
}

// The interpreter's entry: the caller's values stay where they are, a fixed count is padded in a
// copy, the row is named while it runs, and an unknown row calls nothing.
TEST_F(BuiltinTest, BuiltinCallPadsACopyAndRefusesUnknownRows) {
  const int32_t fixed = BuiltinFunction_Add("point_distance", &RecordPadded, 4, 0) - 1;
  // This index is inside the table, but a row with no handler is refused just like an index
  // outside it.
  const int32_t empty = BuiltinFunction_Add("no_handler", nullptr, 0, 0) - 1;
  // Exactly two values, so the padding to four has to happen in a copy; writing it here would run
  // past the array.
  RValue args[2] = {Num(1), Num(2)};
  RValue result = Undef();
  EXPECT_TRUE(Builtin_Call(fixed, result, nullptr, nullptr, 2, args));
  EXPECT_EQ(g_seen.argc, 2);
  EXPECT_EQ(g_paddedKinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
  EXPECT_EQ(g_seen.current, &BuiltinFunctionTable.records[fixed]);
  EXPECT_EQ(g_CurrentBuiltin, nullptr);
  EXPECT_EQ(args[1].real, 2);
  EXPECT_FALSE(Builtin_Call(empty, result, nullptr, nullptr, 0, args));
  EXPECT_FALSE(Builtin_Call(-1, result, nullptr, nullptr, 0, args));
  EXPECT_FALSE(Builtin_Call(BuiltinFunctionTable.count, result, nullptr, nullptr, 0, args));
  EXPECT_EQ(g_seen.calls, 1);
}

// A group whose rows come from several libraries is registered in the order of its names; a name
// no span holds and a row the order leaves out are both counted, and neither is added.
TEST_F(BuiltinTest, RowsInOrderFollowTheNamesAcrossSpans) {
  static const BuiltinRow kLow[] = {{"b", &Record, 0, 0}, {"d", &Record, 1, 1}, {"left_out", &Record, 0, 0}};
  static const BuiltinRow kHigh[] = {{"a", &Other, 2, 0}, {"c", &Other, 3, 0}};
  constexpr const char* kOrder[] = {"a", "b", "c", "missing", "d"};
  // The 2 counts "missing", which no span holds, and "left_out", which the order doesn't name. The
  // four other rows still go in.
  EXPECT_EQ(Builtin_AddRowsInOrder(kOrder, {BuiltinRowSpan_Of(kLow), BuiltinRowSpan_Of(kHigh)}), 2u);
  ASSERT_EQ(BuiltinFunctionTable.count, 4);
  std::string names;
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) names += BuiltinFunctionTable.records[i].name;
  EXPECT_EQ(names, "abcd");
  // Rows 2 and 3 are "c" and "d", from different spans, so this shows that each row's own data
  // moved along with its name.
  EXPECT_EQ(BuiltinFunctionTable.records[2].argc, 3);
  EXPECT_EQ(BuiltinFunctionTable.records[3].flag, 1);
  BuiltinFunction_FreeAll();
  constexpr const char* kWhole[] = {"a", "b", "c", "d", "left_out"};
  EXPECT_EQ(Builtin_AddRowsInOrder(kWhole, {BuiltinRowSpan_Of(kLow), BuiltinRowSpan_Of(kHigh)}), 0u);
}

TEST_F(BuiltinTest, LongArgumentListsAndNestedCalls) {
  const int32_t sum = BuiltinFunction_Add("sum", &Sum, -1, 0) - 1;
  std::vector<RValue> values;
  for (int i = 1; i <= 40; ++i) values.push_back(Num(i));
  std::vector<RValue*> args;
  // Pointers are taken only once values is complete, because a push_back may move the elements and
  // leave earlier pointers dangling.
  for (RValue& v : values) args.push_back(&v);
  RValue result = Undef();
  Code_CallBuiltin(nullptr, nullptr, &result, 40, sum, args.data());
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  // 1 + 2 + ... + 40 = 40 * 41 / 2 = 820.
  EXPECT_EQ(result.real, 820);

  // A handler that calls another builtin sees its own record again afterwards.
  static int32_t innerIndex;
  // Static, as innerIndex is, because the handler below captures nothing and so can't reach
  // ordinary locals.
  static const BuiltinFunction* seenAfterInner;
  innerIndex = BuiltinFunction_Add("record", &Record, 0, 0) - 1;
  const int32_t outer = BuiltinFunction_Add("outer",
                                            [](RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
                                              RValue inner = Undef();
                                              Code_CallBuiltin(nullptr, nullptr, &inner, 0, innerIndex, nullptr);
                                              // Read after the inner call has returned: it must be
                                              // the outer record again, which resetting to null
                                              // instead of to the previous value would break.
                                              seenAfterInner = g_CurrentBuiltin;
                                              Value_SetReal(&r, 1);
                                            },
                                            0, 0) -
                        1;
  Code_CallBuiltin(nullptr, nullptr, &result, 0, outer, nullptr);
  EXPECT_EQ(g_seen.current, &BuiltinFunctionTable.records[innerIndex]);
  EXPECT_EQ(seenAfterInner, &BuiltinFunctionTable.records[outer]);
  EXPECT_EQ(g_CurrentBuiltin, nullptr);
}

TEST_F(BuiltinTest, ArrayResultIsOwnedByTheResultSlot) {
  const int32_t index = BuiltinFunction_Add("array_create", &MakeArray, -1, 0) - 1;
  RValue result = Num(0);
  Code_CallBuiltin(nullptr, nullptr, &result, 0, index, nullptr);
  ASSERT_EQ(result.Kind(), VALUE_ARRAY);
  // The owner is the address of the caller's own slot. If it named a temporary used during the
  // call, the write further down would not count as the owner's.
  EXPECT_EQ(result.arr->owner, &result);
  EXPECT_EQ(Text(result), "{ { 0,0 },  }");

  // As owner the slot writes in place even while another value shares the array.
  RValue other = Undef();
  Value_Copy(&other, &result);
  ValueArray* before = result.arr;
  // The array stays the same object, so the 5 shows through the other value as well. A write by a
  // non-owner isn't tested here.
  Put(&result, 0, Num(5));
  EXPECT_EQ(result.arr, before);
  EXPECT_EQ(Text(other), "{ { 5,0 },  }");
  Value_Free(&other);
  Value_Free(&result);
}

}  // namespace
