/*
 * Checks priority queues through the script-facing ds_priority functions, covering ordering, ties,
 * missing values, deletion, storage growth and copying. Tests create a queue, pass its id as the
 * first argument of each later call, and compare the returned results. Only the capacity checks
 * reach past the calls to the queue object itself. Because deletion moves the last entry into the
 * freed slot, several expectations depend on the order of earlier calls.
 */
#include <gtest/gtest.h>

#include "data/ds_priority.h"
#include "data/ds_test_support.h"

using namespace dst;

namespace {

class DsPriorityTest : public DsTest {
 protected:
  int32_t NewQueue() { return Call("ds_priority_create").Id(); }
  // The cast is unchecked, so the id must belong to a live priority queue.
  CDS_Priority* Queue(int32_t id) { return static_cast<CDS_Priority*>(DsPriorityTable.Get(id)); }
};

TEST_F(DsPriorityTest, TiesGoToTheEarliestEntry) {
  const int32_t q = NewQueue();
  Call("ds_priority_add", {N(q), S("a"), N(5)});
  Call("ds_priority_add", {N(q), S("b"), N(1)});
  Call("ds_priority_add", {N(q), S("c"), N(1)});
  EXPECT_EQ(Call("ds_priority_find_min", {N(q)}).Text(), "b");
  EXPECT_EQ(Call("ds_priority_delete_min", {N(q)}).Text(), "b");
  // The last entry (c) filled b's place.
  EXPECT_EQ(Call("ds_priority_find_min", {N(q)}).Text(), "c");
  // Three were added and one deleted; the finds remove nothing.
  EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), 2);

  const int32_t t = NewQueue();
  Call("ds_priority_add", {N(t), S("a"), N(1)});
  // The priorities differ by only 1e-9 and count as a tie, so the earlier a is both minimum and
  // maximum. An exact comparison would make b the maximum.
  Call("ds_priority_add", {N(t), S("b"), N(1.000000001)});
  EXPECT_EQ(Call("ds_priority_find_max", {N(t)}).Text(), "a");
  EXPECT_EQ(Call("ds_priority_find_min", {N(t)}).Text(), "a");
  // A real priority ranks below a string one.
  const int32_t m = NewQueue();
  Call("ds_priority_add", {N(m), S("text"), S("x")});
  Call("ds_priority_add", {N(m), S("number"), N(100)});
  EXPECT_EQ(Call("ds_priority_find_min", {N(m)}).Text(), "number");
  EXPECT_EQ(Call("ds_priority_delete_max", {N(m)}).Text(), "text");
}

TEST_F(DsPriorityTest, EmptyQueuesAndMissingValues) {
  const int32_t q = NewQueue();
  // On an empty queue a delete yields real 0, while a find yields undefined.
  Result deleted = Call("ds_priority_delete_min", {N(q)});
  EXPECT_EQ(deleted.Kind(), VALUE_REAL);
  EXPECT_EQ(deleted.Real(), 0);
  EXPECT_EQ(Call("ds_priority_delete_max", {N(q)}).Real(), 0);
  EXPECT_TRUE(Call("ds_priority_find_min", {N(q)}).IsUndefined());
  EXPECT_TRUE(Call("ds_priority_find_max", {N(q)}).IsUndefined());
  EXPECT_TRUE(Call("ds_priority_find_priority", {N(q), S("none")}).IsUndefined());
  // Changing the priority of an absent value neither adds it nor raises an error.
  Call("ds_priority_change_priority", {N(q), S("none"), N(1)});
  Call("ds_priority_delete_value", {N(q), S("none")});
  EXPECT_EQ(Call("ds_priority_empty", {N(q)}).Real(), 1);
  EXPECT_EQ(TakeError(), "");
  Call("ds_priority_destroy", {N(q)});
  Call("ds_priority_destroy", {N(q)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsPriorityTest, ChangeAndDeleteTouchTheFirstMatch) {
  const int32_t q = NewQueue();
  Call("ds_priority_add", {N(q), S("v"), N(1)});
  Call("ds_priority_add", {N(q), S("v"), N(2)});
  Call("ds_priority_add", {N(q), S("w"), N(3)});
  // Only the first v changes, leaving v/10, v/2, w/3.
  Call("ds_priority_change_priority", {N(q), S("v"), N(10)});
  EXPECT_EQ(Call("ds_priority_find_priority", {N(q), S("v")}).Real(), 10);
  EXPECT_EQ(Call("ds_priority_find_min", {N(q)}).Text(), "v");  // the second v, priority 2
  // Removes v/10 and moves w into its slot, giving w/3, v/2. The surviving v therefore reports 2.
  Call("ds_priority_delete_value", {N(q), S("v")});
  EXPECT_EQ(Call("ds_priority_find_priority", {N(q), S("w")}).Real(), 3);
  EXPECT_EQ(Call("ds_priority_find_priority", {N(q), S("v")}).Real(), 2);
  EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), 2);
}

