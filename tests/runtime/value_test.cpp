/*
 * Checks how values are copied, released, indexed and written, mainly by watching reference counts
 * and the owner pointer of arrays. Strings and arrays are shared records: a copy adds a reference,
 * a release drops one and clears the holder's pointer. An array also remembers one owning value,
 * and a write goes in place for the owner or a sole holder but duplicates the array first for
 * another holder. Refused accesses are seen through the global ArrayIndexFault record or
 * g_ErrorState, which the fixture saves and restores around each test. Tests keep raw record
 * pointers to read counts, which is valid only while some holder still has a reference.
 */
#include "runtime/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "support/value_makers.h"

using vm::MakeRow;
using vm::Num;
using vm::Put;
using vm::Str;
using vm::Undef;

namespace {

// Reads through Array_ElementPtr, which leaves the array's owner alone, so a check cannot disturb
// the state under test. A missing cell fails the test and yields -12345 instead of a null
// dereference, so the remaining checks still run.
double ReadReal(RValue* v, int32_t index) {
  const RValue* cell = Array_ElementPtr(v, index);
  EXPECT_NE(cell, nullptr);
  if (cell == nullptr) return -12345;
  EXPECT_EQ(cell->Kind(), VALUE_REAL);
  return cell->real;
}

// A missing cell and a cell without text give different markers, and std::string is never built
// from a null pointer.
std::string TextAt(RValue* v, int32_t index) {
  const RValue* cell = Array_ElementPtr(v, index);
  if (cell == nullptr) return "<none>";
  const char* t = Value_GetText(cell);
  return t != nullptr ? t : "<null>";
}

// Error state, console settings and the index fault record are globals, so a test that changes
// them would affect the next one without this save and restore.
class ValueTest : public testing::Test {
 protected:
  void SetUp() override {
    savedError_ = g_ErrorState;
    savedConsole_ = g_ConsoleSettings;
    ArrayIndexFault = ArrayIndexFaultRecord{};
  }
  void TearDown() override {
    // A text set during the test is released before the saved state comes back. If the pointer is
    // unchanged it belongs to the saved state, and dropping it would leave savedError_ pointing at
    // a released record.
    if (g_ErrorState.lastErrorText != savedError_.lastErrorText) {
      SharedString_Drop(g_ErrorState.lastErrorText);
    }
    g_ErrorState = savedError_;
    g_ConsoleSettings = savedConsole_;
  }

  // A watch evaluation: errors only set the pending flag, and the raising routine goes on.
  static void CaptureErrors() {
    g_ErrorState.captureFlag = 1;
    // Cleared so that a later 1 can only come from the call under test.
    g_ErrorState.pendingError = 0;
  }

  // A headless child game reports the error (error_last) and returns instead of exiting.
  static void ReportErrorsAndReturn() {
    g_ConsoleSettings.headless = true;
    g_ErrorState.isChildGame = 1;
    g_ErrorState.captureFlag = 0;
  }
  // Returns the last error text and makes the state ready for the next error, so a table of
  // failing calls can run in one test. The text is copied before the record is dropped, and the
  // null returned by SharedString_Drop goes into the field so that TearDown does not release it
  // again.
  static std::string TakeLastError() {
    std::string text;
    if (g_ErrorState.lastErrorText != nullptr && g_ErrorState.lastErrorText->m_text != nullptr) {
      text = g_ErrorState.lastErrorText->m_text;
    }
    g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState.abortFlag = 0;  // a fatal error silences the rest of the run
    return text;
  }

