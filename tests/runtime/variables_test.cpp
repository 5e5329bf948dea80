/*
 * Checks how variables are read, written and deleted through numeric ids. Small ids name rows of a
 * process-wide table of built-ins, whose getter and setter are called with the instance and array
 * index. Ids from kVariableSlotBase up name slots, looked up in one object, in the global object
 * or along the chain of scopes that starts at g_ScopeHead. Recording accessors note their calls in
 * globals that the built-in fixture clears along with the table. The scope tests build on the
 * global fixture, whose name and function tables let an unset variable read as a method.
 */
#include "runtime/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// Passed as the index when the whole variable is meant; ArrayIndex_Make packs a row and a column
// for one element.
constexpr int32_t kNone = kArrayIndexNone;

struct AccessorCall {
  CInstance* instance;
  int32_t index;
};
std::vector<AccessorCall> g_gets;
std::vector<AccessorCall> g_sets;
// Shared by both accessors and so by each row that uses them: what a set through one row stores, a
// get through another returns.
double g_stored = 0;
// What RecordingSetter returns. A call answered with false is still recorded and still changes
// g_stored.
bool g_setterAnswer = true;

bool RecordingGetter(CInstance* instance, int32_t index, RValue* result) {
  g_gets.push_back({instance, index});
  Value_SetReal(result, g_stored);
  return true;
}
// Takes value->real without looking at the kind, so tests must write numbers through it.
bool RecordingSetter(CInstance* instance, int32_t index, RValue* value) {
  g_sets.push_back({instance, index});
  g_stored = value->real;
  return g_setterAnswer;
}

// The result starts as undefined, which is a different kind from VALUE_UNSET, so a test that sees
// VALUE_UNSET knows the call wrote it. The caller owns what comes back and frees it when it is a
// string or an array.
RValue ReadById(KWObjectBase* o, int32_t id, int32_t index = kNone, bool* answer = nullptr) {
  RValue out = Undef();
  const bool ok = Variable_GetById(o, id, index, &out);
  if (answer != nullptr) *answer = ok;
  return out;
}

// Takes v over and frees it after the write, so a string made in the call ends up held by the
// variable alone. Not for a value that lives in the object itself: freeing v would then release
// what the slot holds.
void SetById(KWObjectBase* o, int32_t id, RValue v, int32_t index = kNone) {
  Variable_SetById(o, id, index, &v);
  Value_Free(&v);
}

class BuiltinVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table outlives a test, and the tests rely on the first row they add getting index 0.
    BuiltinVariable_FreeAll();
    g_gets.clear();
    g_sets.clear();
    g_stored = 0;
    g_setterAnswer = true;
  }
  void TearDown() override { BuiltinVariable_FreeAll(); }
};

TEST_F(BuiltinVariableTest, RowsAreFoundByNameAndNamedByIndex) {
  BuiltinVariable_Add("x", RecordingGetter, RecordingSetter);
  // The caller's text may be temporary: the table keeps its own copy.
  std::string temporary = "object_index";
  BuiltinVariable_Add(temporary.c_str(), RecordingGetter, nullptr);
  // Both texts have 12 characters, so the new one is written into the same buffer. A table that
  // had kept the pointer would now hold "overwritten!" in row 1.
  temporary.assign("overwritten!");
  BuiltinVariable_Add("room_speed", RecordingGetter, RecordingSetter);

  EXPECT_EQ(BuiltinVariable_Find("x"), 0);
  EXPECT_EQ(BuiltinVariable_Find("object_index"), 1);
  EXPECT_EQ(BuiltinVariable_Find("room_speed"), 2);
  EXPECT_EQ(BuiltinVariable_Find("X"), -1);  // case matters
  EXPECT_EQ(BuiltinVariable_Find("y"), -1);
  EXPECT_EQ(BuiltinVariable_Find(nullptr), -1);

  EXPECT_STREQ(BuiltinVariable_Name(1), "object_index");
  EXPECT_STREQ(BuiltinVariable_Name(-1), "<unknown built-in variable>");
  // Three rows give the valid indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_STREQ(BuiltinVariable_Name(3), "<unknown built-in variable>");

  // settable follows from the setter passed to BuiltinVariable_Add: a null one makes the row
  // read-only.
  EXPECT_EQ(BuiltinVariableTable.rows[0].settable, 1);
  EXPECT_EQ(BuiltinVariableTable.rows[1].settable, 0);
}