// Removing the last entry, alone or after others, must not copy a released slot onto itself.
TEST_F(DsPriorityTest, DeletingTheLastEntry) {
  const int32_t q = NewQueue();
  Call("ds_priority_add", {N(q), S("first"), N(1)});
  // The string priority outranks the real 1, so this entry is the maximum until it is deleted.
  Call("ds_priority_add", {N(q), S("last"), S("z")});
  Call("ds_priority_delete_value", {N(q), S("last")});
  EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), 1);
  EXPECT_EQ(Call("ds_priority_find_max", {N(q)}).Text(), "first");
  Call("ds_priority_add", {N(q), S("again"), N(0)});
  EXPECT_EQ(Call("ds_priority_delete_min", {N(q)}).Text(), "again");  // the last entry is the best
  EXPECT_EQ(Call("ds_priority_delete_max", {N(q)}).Text(), "first");  // the only entry
  EXPECT_EQ(Call("ds_priority_size", {N(q)}).Real(), 0);
  Call("ds_priority_add", {N(q), S("reused"), N(4)});
  EXPECT_EQ(Call("ds_priority_find_min", {N(q)}).Text(), "reused");
  // Comparing the whole text would expose a wrong count or remains of the removed entries.
  EXPECT_EQ(Call("ds_priority_write", {N(q)}).Text(),
            "F601000001000000" "00000000" "0000000000001040" "01000000" "06000000" "726575736564");
}

TEST_F(DsPriorityTest, CapacitiesAndCopies) {
  const int32_t q = NewQueue();
  for (int i = 0; i < 16; ++i) Call("ds_priority_add", {N(q), S("v"), N(i)});
  EXPECT_EQ(Queue(q)->GetValueCapacity(), 16);
  EXPECT_EQ(Queue(q)->GetPriorityCapacity(), 16);
  // The seventeenth entry doubles both arrays together, from 16 to 32.
  Call("ds_priority_add", {N(q), S("v"), N(16)});
  EXPECT_EQ(Queue(q)->GetValueCapacity(), 32);
  EXPECT_EQ(Queue(q)->GetPriorityCapacity(), 32);
  const int32_t c = NewQueue();
  // The target starts larger than the source, so the copy has to replace 40 entries with 17.
  for (int i = 0; i < 40; ++i) Call("ds_priority_add", {N(c), S("old"), N(i)});
  Call("ds_priority_copy", {N(c), N(q)});
  // Copying a queue onto itself must keep its contents.
  Call("ds_priority_copy", {N(c), N(c)});
  EXPECT_EQ(Call("ds_priority_size", {N(c)}).Real(), 17);
  // A surviving old entry with priority 39 would beat v's highest, 16.
  EXPECT_EQ(Call("ds_priority_find_max", {N(c)}).Text(), "v");
  EXPECT_EQ(Call("ds_priority_find_priority", {N(c), S("v")}).Real(), 0);
  // Clearing the source drops its storage, yet the copy keeps its 17 entries, so the two share no
  // arrays.
  Call("ds_priority_clear", {N(q)});
  EXPECT_EQ(Queue(q)->GetValueCapacity(), 0);
  EXPECT_EQ(Call("ds_priority_size", {N(c)}).Real(), 17);
}

}  // namespace