  ErrorState savedError_{};
  ConsoleSettings savedConsole_{};
};

// ---------------------------------------------------------------------------------------------
// Copy and release

TEST_F(ValueTest, StringCopiedTwiceIsFreedOnceAtTheThirdRelease) {
  RValue a = Str("shared text");
  RValue b = Undef();
  RValue c = Undef();
  Value_Copy(&b, &a);
  Value_Copy(&c, &a);
  // The raw pointer outlives a.str and b.str, which their releases set to null. It may be read
  // only until c, the last holder, lets go.
  SharedString* rec = a.str;
  ASSERT_EQ(rec, b.str);
  ASSERT_EQ(rec, c.str);
  EXPECT_EQ(rec->m_refCount, 3);
  EXPECT_EQ(rec->m_length, 11);

  Value_Free(&a);
  EXPECT_EQ(a.str, nullptr);
  EXPECT_EQ(a.Kind(), VALUE_STRING);  // kind stays; only the payload goes
  EXPECT_EQ(rec->m_refCount, 2);
  Value_Free(&b);
  EXPECT_EQ(rec->m_refCount, 1);
  EXPECT_STREQ(Value_GetText(&c), "shared text");
  Value_Free(&c);  // the record goes here; ASan reports any later touch or second free
  EXPECT_EQ(c.str, nullptr);
  // A released string value keeps its kind but has a null record, so releasing it again must do
  // nothing.
  Value_Free(&a);
  Value_Free(&b);
  Value_Free(&c);
}

TEST_F(ValueTest, CopyTakesPayloadByKind) {
  // The address needs more than 32 bits, so a copy through a 32-bit field would show. It is never
  // dereferenced.
  void* const far = reinterpret_cast<void*>(uintptr_t{0x7f1234567890});
  struct Case {
    uint32_t kind;
    int64_t payload;
    int64_t expected;  // the destination's payload afterwards; it starts as -1
  };
  const int64_t farBits = static_cast<int64_t>(reinterpret_cast<uintptr_t>(far));
  const Case cases[] = {
      {VALUE_PTR, farBits, farBits},            // full 64-bit pointers
      {VALUE_ITERATOR, farBits, farBits},
      {VALUE_INT64, int64_t{1} << 40, int64_t{1} << 40},
      {VALUE_INT32, 0x1234567800000007, static_cast<int64_t>(0xFFFFFFFF00000007)},  // low word only
      {VALUE_REAL, 0x400921FB54442D18, 0x400921FB54442D18},
      {VALUE_BOOL, 0x3FF0000000000000, 0x3FF0000000000000},
      {VALUE_UNDEFINED, 99, -1},                // no payload copied
      {VALUE_VEC3, 99, -1},
      {VALUE_NULL, 99, -1},
      {VALUE_ACCESSOR, 99, -1},
      {VALUE_UNSET, 99, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RValue src;
    src.v64 = c.payload;
    // All three bits must arrive, even for VALUE_PTR. A copy strips kValueFlagOwnsPointee, so that
    // flag lies outside them; if it were set, Value_Free would try to delete the made-up address.
    src.flags = 7;
    src.kind = c.kind | 0x80000000u;  // a data-structure mark travels with the kind word
    RValue dst;
    // Starting from all ones shows which bytes a copy writes: VALUE_INT32 changes the low word to
    // 7 and leaves the high word at 0xFFFFFFFF, and kinds without a payload leave -1.
    dst.v64 = -1;
    dst.flags = 0;
    dst.kind = VALUE_UNDEFINED;
    Value_Copy(&dst, &src);
    EXPECT_EQ(dst.kind, c.kind | 0x80000000u);
    EXPECT_EQ(dst.flags, 7u);
    EXPECT_EQ(dst.v64, c.expected);
    Value_Free(&dst);  // nothing to release for these kinds
  }
}

// Adds one to the test's counter when destroyed. The counter is borrowed, so it has to be declared
// before the pointee and outlive it.
class CountedPointee : public OwnedPointee {
 public:
  explicit CountedPointee(int* deletes) : deletes_(deletes) {}
  ~CountedPointee() override { ++*deletes_; }

 private:
  int* deletes_;
};

TEST_F(ValueTest, OwnedPointeeIsDeletedOnceAndOnlyWhenOwned) {
  int deletes = 0;
  RValue owned;
  owned.ptr = new CountedPointee(&deletes);
  owned.flags = kValueFlagOwnsPointee;
  owned.kind = VALUE_PTR;
  Value_Free(&owned);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(owned.ptr, nullptr);
  // The ownership flag survives the release, so it is the null pointer that keeps the second
  // Value_Free from deleting again.
  EXPECT_EQ(owned.flags, kValueFlagOwnsPointee);
  Value_Free(&owned);
  EXPECT_EQ(deletes, 1);

  // This one lives on the stack, where a delete would be an error. Its own destructor adds to the
  // counter only at the end of the test, after the last check.
  CountedPointee keep(&deletes);
  RValue borrowed;
  borrowed.ptr = &keep;
  borrowed.flags = 0;
  borrowed.kind = VALUE_PTR;
  Value_Free(&borrowed);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(borrowed.ptr, &keep);

  // An owned pointer in an array cell goes with the array.
  RValue arr = Undef();
  // A write access to an undefined value turns it into an array. Index 2 leaves two filler cells
  // in front of the pointer cell, which the release has to pass over.
  RValue* cell = Array_GetElementForWrite(&arr, 2);
  ASSERT_NE(cell, nullptr);
  cell->ptr = new CountedPointee(&deletes);
  cell->flags = kValueFlagOwnsPointee;
  cell->kind = VALUE_PTR;
  Value_Free(&arr);
  EXPECT_EQ(deletes, 2);
}

TEST_F(ValueTest, CopyOfAnOwnedPointerDoesNotOwnIt) {
  int deletes = 0;
  RValue owned;
  owned.ptr = new CountedPointee(&deletes);
  owned.flags = kValueFlagOwnsPointee | kValueFlagWritable;
  owned.kind = VALUE_PTR;
  RValue copy = Undef();
  Value_Copy(&copy, &owned);
  EXPECT_EQ(copy.ptr, owned.ptr);
  // Only the ownership bit is taken out; the other flags travel with the copy.
  EXPECT_EQ(copy.flags, kValueFlagWritable);
  // The copy goes first: if it owned the pointee, the counter would already be 1 here and the
  // release of the original would delete it a second time.
  Value_Free(&copy);
  EXPECT_EQ(deletes, 0);
  Value_Free(&owned);
  EXPECT_EQ(deletes, 1);
}

// Every way of copying a value leaves the pointee with its one owner.
TEST_F(ValueTest, NoCopyPathTakesOverAnOwnedPointer) {
  using CopyPath = void (*)(RValue* dst, RValue* owned);
  // Each row is one way to get a value into dst. The lambdas capture nothing, which lets them
  // convert to the plain function pointer CopyPath.
  const struct {
    const char* label;
    CopyPath copy;
    int deletesByCopy;  // the pointee's owner may go inside the path
  } paths[] = {
      {"Value_Copy", [](RValue* dst, RValue* owned) { Value_Copy(dst, owned); }, 0},
      {"Value_GetIndexed whole", [](RValue* dst, RValue* owned) { Value_GetIndexed(dst, owned, kArrayIndexNone); },
       0},
      {"Value_SetIndexed whole", [](RValue* dst, RValue* owned) { Value_SetIndexed(dst, owned, kArrayIndexNone); },
       0},
      {"Value_SetIndexed cell", [](RValue* dst, RValue* owned) { Value_SetIndexed(dst, owned, 3); }, 0},
      {"Array_SetElement",
       [](RValue* dst, RValue* owned) {
         // The kind is set by hand because this row calls the lower-level routine directly. Index
         // 32001 is row 1, column 1, so both the row table and a row have to grow.
         dst->kind = VALUE_ARRAY;
         Array_SetElement(dst, owned, 32001);
       },
       0},
      {"Value_GetIndexed of a cell holding it", [](RValue* dst, RValue* owned) {
         // The cell is the owner here; dst reads a copy of the cell.
         RValue arr = Undef();
         RValue* cell = Array_GetElementForWrite(&arr, 0);
         *cell = *owned;
         // The plain struct assignment before this copied the ownership bit too. Without clearing
         // it here, the cell and owned would both delete the pointee.
         owned->flags &= ~kValueFlagOwnsPointee;
         Value_GetIndexed(dst, &arr, 0);
         // Deletes the pointee through its cell. dst and owned still hold the address but not the
         // ownership, so their later releases leave it alone.
         Value_Free(&arr);
       },
       1},
      {"Value_GetIndexed onto itself",
       [](RValue*, RValue* owned) { Value_GetIndexed(owned, owned, kArrayIndexNone); }, 0},
      {"Value_SetIndexed onto itself",
       [](RValue*, RValue* owned) { Value_SetIndexed(owned, owned, kArrayIndexNone); }, 0},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.label);
    int deletes = 0;
    RValue owned;
    owned.ptr = new CountedPointee(&deletes);
    owned.flags = kValueFlagOwnsPointee;
    owned.kind = VALUE_PTR;
    RValue copy = Undef();
    path.copy(&copy, &owned);
    EXPECT_EQ(deletes, path.deletesByCopy);
    // While the pointee lives, owned must still be its owner; a path that dropped the flag would
    // leak it.
    if (deletes == 0) {
      EXPECT_TRUE(owned.ptr != nullptr && (owned.flags & kValueFlagOwnsPointee) != 0);
    }
    Value_Free(&copy);
    Value_Free(&owned);
    // After both releases the total is one for every path: 0 would be a leak and 2 a double
    // delete.
    EXPECT_EQ(deletes, 1);
  }
}

TEST_F(ValueTest, SharedArrayReleasedTwiceDropsOnlyItsOwnReference) {
  RValue a;
  MakeRow(&a, {1, 2});
  RValue b = Undef();
  Value_Copy(&b, &a);
  // MakeRow leaves a as the owner, and copying to b adds a reference without changing that.
  ValueArray* rec = a.arr;
  ASSERT_EQ(rec->refCount, 2);
  ASSERT_EQ(rec->owner, &a);

  Value_Free(&a);
  EXPECT_EQ(rec->refCount, 1);
  EXPECT_EQ(a.arr, nullptr);  // the released value no longer points at the array
  EXPECT_EQ(a.Kind(), VALUE_ARRAY);
  // The owner pointer must not outlive the owning value's reference, or it would name a value that
  // no longer holds the array.
  EXPECT_EQ(rec->owner, nullptr);
  Value_Free(&a);  // harmless: b's reference is untouched
  EXPECT_EQ(rec->refCount, 1);
  EXPECT_EQ(ReadReal(&b, 1), 2);

  // b, the only holder, writes in place.
  Put(&b, 0, Num(5));
  EXPECT_EQ(b.arr, rec);
  EXPECT_EQ(ReadReal(&b, 0), 5);
  Value_Free(&b);
  Value_Free(&b);
}

TEST_F(ValueTest, LastArrayReleaseReleasesNestedStringsAndArrays) {
  RValue keepText = Str("inner");
  RValue inner;
  MakeRow(&inner, {7});
  RValue outer = Undef();
  Value_SetIndexed(&outer, &keepText, 0);
  // Row 1, column 3. Storing shares the nested array just as it shares the text, so both counts
  // become 2.
  Value_SetIndexed(&outer, &inner, ArrayIndex_Make(1, 3));
  EXPECT_EQ(keepText.str->m_refCount, 2);
  EXPECT_EQ(inner.arr->refCount, 2);
  // The outer array has one holder, so this frees it and has to release its cells. Each nested
  // record drops to the one reference held by the test.
  Value_Free(&outer);
  EXPECT_EQ(keepText.str->m_refCount, 1);
  EXPECT_EQ(inner.arr->refCount, 1);
  Value_Free(&keepText);
  Value_Free(&inner);
}

// ---------------------------------------------------------------------------------------------
// Strings

TEST_F(ValueTest, SetStringMakesAnOwnCopyAndClearsFlags) {
  char text[] = "hello";
  RValue v = Num(3);
  v.flags = 7;
  EXPECT_TRUE(Value_SetString(&v, text));
  text[0] = 'j';
  EXPECT_STREQ(Value_GetText(&v), "hello");
  EXPECT_EQ(v.flags, 0u);
  EXPECT_EQ(v.str->m_refCount, 1);

  // Replacing the text with itself must not read the released record.
  EXPECT_TRUE(Value_SetString(&v, Value_GetText(&v)));
  EXPECT_STREQ(Value_GetText(&v), "hello");

  EXPECT_TRUE(Value_SetString(&v, nullptr));
  EXPECT_EQ(Value_GetText(&v), nullptr);
  // A null text still gets a record, with null text and length 0, so v.str may be read here.
  EXPECT_EQ(v.str->m_length, 0);
  Value_Free(&v);

  RValue fresh;
  fresh.flags = 4;
  fresh.kind = VALUE_UNSET;
  // Unlike Value_SetString, this keeps the flags the value already has, and it returns the value
  // it was given.
  EXPECT_EQ(Value_CreateString(&fresh, "lit"), &fresh);
  EXPECT_EQ(fresh.flags, 4u);
  EXPECT_STREQ(Value_GetText(&fresh), "lit");
  Value_Free(&fresh);

  RValue notText = Num(1);
  EXPECT_EQ(Value_GetText(&notText), nullptr);
}

TEST_F(ValueTest, SetStringShallowCopiesTheHeldRecord) {
  SharedString* held = SharedString_New("room_caption");
  RValue v = Str("old");
  v.flags = 5;
  Value_SetStringShallow(&v, held);
  // Despite the shallow in the name, the value gets a record of its own: held keeps its count of 1
  // and must be released separately.
  EXPECT_NE(v.str, held);
  EXPECT_STREQ(Value_GetText(&v), "room_caption");
  EXPECT_EQ(v.str->m_length, 12);
  EXPECT_EQ(held->m_refCount, 1);
  EXPECT_EQ(v.flags, 0u);

  // From the value's own record, which the release frees.
  Value_SetStringShallow(&v, v.str);
  EXPECT_STREQ(Value_GetText(&v), "room_caption");
  Value_Free(&v);
  SharedString_Release(held);
}

TEST_F(ValueTest, SharedStringRecords) {
  SharedString* s = SharedString_NewOfLength(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_length, 4);
  EXPECT_EQ(s->m_refCount, 1);
  // Just four bytes are written, without a terminator. The comparison that follows holds only
  // because the new record already ends its text at index 4.
  std::memcpy(s->m_text, "abcd", 4);
  EXPECT_STREQ(s->m_text, "abcd");
  // Drop returns null so that a caller can store the result in the pointer it has just released.
  EXPECT_EQ(SharedString_Drop(s), nullptr);
  EXPECT_EQ(SharedString_Drop(nullptr), nullptr);

  SharedString* n = SharedString_New(nullptr);
  EXPECT_EQ(n->m_text, nullptr);
  EXPECT_EQ(n->m_length, 0);
  SharedString_Release(n);
}

TEST_F(ValueTest, DeletingARecordFreesItOnlyWithItsLastReference) {
  // Deleting through one holder while another still uses the record.
  SharedString* s = SharedString_New("pending");
  // Stands in for a second holder, so the first delete may only lower the count from 2 to 1.
  ++s->m_refCount;
  SharedString_Delete(s, 1);
  EXPECT_EQ(s->m_refCount, 1);
  EXPECT_STREQ(s->m_text, "pending");
  SharedString_Delete(s, 1);  // last reference: freed exactly once

  // Without bit 0 the storage stays with the caller; only the text goes.
  SharedString embedded{String_Duplicate("inline"), 1, 6};
  SharedString_Delete(&embedded, 0);
  EXPECT_EQ(embedded.m_text, nullptr);
  EXPECT_EQ(embedded.m_length, 0);
  SharedString_Delete(nullptr, 1);
}

// ---------------------------------------------------------------------------------------------
// Indexes

TEST_F(ValueTest, IndexSplitsWithTruncatingDivision) {
  struct Case {
    int32_t index, row, column;
  } const cases[] = {
      {0, 0, 0},          {31999, 0, 31999},     {32000, 1, 0},
      {-1, 0, -1},        {-31999, 0, -31999},   {-32000, -1, 0},
      {-32001, -1, -1},   {2147483647, 67108, 27647},
      {kArrayIndexNone, -67108, -27648},
  };
  for (const Case& c : cases) {
    // An index is row * 32000 + column, and truncating division gives both parts the index's sign:
    // -32001 splits into row -1 and column -1, and -32000 - 1 gives it back. For -1 the row is 0,
    // so a negative index can show up as a bad column in a good row.
    SCOPED_TRACE(c.index);
    EXPECT_EQ(ArrayIndex_Row(c.index), c.row);
    EXPECT_EQ(ArrayIndex_Column(c.index), c.column);
    EXPECT_EQ(ArrayIndex_Make(c.row, c.column), c.index);
  }
  // Rows past the packable range wrap rather than overflow.
  EXPECT_EQ(ArrayIndex_Make(67109, 0), static_cast<int32_t>(int64_t{67109} * 32000 - (int64_t{1} << 32)));
}

TEST_F(ValueTest, WriteToTheLargestIndexGrowsWithoutOverflow) {
  RValue v = Undef();
  // 2147483647 is row 67108, column 27647, so the array needs 67109 rows and the last one 27648
  // cells. Computing either size from the index plus one would overflow.
  Put(&v, 2147483647, Num(9));
  ASSERT_EQ(v.arr->rowCount, 67109);
  EXPECT_EQ(v.arr->rows[67108].length, 27648);
  // Rows are grown one by one: only the row written to gets cells.
  EXPECT_EQ(v.arr->rows[67107].length, 0);
  EXPECT_EQ(ReadReal(&v, 2147483647), 9);
  EXPECT_EQ(ReadReal(&v, ArrayIndex_Make(67108, 0)), 0);
  Value_Free(&v);
}

// ---------------------------------------------------------------------------------------------
// Growth and writes

TEST_F(ValueTest, WritingTwoFiveOfAnEmptyArrayGrowsExactlyWhatIsNeeded) {
  for (int viaCellPointer = 0; viaCellPointer < 2; ++viaCellPointer) {
    SCOPED_TRACE(viaCellPointer);
    RValue v = Undef();
    const int32_t index = ArrayIndex_Make(2, 5);
    if (viaCellPointer) {
      // The cell pointer comes from the same growth step as an indexed write, so both ways must
      // leave the same shape.
      RValue* cell = Array_GetElementForWrite(&v, index);
      ASSERT_NE(cell, nullptr);
      Value_SetReal(cell, 42);
    } else {
      Put(&v, index, Num(42));
    }
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    const ValueArray* a = v.arr;
    ASSERT_EQ(a->rowCount, 3);
    EXPECT_EQ(a->owner, &v);
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(a->rows[r].length, 0);
      EXPECT_EQ(a->rows[r].cells, nullptr);
    }
    ASSERT_EQ(a->rows[2].length, 6);
    // The cells before the written one are real zeros; ReadReal checks their kind as well as their
    // value.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(ReadReal(&v, ArrayIndex_Make(2, c)), 0);
    EXPECT_EQ(ReadReal(&v, index), 42);
    Value_Free(&v);
  }
}