TEST_F(BuiltinVariableTest, TableHoldsAtMostFiveHundredRowsAndRefillsAfterFreeAll) {
  std::vector<std::string> names;
  // One name more than there is room for, var0 to var500.
  for (int i = 0; i < kBuiltinVariableCapacity + 1; ++i) names.push_back("var" + std::to_string(i));
  for (const std::string& n : names) BuiltinVariable_Add(n.c_str(), RecordingGetter, nullptr);
  EXPECT_EQ(BuiltinVariableTable.count, kBuiltinVariableCapacity);
  // Rows are numbered in the order they are added, so var499 fills the last place and var500 is
  // dropped without disturbing the others.
  EXPECT_EQ(BuiltinVariable_Find("var499"), 499);
  EXPECT_EQ(BuiltinVariable_Find("var500"), -1);

  BuiltinVariable_FreeAll();
  EXPECT_EQ(BuiltinVariableTable.count, 0);
  EXPECT_EQ(BuiltinVariable_Find("var3"), -1);
  // Numbering starts again at 0: var3 was row 3 before and is row 0 now, so an id kept across
  // BuiltinVariable_FreeAll can name another row.
  BuiltinVariable_Add("var3", RecordingGetter, nullptr);
  EXPECT_EQ(BuiltinVariable_Find("var3"), 0);
}

TEST_F(BuiltinVariableTest, AccessByIdCallsTheRowWithInstanceAndArrayIndex) {
  BuiltinVariable_Add("alarm", RecordingGetter, RecordingSetter);
  BuiltinVariable_Add("id", RecordingGetter, nullptr);
  KWObjectBase* o = KWObjectBase_Allocate(4, VALUE_UNSET, false);
  // Only the address matters here: the recorded pointer is compared with this one and not
  // followed.
  auto* asInstance = reinterpret_cast<CInstance*>(o);

  RValue five = Num(5);
  EXPECT_TRUE(Variable_SetById(o, 0, 3, &five));
  RValue read = ReadById(o, 0);
  EXPECT_EQ(read.Kind(), VALUE_REAL);
  EXPECT_EQ(read.real, 5.0);
  const int32_t element = ArrayIndex_Make(1, 2);
  ReadById(o, 0, element);
  ASSERT_EQ(g_sets.size(), 1u);
  EXPECT_EQ(g_sets[0].instance, asInstance);
  EXPECT_EQ(g_sets[0].index, 3);
  ASSERT_EQ(g_gets.size(), 2u);
  // An index has to arrive as it was passed: kNone for the plain read, the packed row and column
  // for the second, and 3 for the write above.
  EXPECT_EQ(g_gets[0].index, kNone);
  EXPECT_EQ(g_gets[1].index, element);
  EXPECT_EQ(g_gets[1].instance, asInstance);

  // A refusing setter answers false; a read-only row is not called and answers false.
  g_setterAnswer = false;
  EXPECT_FALSE(Variable_SetById(o, 0, kNone, &five));
  EXPECT_FALSE(Variable_SetById(o, 1, kNone, &five));
  // Two calls are on record, the accepted write and the refused one. The write to row 1 added
  // none.
  EXPECT_EQ(g_sets.size(), 2u);
  // Ids naming no row are neither read nor written.
  EXPECT_FALSE(Variable_SetById(o, 7, kNone, &five));
  // Starts as true so that the false checked below must come from the call.
  bool answer = true;
  ReadById(o, 7, kNone, &answer);
  EXPECT_FALSE(answer);
  KWObjectBase::Release(o);
}

// ---------------------------------------------------------------------------------------------

class UserVariableTest : public ::testing::Test {
 protected:
  // Eight slots that read as unset until they are written; slot n answers to the id
  // kVariableSlotBase + n.
  void SetUp() override { object_ = KWObjectBase_Allocate(8, VALUE_UNSET, false); }
  void TearDown() override { KWObjectBase::Release(object_); }
  KWObjectBase* object_ = nullptr;
};

