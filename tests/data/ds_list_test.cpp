/*
 * Pins down what the script-facing ds_list functions do: growth, indexing, sorting, shuffling, and
 * the release and copying of nested structures. Tests create lists with NewList, act on them by
 * name through Call, and fetch the object with List where the stored form matters, such as
 * capacity or mark bits. Sort and shuffle run against plain models written out here, so the exact
 * order of equal values counts too. A nested structure is held as a real with its id, and the mark
 * in that entry's kind makes the list its owner. TakeError and TookBadId tell calls that are
 * silently ignored from calls that report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/ds_list.h"
#include "data/ds_test_support.h"
#include "runtime/random.h"

using namespace dst;

namespace {

// Shared helpers for the list tests. They go through the same named functions a script would call,
// except List, which reaches behind the id.
class DsListTest : public DsTest {
 protected:
  int32_t NewList() { return Call("ds_list_create").Id(); }
  // Gives the object itself for checks the script functions can't make. The id must belong to a
  // live list, since the result is used without a null check.
  CDS_List* List(int32_t id) { return static_cast<CDS_List*>(DsListTable.Get(id)); }
  // Lists and maps are kept in separate tables, so one number can name a list and a map at once;
  // the kind says which is meant.
  bool Exists(int32_t id, int32_t kind) { return Call("ds_exists", {N(id), N(kind)}).Real() == 1; }
  // A list that owns a map holding "tag" -> tag.
  int32_t ListOwningMap(double tag, int32_t* map) {
    const int32_t list = NewList();
    *map = Call("ds_map_create").Id();
    Call("ds_map_add", {N(*map), S("tag"), N(tag)});
    Call("ds_list_add", {N(list), N(*map)});
    // The mark goes on an entry that already exists, so the add has to come first. From here on,
    // clearing or destroying the list also destroys the map.
    Call("ds_list_mark_as_map", {N(list), N(0)});
    return list;
  }
};

// The expected capacities fit growth by an eighth once lists are large: 128 + 16 = 144, then 144 +
// 18 = 162, then 162 + 20 = 182 with the fraction dropped. The last loop checks that values
// survive the moves.
TEST_F(DsListTest, GrowthFollowsTheStepRule) {
  const int32_t a = NewList();
  for (int i = 0; i < 17; ++i) Call("ds_list_add", {N(a), N(i)});
  EXPECT_EQ(List(a)->GetCapacity(), 32);
  const int32_t b = NewList();
  for (int i = 0; i < 129; ++i) Call("ds_list_add", {N(b), N(i)});
  EXPECT_EQ(List(b)->GetCapacity(), 144);
  for (int i = 129; i < 163; ++i) Call("ds_list_add", {N(b), N(i)});
  EXPECT_EQ(List(b)->GetCapacity(), 182);
  for (int i = 0; i < 163; ++i) ASSERT_EQ(Call("ds_list_find_value", {N(b), N(i)}).Real(), i);
}

TEST_F(DsListTest, IndexesOutOfRangeAreIgnored) {
  const int32_t l = NewList();
  // Traced through the calls below: 10, 20 becomes 10, 20, 30, then "first", 10, 20, 30, which
  // gives size 4. Deleting index 1 then removes 10 and moves 20 into its place.
  Call("ds_list_add", {N(l), N(10), N(20)});
  Call("ds_list_insert", {N(l), N(2), N(30)});   // at count: appends
  Call("ds_list_insert", {N(l), N(4), N(99)});   // count + 1: nothing
  Call("ds_list_insert", {N(l), N(-1), N(99)});  // nothing
  Call("ds_list_insert", {N(l), N(0), S("first")});
  Call("ds_list_replace", {N(l), N(4), N(99)});  // nothing
  Call("ds_list_delete", {N(l), N(7)});          // nothing
  ASSERT_EQ(Call("ds_list_size", {N(l)}).Real(), 4);
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(0)}).Text(), "first");
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(3)}).Real(), 30);
  EXPECT_TRUE(Call("ds_list_find_value", {N(l), N(4)}).IsUndefined());
  Call("ds_list_delete", {N(l), N(1)});
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(1)}).Real(), 20);
  EXPECT_EQ(TakeError(), "");

  const int32_t s = NewList();
  // Unlike insert, set may write past the end: index 5 of an empty list makes the size 6, and the
  // five skipped slots read as real 0. A negative index is still ignored.
  Call("ds_list_set", {N(s), N(5), S("five")});
  Call("ds_list_set", {N(s), N(-1), S("never")});
  ASSERT_EQ(Call("ds_list_size", {N(s)}).Real(), 6);
  for (int i = 0; i < 5; ++i) {
    Result v = Call("ds_list_find_value", {N(s), N(i)});
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.Real(), 0);
  }
  const int32_t c = NewList();
  Call("ds_list_add", {N(c), N(1), N(2), N(3)});
  Call("ds_list_clear", {N(c)});
  // Here the skipped slots 0 and 1 were used before the clear, and they read as undefined rather
  // than 0. What a gap holds therefore depends on the list's past.
  Call("ds_list_set", {N(c), N(2), N(7)});
  EXPECT_TRUE(Call("ds_list_find_value", {N(c), N(0)}).IsUndefined());
  EXPECT_TRUE(Call("ds_list_find_value", {N(c), N(1)}).IsUndefined());
  EXPECT_EQ(Call("ds_list_find_value", {N(c), N(2)}).Real(), 7);

  // A call with a list id but no values to add reports the same error as a bad id.
  Call("ds_list_add", {N(c)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsListTest, SetPrePostAndMarksInResults) {
  const int32_t l = NewList();
  Call("ds_list_add", {N(l), N(4)});
  Call("ds_list_mark_as_list", {N(l), N(0)});
  // set_post hands back the value that was there before the write, while set_pre below hands back
  // the value just written.
  Result old = Call("ds_list_set_post", {N(l), N(0), S("new")});
  EXPECT_EQ(old.v.kind, VALUE_REAL | kDsListMark);  // as stored
  EXPECT_EQ(old.Real(), 4);
  EXPECT_EQ(Call("ds_list_set_pre", {N(l), N(0), S("newer")}).Text(), "newer");
  Call("ds_list_add", {N(l), N(8)});
  Result marked = Call("ds_list_mark_as_map", {N(l), N(1)});
  EXPECT_EQ(marked.v.kind, VALUE_REAL);  // the copy loses the mark
  EXPECT_EQ(List(l)->GetItem(1)->kind, VALUE_REAL | kDsMapMark);
  EXPECT_TRUE(Call("ds_list_mark_as_map", {N(l), N(5)}).IsUndefined());
}

TEST_F(DsListTest, FindIndexUsesThePrecision) {
  const int32_t l = NewList();
  // The string "1" does not equal the real 1, so the search for 1 passes index 0 and stops at
  // index 1, which is off by only 1e-9. A search that finds nothing gives -1.
  Call("ds_list_add", {N(l), S("1"), N(1.000000001)});
  EXPECT_EQ(Call("ds_list_find_index", {N(l), N(1)}).Real(), 1);
  EXPECT_EQ(Call("ds_list_find_index", {N(l), S("1")}).Real(), 0);
  EXPECT_EQ(Call("ds_list_find_index", {N(l), N(2)}).Real(), -1);
}

// The order an element-by-element insertion sort leaves, the definition of the list sort.
std::vector<RValue> InsertionSorted(std::vector<RValue> v, bool ascending) {
  // Equality within the precision is not transitive: a may equal b and b equal c while a and c
  // differ. The result then depends on which neighbours are compared, so a standard sort could not
  // serve as the model.
  for (size_t i = 1; i < v.size(); ++i) {
    for (size_t j = i; j >= 1; --j) {
      const int32_t r = Value_Compare(&v[j - 1], &v[j], DsPrecision);
      // Ascending, a tie stops the move and equal values keep their order. Descending, a tie still
      // swaps, so equal values end up reversed.
      const bool swap = ascending ? r > 0 : r <= 0;
      if (!swap) break;
      std::swap(v[j - 1], v[j]);
    }
  }
  return v;
}

bool SameValue(const RValue& a, const RValue& b) {
  // Compares the whole kind, marks included, so a mark that stayed behind or moved to another
  // value shows up as a difference.
  if (a.kind != b.kind) return false;
  if (a.Kind() == VALUE_STRING) return std::strcmp(a.str->m_text, b.str->m_text) == 0;
  // Compares bits rather than numbers, because 0.0 and -0.0 tie in the sort and only their bits
  // show which one came first.
  return a.v64 == b.v64;
}

TEST_F(DsListTest, SortMatchesTheInsertionOrder) {
  // The fixed seed makes each run build the same lists, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Mix {
    const char* what;
    int reals;     // percent of reals, the rest strings
    int distinct;  // values drawn from this many
  };
  const Mix mixes[] = {{"reals", 100, 1000}, {"reals with ties", 100, 5},   {"strings", 0, 50},
                       {"strings with ties", 0, 3}, {"reals and strings", 50, 6}, {"negative zero", 100, 2}};
  for (const Mix& m : mixes) {
    for (const bool ascending : {true, false}) {
      const int32_t l = NewList();
      std::vector<RValue> reference;
      for (int i = 0; i < 300; ++i) {
        const int pick = static_cast<int>(rng() % static_cast<uint32_t>(m.distinct));
        RValue v;
        if (static_cast<int>(rng() % 100) < m.reals) {
          // For "negative zero" the two picks give 0.0 and -0.0, so all 300 values tie. Otherwise
          // picks are half steps from -3: five distinct values give -3 to -1.
          v = N(std::string(m.what) == "negative zero" ? (pick == 0 ? 0.0 : -0.0) : pick * 0.5 - 3);
        } else {
          v = S(("s" + std::to_string(pick)).c_str());
        }
        // Marks travel with their values; only the real's own bits decide the order.
        if (i % 7 == 0 && v.Kind() == VALUE_REAL) v.kind |= kDsListMark;
        // Added through the object rather than Call, because Call releases its arguments and v is
        // still needed in reference.
        List(l)->Add(&v);
        reference.push_back(v);
      }
      List(l)->Sort(ascending);
      const std::vector<RValue> expected = InsertionSorted(reference, ascending);
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(SameValue(*List(l)->GetItem(static_cast<int32_t>(i)), expected[i]))
            << m.what << (ascending ? " ascending" : " descending") << " at " << i;
      }
      // Freed only after the comparison, since expected was built from these entries and is read
      // until then. expected gets no release of its own.
      for (RValue& v : reference) Value_Free(&v);
      // The list's copies must not be released as owners of anything.
      for (int32_t i = 0; i < List(l)->GetCount(); ++i) List(l)->GetItem(i)->kind &= ~kDsListMark;
    }
  }
}

TEST_F(DsListTest, SortExamples) {
  const int32_t l = NewList();
  // Mixed kinds sort with reals before strings: 3, "a", 1, 2 becomes 1, 2, 3, "a".
  Call("ds_list_add", {N(l), N(3), S("a"), N(1), N(2)});
  Call("ds_list_sort", {N(l), N(1)});
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(0)}).Real(), 1);
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(2)}).Real(), 3);
  EXPECT_EQ(Call("ds_list_find_value", {N(l), N(3)}).Text(), "a");
  // Descending: of two equal values the later comes first.
  const int32_t d = NewList();
  Call("ds_list_add", {N(d), N(1), N(1.000000001), N(0)});
  Call("ds_list_sort", {N(d), N(0)});
  EXPECT_EQ(Call("ds_list_find_value", {N(d), N(0)}).Real(), 1.000000001);
  EXPECT_EQ(Call("ds_list_find_value", {N(d), N(1)}).Real(), 1);
  EXPECT_EQ(Call("ds_list_find_value", {N(d), N(2)}).Real(), 0);
}

// The shuffle takes 16 draws per value from the script generator, so it follows the seed.
TEST_F(DsListTest, ShuffleFollowsTheSeed) {
  // The model repeats the swaps from the same seed. With 50 values it makes 8 * 50 = 400 swaps of
  // two draws each, which is the 800 draws of 16 per value.
  const int32_t l = NewList();
  std::vector<double> expected;
  for (int i = 0; i < 50; ++i) {
    Call("ds_list_add", {N(l), N(i)});
    expected.push_back(i);
  }
  Random_Seed(99);
  Call("ds_list_shuffle", {N(l)});
  // One more draw records where the shuffle left the generator. The model must reach the same
  // number, so a shuffle with a different count of draws fails even if the order happened to
  // match.
  const uint32_t after = Random_Next();
  Random_Seed(99);
  for (int r = 0; r < 8 * 50; ++r) {
    const uint32_t a = Random_Mod(50);
    const uint32_t b = Random_Mod(50);
    std::swap(expected[a], expected[b]);
  }
  EXPECT_EQ(Random_Next(), after);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Call("ds_list_find_value", {N(l), N(i)}).Real(), expected[i]) << i;
  // An empty list draws nothing.
  Random_Seed(5);
  Call("ds_list_shuffle", {N(NewList())});
  const uint32_t first = Random_Next();
  Random_Seed(5);
  EXPECT_EQ(Random_Next(), first);
}

TEST_F(DsListTest, MarkedStructuresAreOwned) {
  int32_t map = -1;
  const int32_t l = ListOwningMap(1, &map);
  Call("ds_list_delete", {N(l), N(0)});
  EXPECT_TRUE(Exists(map, kDsKindMap));  // deleting the value leaves the map alive
  // The map can be used again because the delete above left it alive. Clear, unlike delete,
  // destroys what the marked entries name.
  Call("ds_list_add", {N(l), N(map)});
  Call("ds_list_mark_as_map", {N(l), N(0)});
  Call("ds_list_clear", {N(l)});
  EXPECT_FALSE(Exists(map, kDsKindMap));
  // A nested list goes with its owner, and what it owns with it.
  int32_t inner = -1;
  const int32_t middle = ListOwningMap(2, &inner);
  const int32_t outer = NewList();
  Call("ds_list_add", {N(outer), N(middle)});
  Call("ds_list_mark_as_list", {N(outer), N(0)});
  Call("ds_list_destroy", {N(outer)});
  EXPECT_FALSE(Exists(middle, kDsKindList));
  EXPECT_FALSE(Exists(inner, kDsKindMap));
  Call("ds_list_destroy", {N(outer)});  // already destroyed: ignored
  EXPECT_EQ(TakeError(), "");
  // An id that was in use and is now destroyed passes silently, as above, but one that names no
  // list, past or present, is an error.
  Call("ds_list_destroy", {N(500)});
  EXPECT_TRUE(TookBadId());
}

// A copy owns copies of the nested structures, so destroying either list leaves the other whole.
TEST_F(DsListTest, CopyOwnsItsOwnNestedStructures) {
  for (const bool destroySourceFirst : {true, false}) {
    int32_t map = -1;
    const int32_t source = ListOwningMap(7, &map);
    const int32_t copy = NewList();
    // The old entry must be gone after the copy, which is why the copied map is found at index 0.
    Call("ds_list_add", {N(copy), S("old")});
    Call("ds_list_copy", {N(copy), N(source)});
    const int32_t copiedMap = Call("ds_list_find_value", {N(copy), N(0)}).Id();
    EXPECT_NE(copiedMap, map);
    EXPECT_EQ(Call("ds_map_find_value", {N(copiedMap), S("tag")}).Real(), 7);
    EXPECT_EQ(List(copy)->GetItem(0)->kind, VALUE_REAL | kDsMapMark);
    // Both orders are run because shared ownership might show only when one particular side goes
    // first.
    const int32_t gone = destroySourceFirst ? source : copy;
    const int32_t kept = destroySourceFirst ? copy : source;
    const int32_t keptMap = destroySourceFirst ? copiedMap : map;
    const int32_t goneMap = destroySourceFirst ? map : copiedMap;
    Call("ds_list_destroy", {N(gone)});
    EXPECT_FALSE(Exists(goneMap, kDsKindMap));
    ASSERT_TRUE(Exists(keptMap, kDsKindMap));
    EXPECT_EQ(Call("ds_map_find_value", {N(Call("ds_list_find_value", {N(kept), N(0)}).Id()), S("tag")}).Real(), 7);
    Call("ds_list_destroy", {N(kept)});
    EXPECT_FALSE(Exists(keptMap, kDsKindMap));
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsListTest, SelfContainingListsEnd) {
  // Directly.
  const int32_t self = NewList();
  Call("ds_list_add", {N(self), N(self), S("x")});
  Call("ds_list_mark_as_list", {N(self), N(0)});
  // The list owns itself at this point. Clear empties it but must not destroy the very list it is
  // working on; destroy, below, must remove it once and finish.
  Call("ds_list_clear", {N(self)});
  EXPECT_TRUE(Exists(self, kDsKindList));
  EXPECT_EQ(Call("ds_list_size", {N(self)}).Real(), 0);
  Call("ds_list_add", {N(self), N(self)});
  Call("ds_list_mark_as_list", {N(self), N(0)});
  Call("ds_list_destroy", {N(self)});
  EXPECT_FALSE(Exists(self, kDsKindList));

  // Through a map, and copied: the copy's cycle runs through copies only.
  const int32_t list = NewList();
  const int32_t map = Call("ds_map_create").Id();
  Call("ds_list_add", {N(list), N(map)});
  Call("ds_list_mark_as_map", {N(list), N(0)});
  // Closes a cycle in which the list owns the map and the map owns the list. The copy has to point
  // back to itself, or destroying it would take the original list along.
  Call("ds_map_add_list", {N(map), S("back"), N(list)});
  const int32_t copy = NewList();
  Call("ds_list_copy", {N(copy), N(list)});
  const int32_t copiedMap = Call("ds_list_find_value", {N(copy), N(0)}).Id();
  EXPECT_NE(copiedMap, map);
  EXPECT_EQ(Call("ds_map_find_value", {N(copiedMap), S("back")}).Id(), copy);
  Call("ds_list_destroy", {N(copy)});
  EXPECT_FALSE(Exists(copiedMap, kDsKindMap));
  EXPECT_TRUE(Exists(list, kDsKindList));
  EXPECT_TRUE(Exists(map, kDsKindMap));
  Call("ds_list_clear", {N(list)});
  EXPECT_FALSE(Exists(map, kDsKindMap));
  EXPECT_TRUE(Exists(list, kDsKindList));

  // A long chain is released without deep recursion.
  const int32_t head = NewList();
  int32_t last = head;
  for (int i = 0; i < 20000; ++i) {
    const int32_t next = NewList();
    Call("ds_list_add", {N(last), N(next)});
    Call("ds_list_mark_as_list", {N(last), N(0)});
    last = next;
  }
  Call("ds_list_destroy", {N(head)});
  // Each list owns the next, so the last one being gone shows that the release ran through all
  // 20001 lists.
  EXPECT_FALSE(Exists(last, kDsKindList));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsListTest, RunnerHelpers) {
  const int32_t l = DsListCreate();
  // A value of 2 to the power 40 stays an int64 entry and is not turned into a real.
  DsListAddInt64(l, int64_t{1} << 40);
  const int32_t map = Call("ds_map_create").Id();
  // This helper sets the map mark itself, so no separate mark call is needed before the clear
  // below destroys the map.
  DsListAddMap(l, map);
  EXPECT_EQ(List(l)->GetItem(0)->kind, VALUE_INT64);
  EXPECT_EQ(List(l)->GetItem(1)->kind, VALUE_REAL | kDsMapMark);
  DsListClear(l);
  EXPECT_FALSE(Exists(map, kDsKindMap));
  DsListClear(99);
  EXPECT_TRUE(TookBadId());
}

}  // namespace