TEST_F(ValueTest, NegativeWritesRecordTheFaultAndChangeNothing) {
  struct Case {
    int32_t index;
    ArrayIndexFaultRecord fault;
  } const cases[] = {
      {-32000, {1, -1, 0, 1, -1}},
      {-32005, {1, -1, -5, 1, -1}},
      {-1, {1, 0, -1, 1, 3}},
      {-31999, {1, 0, -31999, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    RValue v;
    MakeRow(&v, {1, 2, 3});
    // Cleared for each case, so a fault left from the previous one cannot pass for this one.
    ArrayIndexFault = ArrayIndexFaultRecord{};
    Put(&v, c.index, Num(9));
    EXPECT_EQ(ArrayIndexFault.flag, c.fault.flag);
    EXPECT_EQ(ArrayIndexFault.row, c.fault.row);
    EXPECT_EQ(ArrayIndexFault.column, c.fault.column);
    EXPECT_EQ(ArrayIndexFault.rowCount, c.fault.rowCount);
    // With a bad row there is no row to measure, so the length is -1; with a bad column it is the
    // real length, 3. Index -32005 splits into row -1, column -5 and so counts as a bad row.
    EXPECT_EQ(ArrayIndexFault.rowLength, c.fault.rowLength);
    EXPECT_EQ(v.arr->rowCount, 1);
    EXPECT_EQ(v.arr->rows[0].length, 3);
    EXPECT_EQ(ReadReal(&v, 0) + ReadReal(&v, 1) + ReadReal(&v, 2), 6);
    // A refused write access yields null, so callers must test the pointer before they use the
    // cell.
    EXPECT_EQ(Array_GetElementForWrite(&v, c.index), nullptr);

    // A string given to a refused write is not kept.
    RValue s = Str("dropped");
    Value_SetIndexed(&v, &s, c.index);
    EXPECT_EQ(s.str->m_refCount, 1);
    Value_Free(&s);
    Value_Free(&v);
  }
}

TEST_F(ValueTest, ArraySetElementOverwritesAndReleasesTheOldCell) {
  RValue v;
  MakeRow(&v, {0});
  RValue first = Str("first");
  RValue second = Str("second");
  // Index 4 grows the one-cell row to five cells, and the stored text gains the cell's reference.
  Array_SetElement(&v, &first, 4);
  EXPECT_EQ(first.str->m_refCount, 2);
  Array_SetElement(&v, &second, 4);
  // Overwriting a cell releases what it held; otherwise the first text would keep a count of 2 and
  // leak.
  EXPECT_EQ(first.str->m_refCount, 1);
  EXPECT_EQ(TextAt(&v, 4), "second");
  EXPECT_EQ(v.arr->rows[0].length, 5);
  Value_Free(&first);
  Value_Free(&second);
  Value_Free(&v);
}

// ---------------------------------------------------------------------------------------------
// Copy on write

TEST_F(ValueTest, CopyOnWriteDependsOnOwnershipAndCount) {
  enum Writer { kOwner, kOther };
  enum Path { kSetIndexed, kElementForWrite };
  // Whether a write copies depends on who writes and on the count. A write by the owner shows
  // through the other holder, a write by the other holder makes its own array first, and a sole
  // holder never copies, owner or not.
  struct Case {
    const char* name;
    Writer writer;
    bool releaseFirstHolderBefore;  // leaves the other value as the only, non-owning holder
    Path path;
    bool shared;  // whether the other value sees the write
  } const cases[] = {
      {"owner writes in place", kOwner, false, kSetIndexed, true},
      {"owner writes in place (cell)", kOwner, false, kElementForWrite, true},
      {"other copies first", kOther, false, kSetIndexed, false},
      {"other copies first (cell)", kOther, false, kElementForWrite, false},
      {"sole holder writes in place", kOther, true, kSetIndexed, true},
      {"sole holder writes in place (cell)", kOther, true, kElementForWrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue a;
    MakeRow(&a, {1});
    RValue b = Undef();
    Value_Copy(&b, &a);  // b := a; a stays the owner
    ValueArray* original = a.arr;
    ASSERT_EQ(original->owner, &a);
    ASSERT_EQ(original->refCount, 2);
    // Releasing the owner leaves b with one reference to an array without an owner.
    if (c.releaseFirstHolderBefore) Value_Free(&a);

    RValue* writer = c.writer == kOwner ? &a : &b;
    RValue* other = c.writer == kOwner ? &b : &a;
    if (c.path == kSetIndexed) {
      Put(writer, 0, Num(5));
    } else {
      Value_SetReal(Array_GetElementForWrite(writer, 0), 5);
    }
    EXPECT_EQ(ReadReal(writer, 0), 5);
    // The other value no longer has an array here, so the only thing to check is that the writer
    // kept the original.
    if (c.releaseFirstHolderBefore) {
      EXPECT_EQ(writer->arr, original);
    } else if (c.shared) {
      EXPECT_EQ(writer->arr, original);
      EXPECT_EQ(ReadReal(other, 0), 5);
      EXPECT_EQ(original->refCount, 2);
    } else {
      EXPECT_NE(writer->arr, original);
      // The duplicate belongs to the writer alone, and the original loses exactly the one
      // reference the writer had.
      EXPECT_EQ(writer->arr->owner, writer);
      EXPECT_EQ(writer->arr->refCount, 1);
      EXPECT_EQ(original->refCount, 1);
      EXPECT_EQ(ReadReal(other, 0), 1);
      // The first holder, now alone, changes only its own array.
      Put(other, 0, Num(8));
      EXPECT_EQ(ReadReal(other, 0), 8);
      EXPECT_EQ(ReadReal(writer, 0), 5);
    }
    Value_Free(&a);
    Value_Free(&b);
  }
}

TEST_F(ValueTest, DuplicateCopiesCellsAndOwnsNestedArrays) {
  RValue inner;
  MakeRow(&inner, {3});
  RValue text = Str("t");
  RValue a = Undef();
  Value_SetIndexed(&a, &text, 0);
  RValue* cell = Array_GetElementForWrite(&a, 1);
  cell->kind = VALUE_VEC3;  // a kind without a copied payload
  cell->v64 = 77;
  Value_SetIndexed(&a, &inner, ArrayIndex_Make(1, 0));
  // Leaves the cell in a as the only holder of the nested array, which makes the counts below easy
  // to follow.
  Value_Free(&inner);
  ValueArray* nested = a.arr->rows[1].cells[0].arr;
  nested->owner = nullptr;  // as after its owning cell was released once

  RValue b = Undef();
  Value_Copy(&b, &a);
  Put(&b, 2, Num(1));  // b is not the owner: copy on write
  ASSERT_NE(b.arr, a.arr);
  // The three holders are text itself, the cell in a and the duplicated cell in b.
  EXPECT_EQ(text.str->m_refCount, 3);
  // The duplicate goes one level deep: the nested array is shared between both cells and not
  // copied.
  EXPECT_EQ(nested->refCount, 2);
  // An array without an owner is taken over by the cell it is copied into.
  EXPECT_EQ(nested->owner, &b.arr->rows[1].cells[0]);
  EXPECT_EQ(b.arr->rows[0].cells[1].Kind(), VALUE_VEC3);
  // The kind is carried over but the payload 77 is not, so the new cell shows the zero it started
  // with.
  EXPECT_EQ(b.arr->rows[0].cells[1].v64, 0);
  // The write that grew b to three cells must not have changed the length of a's row.
  EXPECT_EQ(a.arr->rows[0].length, 2);
  Value_Free(&a);
  Value_Free(&b);
  EXPECT_EQ(text.str->m_refCount, 1);
  Value_Free(&text);
}

TEST_F(ValueTest, WholeValueAssignmentSharesTheArray) {
  RValue src;
  MakeRow(&src, {4, 5});
  // Cleared before each assignment so that the check can tell which value takes the ownership.
  src.arr->owner = nullptr;
  RValue dst = Str("replaced");
  RValue onArray;
  MakeRow(&onArray, {0});
  // Into a non-array: a plain copy.
  Value_SetIndexed(&dst, &src, kArrayIndexNone);
  EXPECT_EQ(dst.arr, src.arr);
  // The new holder takes the ownerless array, so a later write through src is the one that would
  // duplicate it.
  EXPECT_EQ(src.arr->owner, &dst);
  // Into an array: the source owns its ownerless array first.
  src.arr->owner = nullptr;
  Value_SetIndexed(&onArray, &src, kArrayIndexNone);
  EXPECT_EQ(onArray.arr, src.arr);
  EXPECT_EQ(src.arr->owner, &src);
  // src, dst and onArray each hold one reference; the array onArray had before is released.
  EXPECT_EQ(src.arr->refCount, 3);

  RValue got = Num(1);
  src.arr->owner = nullptr;
  EXPECT_TRUE(Value_GetIndexed(&got, &src, kArrayIndexNone));
  EXPECT_EQ(got.arr, src.arr);
  EXPECT_EQ(src.arr->owner, &src);
  EXPECT_EQ(src.arr->refCount, 4);
  // Each value drops only its own reference, so the order of the releases does not matter.
  for (RValue* v : {&src, &dst, &onArray, &got}) Value_Free(v);
}

// ---------------------------------------------------------------------------------------------
// Reads

TEST_F(ValueTest, GetIndexedReadsCellsAndRecordsOutOfRangeFaults) {
  RValue one;
  MakeRow(&one, {10, 20});
  RValue d = Num(-1);
  EXPECT_TRUE(Value_GetIndexed(&d, &one, 1));
  EXPECT_EQ(d.real, 20);

  struct Case {
    int32_t index;
    ArrayIndexFaultRecord fault;
  } const cases[] = {
      {ArrayIndex_Make(1, 0), {1, 1, 0, 1, -1}},
      {2, {1, 0, 2, 1, 2}},
      {-1, {1, 0, -1, 1, 2}},
      {-32000, {1, -1, 0, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ArrayIndexFault = ArrayIndexFaultRecord{};
    // Starting from a text shows that a failed read also releases the old content. The result is a
    // real 0 with the flags unchanged, not the old value.
    RValue out = Str("was text");
    out.flags = 6;
    EXPECT_FALSE(Value_GetIndexed(&out, &one, c.index));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.v64, 0);
    EXPECT_EQ(out.flags, 6u);
    EXPECT_EQ(ArrayIndexFault.flag, c.fault.flag);
    EXPECT_EQ(ArrayIndexFault.row, c.fault.row);
    EXPECT_EQ(ArrayIndexFault.column, c.fault.column);
    EXPECT_EQ(ArrayIndexFault.rowCount, c.fault.rowCount);
    // Row 1 does not exist, so its fault has length -1; column 2 lies just past a row of two
    // cells, so its fault has length 2.
    EXPECT_EQ(ArrayIndexFault.rowLength, c.fault.rowLength);
  }
  // An array value without a record reads as empty.
  RValue empty;
  empty.v64 = 0;
  empty.flags = 0;
  empty.kind = VALUE_ARRAY;
  EXPECT_FALSE(Value_GetIndexed(&d, &empty, 0));
  // No record counts as no rows, hence 0 rows and no length.
  EXPECT_EQ(ArrayIndexFault.rowCount, 0);
  EXPECT_EQ(ArrayIndexFault.rowLength, -1);
  EXPECT_EQ(Array_ElementPtr(&empty, 0), nullptr);

  // Reading a non-array value without an index copies it.
  RValue text = Str("plain");
  EXPECT_TRUE(Value_GetIndexed(&d, &text, kArrayIndexNone));
  EXPECT_EQ(d.str, text.str);
  EXPECT_EQ(text.str->m_refCount, 2);
  Value_Free(&d);
  Value_Free(&text);
  Value_Free(&one);
}

TEST_F(ValueTest, ElementPtrHasNoSideEffects) {
  RValue v;
  MakeRow(&v, {1});
  // An ownerless array shows whether a lookup quietly takes ownership, which would change who may
  // write in place.
  v.arr->owner = nullptr;
  EXPECT_NE(Array_ElementPtr(&v, 0), nullptr);
  EXPECT_EQ(Array_ElementPtr(&v, 1), nullptr);
  EXPECT_EQ(Array_ElementPtr(&v, 32000), nullptr);
  EXPECT_EQ(v.arr->owner, nullptr);
  RValue n = Num(3);
  EXPECT_EQ(Array_ElementPtr(&n, 0), nullptr);

  // The compiled code's read takes ownership of an ownerless array.
  EXPECT_EQ(Value_ArrayRead(&v, 0)->real, 1);
  EXPECT_EQ(v.arr->owner, &v);
  Value_Free(&v);
}

TEST_F(ValueTest, ReadErrorsReportTheirTexts) {
  // Needed so that a fatal error returns here instead of ending the test program.
  ReportErrorsAndReturn();
  RValue arr;
  MakeRow(&arr, {1, 2});
  RValue number = Num(1);
  RValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  RValue out = Undef();

  struct Case {
    const char* expected;
    void (*run)(RValue* arr, RValue* number, RValue* unset, RValue* out);
  } const cases[] = {
      {"trying to index variable that is not an array",
       [](RValue*, RValue* n, RValue*, RValue*) { Value_ArrayRead(n, 0); }},
      {"first index out of bounds request 3 maximum size is 1",
       [](RValue* a, RValue*, RValue*, RValue*) { Value_ArrayRead(a, ArrayIndex_Make(3, 0)); }},
      {"second index out of bounds request 0,5 maximum size is 2",
       [](RValue* a, RValue*, RValue*, RValue*) { Value_ArrayRead(a, 5); }},
      {"trying to index a variable which is not an array",
       [](RValue*, RValue* n, RValue*, RValue* o) { Value_GetIndexed(o, n, 1); }},
      {"ARRAY argument is unset",
       [](RValue*, RValue*, RValue* u, RValue*) { Array_ElementPtr(u, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    c.run(&arr, &number, &unset, &out);
    // Looks for the text as a part, since the full message may hold more around it. Taking the
    // error also clears abortFlag, without which the next case would stay silent.
    EXPECT_NE(TakeLastError().find(c.expected), std::string::npos);
  }
  // Past the error the non-array read still copied the value.
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 1);
  Value_Free(&arr);
}

TEST_F(ValueTest, CapturedReadErrorsHandOutAFreshZeroCell) {
  CaptureErrors();
  RValue arr;
  MakeRow(&arr, {1, 2});
  RValue number = Num(7);
  // A missing row, a column past the end, a negative column in row 0 and a negative row.
  const int32_t indexes[] = {ArrayIndex_Make(4, 0), 9, -1, -32000};
  for (int32_t index : indexes) {
    SCOPED_TRACE(index);
    // Reset for each index, or the first error would satisfy the check for the later ones.
    g_ErrorState.pendingError = 0;
    RValue* cell = Value_ArrayRead(&arr, index);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(g_ErrorState.pendingError, 1);
    EXPECT_EQ(cell->Kind(), VALUE_REAL);
    EXPECT_EQ(cell->real, 0);
    cell->real = 99;  // a caller that writes into it must not affect the next fault
  }
  RValue* cell = Value_ArrayRead(&number, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Kind(), VALUE_REAL);
  EXPECT_EQ(cell->real, 0);
  // The cell is not the number itself, so writing through it cannot change the value that was
  // wrongly indexed.
  EXPECT_EQ(number.real, 7);
  // Reads past the end must not grow the array, unlike writes.
  EXPECT_EQ(arr.arr->rows[0].length, 2);
  Value_Free(&arr);
}

// ---------------------------------------------------------------------------------------------
// Values assigned from something they own

TEST_F(ValueTest, ValueTakesACellOfItsOwnArray) {
  // x = x[0] where x holds the only reference.
  RValue x = Undef();
  RValue text = Str("kept");
  Value_SetIndexed(&x, &text, 0);
  Value_Free(&text);
  ASSERT_EQ(x.arr->refCount, 1);
  // Replacing x releases its array, which frees the cell being read. The cell's value has to be
  // secured before that release.
  EXPECT_TRUE(Value_GetIndexed(&x, &x, 0));
  ASSERT_EQ(x.Kind(), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&x), "kept");
  // The freed array's cell gave its reference back, so only x holds the text.
  EXPECT_EQ(x.str->m_refCount, 1);
  Value_Free(&x);

  // The same with a nested array: x ends up owning the inner array alone.
  RValue outer = Undef();
  RValue inner;
  MakeRow(&inner, {1, 2});
  Value_SetIndexed(&outer, &inner, 0);
  Value_Free(&inner);
  EXPECT_TRUE(Value_GetIndexed(&outer, &outer, 0));
  ASSERT_EQ(outer.Kind(), VALUE_ARRAY);
  EXPECT_EQ(outer.arr->refCount, 1);
  // The owner must be the value that now holds the array, and not the cell that went away with the
  // outer one.
  EXPECT_EQ(outer.arr->owner, &outer);
  EXPECT_EQ(ReadReal(&outer, 1), 2);
  Value_Free(&outer);

  // x = x as a whole value.
  RValue self;
  MakeRow(&self, {6});
  EXPECT_TRUE(Value_GetIndexed(&self, &self, kArrayIndexNone));
  // A self-assignment that counted a reference without releasing one would leave 2 here; one that
  // released first would free the array.
  EXPECT_EQ(self.arr->refCount, 1);
  EXPECT_EQ(self.arr->owner, &self);
  Value_SetIndexed(&self, &self, kArrayIndexNone);
  EXPECT_EQ(self.arr->refCount, 1);
  EXPECT_EQ(ReadReal(&self, 0), 6);
  Value_Free(&self);
}

TEST_F(ValueTest, CellAssignedFromACellOfTheSameArray) {
  struct Case {
    const char* name;
    int32_t target;
    bool lowLevel;  // Array_SetElement instead of Value_SetIndexed
  } const cases[] = {
      {"a[0] = a[0]", 0, false},
      {"a[0] = a[0] (set element)", 0, true},
      {"a[9] = a[0], the row grows", 9, false},
      {"a[9] = a[0], the row grows (set element)", 9, true},
      {"a[3][0] = a[0], new rows", ArrayIndex_Make(3, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue a = Undef();
    RValue text = Str("cell text");
    Value_SetIndexed(&a, &text, 0);
    Value_Free(&text);  // the cell holds the only reference
    // This pointer leads into the array's own storage. Growing the row for a[9] may move the
    // cells, so the write must not read from it after growing.
    RValue* source = Array_ElementPtr(&a, 0);
    if (c.lowLevel) {
      Array_SetElement(&a, source, c.target);
    } else {
      Value_SetIndexed(&a, source, c.target);
    }
    EXPECT_EQ(TextAt(&a, 0), "cell text");
    EXPECT_EQ(TextAt(&a, c.target), "cell text");
    // Writing a cell onto itself keeps one reference; any other target adds a second for its own
    // cell.
    EXPECT_EQ(Array_ElementPtr(&a, c.target)->str->m_refCount, c.target == 0 ? 1 : 2);
    Value_Free(&a);
  }
}

TEST_F(ValueTest, NonArrayIndexedWithItself) {
  // s[2] = s for a string s: the string becomes a cell of the new array.
  RValue s = Str("only");
  // The value changes from string to array while it is also the source, so its text must be held
  // before the old content is released.
  Value_SetIndexed(&s, &s, 2);
  ASSERT_EQ(s.Kind(), VALUE_ARRAY);
  EXPECT_EQ(TextAt(&s, 2), "only");
  // The reference s had is gone, and only the new cell holds the text; a count of 2 would be a
  // leak.
  EXPECT_EQ(Array_ElementPtr(&s, 2)->str->m_refCount, 1);
  Value_Free(&s);

  RValue t = Str("whole");
  Value_SetIndexed(&t, &t, kArrayIndexNone);
  EXPECT_STREQ(Value_GetText(&t), "whole");
  EXPECT_EQ(t.str->m_refCount, 1);
  Value_Free(&t);
}

}  // namespace