TEST_F(UserVariableTest, SetThenGetByIdAndFlagsOfFirstAssignment) {
  const int32_t id = kVariableSlotBase + 3;
  RValue unset = ReadById(object_, id);
  EXPECT_EQ(unset.Kind(), VALUE_UNSET);

  SetById(object_, id, Str("hello"));
  RValue* cell = object_->GetSlotDirect(3);
  // A first assignment makes the variable enumerable, configurable and writable, whatever flags
  // the assigned value carries.
  EXPECT_EQ(cell->flags, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
  RValue read = ReadById(object_, id);
  EXPECT_EQ(Text(read), "hello");
  Value_Free(&read);

  // A later assignment keeps whatever flags the variable has.
  cell->flags = kValueFlagEnumerable;
  RValue flagged = Num(2);
  // Flags on the incoming value must not reach the cell. The cell also lacks the writable flag at
  // this point, and the write by id still lands: the variable reads 2 afterwards.
  flagged.flags = 7;
  SetById(object_, id, flagged);
  EXPECT_EQ(cell->flags, kValueFlagEnumerable);
  EXPECT_EQ(ReadById(object_, id).real, 2.0);
  // Other slots are untouched.
  EXPECT_EQ(ReadById(object_, id + 1).Kind(), VALUE_UNSET);
}

TEST_F(UserVariableTest, ArrayElementsThroughIds) {
  const int32_t id = kVariableSlotBase + 1;
  // Writing an element of an unset variable turns the variable into an array.
  SetById(object_, id, Num(7), ArrayIndex_Make(1, 2));
  SetById(object_, id, Str("s"), ArrayIndex_Make(0, 0));

  bool answer = false;
  RValue cell = ReadById(object_, id, ArrayIndex_Make(1, 2), &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(cell.real, 7.0);
  RValue whole = ReadById(object_, id);
  ASSERT_EQ(whole.Kind(), VALUE_ARRAY);
  // Writing row 1, column 2 is what sizes the array: rows 0 and 1 make two rows, and columns 0 to
  // 2 give row 1 a length of 3.
  EXPECT_EQ(whole.arr->rowCount, 2);
  EXPECT_EQ(whole.arr->rows[1].length, 3);
  Value_Free(&whole);

  // The fault record is global, so it is cleared first to show that the flag and row come from the
  // next read.
  ArrayIndexFault = {};
  // Row 5 of a two-row array. The read answers false but still overwrites the result with the
  // number 0, unlike a read from an object without slots, which leaves it alone.
  RValue outside = ReadById(object_, id, ArrayIndex_Make(5, 0), &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(outside.Kind(), VALUE_REAL);
  EXPECT_EQ(outside.real, 0.0);
  EXPECT_EQ(ArrayIndexFault.flag, 1);
  EXPECT_EQ(ArrayIndexFault.row, 5);
}

// The assigned value may hang on the very reference that the assignment drops, so the new value
// has to be taken before the old one is released. The writes under test call Variable_SetById
// directly because SetById would free the source as well.
TEST_F(UserVariableTest, AssigningAValueThatLivesInTheDestinationIsSafe) {
  const int32_t id = kVariableSlotBase + 2;
  SetById(object_, id, Str("only reference"));
  // The variable assigned to itself: its string must survive the release of the old value.
  Variable_SetById(object_, id, kNone, object_->GetSlotDirect(2));
  EXPECT_EQ(Text(*object_->GetSlotDirect(2)), "only reference");

  // The variable replaced by one of its own elements: the array it came from goes away.
  SetById(object_, id, Str("element"), ArrayIndex_Make(0, 1));
  // Points into the array's own storage. The assignment below lets go of that array, so the
  // pointer must not be used after it.
  RValue* element = Array_ElementPtr(object_->GetSlotDirect(2), ArrayIndex_Make(0, 1));
  ASSERT_NE(element, nullptr);
  Variable_SetById(object_, id, kNone, element);
  EXPECT_EQ(Text(*object_->GetSlotDirect(2)), "element");
}

TEST(UserVariableWithoutSlots, NothingIsReadOrWritten) {
  KWObjectBase* o = KWObjectBase_Allocate(0, VALUE_UNSET, false);
  RValue v = Num(1);
  // Nothing was written, so the write answers false.
  EXPECT_FALSE(Variable_SetById(o, kVariableSlotBase, kNone, &v));
  // The refused write must not create storage for slots either.
  EXPECT_EQ(o->m_properties, nullptr);
  // A value that no read would produce here, to show that a failed read leaves the result
  // untouched.
  RValue out = Num(42);
  EXPECT_FALSE(Variable_GetById(o, kVariableSlotBase, kNone, &out));
  EXPECT_EQ(out.real, 42.0);
  KWObjectBase::Release(o);
}

// ---------------------------------------------------------------------------------------------

RZL_BUILTIN(NoHandler) {}

// Sets up a global object with six slots and two registered names: slot 2 is show_debug_message
// and slot 3 is plain_name. Only the first is also in the function table, which is the difference
// the method tests depend on.
class GlobalVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = g_Services;
    Variable_ResetNameTables(4, 4);
    Variable_Register("show_debug_message", kVariableModeInstance, 2);
    Variable_Register("plain_name", kVariableModeInstance, 3);
    // The value returned by BuiltinFunction_Add is one higher than the id a method value carries
    // in m_callId, hence the subtraction.
    functionIndex_ = BuiltinFunction_Add("show_debug_message", NoHandler, 1, 0) - 1;
    Variable_CreateGlobalObject(3, 6);
  }
  void TearDown() override {
    KWObjectBase::Release(g_GlobalObject);
    g_GlobalObject = nullptr;
    // In the plain global tests both pointers name the object just released, so both are cleared.
    g_ScopeHead = nullptr;
    BuiltinFunction_FreeAll();
    Variable_FreeNameTables();
    g_Services = savedServices_;
    ScriptObjectServices_Reset();
  }
  RuntimeServices savedServices_{};
  int32_t functionIndex_ = -1;
};

TEST_F(GlobalVariableTest, GlobalObjectIsTheScopeHead) {
  ASSERT_NE(g_GlobalObject, nullptr);
  EXPECT_EQ(g_ScopeHead, g_GlobalObject);
  EXPECT_EQ(g_GlobalObject->m_slotCount, 6);
  EXPECT_EQ(g_GlobalObject->m_generation, 3);
  EXPECT_EQ(g_GlobalObject->m_outerScope, nullptr);
  // m_slotCount is already 6 while m_slots is null, so a count above zero does not mean that the
  // pointer can be followed.
  EXPECT_EQ(g_GlobalObject->m_slots, nullptr);
  EXPECT_EQ(g_GlobalObject->m_defaultKind, static_cast<uint32_t>(VALUE_UNSET));
}

TEST_F(GlobalVariableTest, SetAndGetWithFlags) {
  const int32_t id = kVariableSlotBase + 1;
  RValue v = Num(3);
  Variable_GlobalSet(id, kNone, &v);
  RValue* cell = g_GlobalObject->GetSlotDirect(1);
  EXPECT_EQ(cell->flags, 7u);
  cell->flags = 0;
  v = Num(4);
  Variable_GlobalSet(id, kNone, &v);
  // With all flags cleared the write still goes through, as the read of 4 shows, and the flags
  // stay cleared. Variable_GlobalSet does not give an assigned variable the first-assignment flags
  // again.
  EXPECT_EQ(cell->flags, 0u);

  RValue out = Undef();
  EXPECT_TRUE(Variable_GlobalGet(id, kNone, &out));
  EXPECT_EQ(out.real, 4.0);

  // Elements through the global form too.
  v = Num(9);
  Variable_GlobalSet(kVariableSlotBase + 4, ArrayIndex_Make(0, 2), &v);
  EXPECT_TRUE(Variable_GlobalGet(kVariableSlotBase + 4, ArrayIndex_Make(0, 2), &out));
  EXPECT_EQ(out.real, 9.0);
}

// The id leads to slot 2, the slot is unset, its registered name is show_debug_message, and a
// function has that name, so the read produces a method object for it.
TEST_F(GlobalVariableTest, UnsetGlobalNamedLikeAFunctionReadsAsItsMethod) {
  RValue out = Undef();
  EXPECT_TRUE(Variable_GlobalGet(kVariableSlotBase + 2, kNone, &out));
  ASSERT_EQ(out.Kind(), VALUE_OBJECT);
  ASSERT_NE(out.obj, nullptr);
  EXPECT_EQ(out.obj->m_objectKind, OBJECT_KIND_METHOD);
  EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->m_callId, functionIndex_);
  // The read handed over this object, so the test has to release it.
  KWObjectBase::Release(out.obj);

  // Once assigned, the variable's own value wins.
  RValue v = Num(1);
  Variable_GlobalSet(kVariableSlotBase + 2, kNone, &v);
  EXPECT_TRUE(Variable_GlobalGet(kVariableSlotBase + 2, kNone, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);

  // A name that is no function stays unset.
  EXPECT_TRUE(Variable_GlobalGet(kVariableSlotBase + 3, kNone, &out));
  // The read answers true even though the value is unset, because the slot exists.
  // Variable_ScopeGet differs: it answers false for a variable found in no scope.
  EXPECT_EQ(out.Kind(), VALUE_UNSET);
}

TEST_F(GlobalVariableTest, NoGlobalsWithoutSlots) {
  // Replaces the fixture's object with one that has no slots; TearDown releases the replacement
  // through the same global.
  KWObjectBase::Release(g_GlobalObject);
  Variable_CreateGlobalObject(0, 0);
  RValue out = Num(5);
  EXPECT_FALSE(Variable_GlobalGet(kVariableSlotBase, kNone, &out));
  EXPECT_EQ(out.real, 5.0);
  RValue v = Num(1);
  Variable_GlobalSet(kVariableSlotBase, kNone, &v);
  EXPECT_EQ(g_GlobalObject->m_properties, nullptr);
}

// Scope chain: head -> empty scope (no slots) -> global object.
class ScopeChainTest : public GlobalVariableTest {
 protected:
  // The base SetUp has to run first, as the chain ends in the global object it creates. Slot
  // numbers mean the same variable in each scope, so one id can be looked up along the whole
  // chain.
  void SetUp() override {
    GlobalVariableTest::SetUp();
    // A scope without slots in the middle shows that the lookup passes over it instead of stopping
    // there.
    empty_ = KWObjectBase_Allocate(0, VALUE_UNSET, false);
    empty_->m_outerScope = g_GlobalObject;
    head_ = KWObjectBase_Allocate(6, VALUE_UNSET, false);
    head_->m_outerScope = empty_;
    g_ScopeHead = head_;
  }
  void TearDown() override {
    KWObjectBase::Release(head_);
    KWObjectBase::Release(empty_);
    GlobalVariableTest::TearDown();
  }
  static RValue Get(int32_t slot, bool* answer = nullptr) {
    RValue out = Undef();
    const bool ok = Variable_ScopeGet(kVariableSlotBase + slot, kNone, &out);
    if (answer != nullptr) *answer = ok;
    return out;
  }
  KWObjectBase* empty_ = nullptr;
  KWObjectBase* head_ = nullptr;
};

TEST_F(ScopeChainTest, ReadsAndWritesTheFirstScopeThatHasTheVariable) {
  RValue v = Num(10);
  Variable_GlobalSet(kVariableSlotBase + 1, kNone, &v);
  EXPECT_EQ(Get(1).real, 10.0);

  // Found in the global object: written there, not in the head.
  v = Num(11);
  Variable_ScopeSet(kVariableSlotBase + 1, kNone, &v);
  EXPECT_EQ(g_GlobalObject->GetSlotDirect(1)->real, 11.0);
  EXPECT_EQ(head_->GetSlotDirect(1)->Kind(), VALUE_UNSET);

  // Found nowhere: written in the head, flags 7.
  v = Num(12);
  Variable_ScopeSet(kVariableSlotBase + 5, kNone, &v);
  EXPECT_EQ(head_->GetSlotDirect(5)->real, 12.0);
  EXPECT_EQ(head_->GetSlotDirect(5)->flags, 7u);

  // The head shadows the outer scope.
  head_->GetSlotDirect(1)->kind = VALUE_REAL;
  // The cell is filled by hand because Variable_ScopeSet would find slot 1 in the global object
  // and write there.
  head_->GetSlotDirect(1)->real = 1.5;
  EXPECT_EQ(Get(1).real, 1.5);

  bool answer = true;
  // Slot 0 is set in no scope and names no function, so the read answers false and still reports
  // the value as unset.
  EXPECT_EQ(Get(0, &answer).Kind(), VALUE_UNSET);
  EXPECT_FALSE(answer);
  // Unknown everywhere but named like a function: a method value.
  RValue method = Get(2, &answer);
  EXPECT_TRUE(answer);
  ASSERT_EQ(method.Kind(), VALUE_OBJECT);
  EXPECT_EQ(static_cast<CScriptRef*>(method.obj)->m_callId, functionIndex_);
  KWObjectBase::Release(method.obj);
}

TEST_F(ScopeChainTest, DeleteHonoursTheConfigurableFlag) {
  RValue v = Num(1);
  Variable_GlobalSet(kVariableSlotBase + 1, kNone, &v);  // flags 7
  Variable_ScopeSet(kVariableSlotBase + 4, kNone, &v);   // in the head, flags 7
  // Takes away only the configurable flag, the one that deletion asks for.
  head_->GetSlotDirect(4)->flags = kValueFlagEnumerable | kValueFlagWritable;

  EXPECT_FALSE(Variable_ScopeDelete(kVariableSlotBase + 4, kNone));
  EXPECT_EQ(head_->GetSlotDirect(4)->real, 1.0);
  // Slot 1 is unset in the head, so the deletion goes on to the global object and makes the cell
  // there unset.
  EXPECT_TRUE(Variable_ScopeDelete(kVariableSlotBase + 1, kNone));
  EXPECT_EQ(g_GlobalObject->GetSlotDirect(1)->Kind(), VALUE_UNSET);
  // False is kept for a refusal: having nothing to delete counts as success.
  EXPECT_TRUE(Variable_ScopeDelete(kVariableSlotBase + 3, kNone));  // unknown
}

KWObjectBase* g_getterScope = nullptr;
RValue* g_setterCell = nullptr;
// Answers 77, a number stored in no cell, so reading 77 proves that the getter ran. The scope it
// receives is the one holding the accessor, not the head of the chain.
void FakeGetter(KWObjectBase* scope, RValue* result, RValue* accessor) {
  g_getterScope = scope;
  EXPECT_EQ(accessor->obj->m_objectKind, OBJECT_KIND_ACCESSOR);
  Value_SetReal(result, 77);
}
void FakeSetter(KWObjectBase* scope, RValue*, RValue* cell) {
  g_getterScope = scope;
  g_setterCell = cell;
}

TEST_F(ScopeChainTest, AccessorValuesGoThroughTheirGetterAndSetter) {
  // An ordinary object marked by hand as an accessor; the lookup goes by m_objectKind.
  KWObjectBase* accessor = KWObjectBase_Allocate(0, VALUE_UNSET, false);
  accessor->m_objectKind = OBJECT_KIND_ACCESSOR;
  RValue* cell = g_GlobalObject->GetSlotDirect(3);
  *cell = Obj(accessor);
  g_ScriptObjects.jsCallGetter = FakeGetter;
  g_ScriptObjects.jsCallSetter = FakeSetter;

  EXPECT_EQ(Get(3).real, 77.0);
  EXPECT_EQ(g_getterScope, g_GlobalObject);
  // FakeGetter and FakeSetter both write this global, so it is cleared to make the next check
  // speak for the setter alone.
  g_getterScope = nullptr;
  RValue v = Num(1);
  Variable_ScopeSet(kVariableSlotBase + 3, kNone, &v);
  EXPECT_EQ(g_getterScope, g_GlobalObject);
  EXPECT_EQ(g_setterCell, cell);
  EXPECT_EQ(cell->obj, accessor);  // the setter decides; the cell is not assigned
  KWObjectBase::Release(accessor);
}

// The flags read as zero before a reset, after one and after the bytes are released, so a caller
// need not know whether they exist. INT32_MIN tries an id from which the slot base cannot be
// subtracted without overflow.
TEST(GlobalVarFlags, ZeroAfterResetAndOutsideTheBytes) {
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase), 0);
  GlobalVarFlags_Reset();
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase), 0);
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase + 9999), 0);
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase + 10000), 0);
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase - 1), 0);
  EXPECT_EQ(GlobalVarFlags_Get(INT32_MIN), 0);
  BuiltinVariable_FreeAll();  // releases the bytes
  EXPECT_EQ(GlobalVarFlags_Get(kVariableSlotBase), 0);
}

}  // namespace
