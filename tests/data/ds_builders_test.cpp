/*
 * Covers the direct C++ calls that build, fill, look up and free data structures, and checks their
 * effects mostly through the script builtins. A map's id is its slot index in its table, so a map
 * made by a direct call can be read back with Call. Reported errors are kept until TakeError
 * fetches them, so an empty text shows that nothing since the last fetch complained. The last
 * tests cover slot allocation from several threads and the order in which stored values are
 * visited for marking.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "data/ds_test_support.h"

using namespace dst;

namespace {

class DsBuildersTest : public DsTest {
 protected:
  // Asking about a destroyed id reports no error, so this can be used ahead of a check that
  // TakeError is empty.
  bool Exists(int32_t id, int32_t kind) { return Call("ds_exists", {N(id), N(kind)}).Real() == 1; }
};

TEST_F(DsBuildersTest, CreateDsMapKeepsTheFirstValue) {
  // The first argument counts the entries, and each entry is a key, a number and a text. A null
  // text selects the number; a non-null text wins even when it is empty. Four entries with
  // "status" given twice leave three keys, and "status" stays 200.
  const int32_t m = CreateDsMap(4, "status", 200.0, static_cast<const char*>(nullptr), "url", 0.0, "http://x",
                                "status", 404.0, static_cast<const char*>(nullptr), "empty", 1.0, "");
  EXPECT_EQ(Call("ds_map_size", {N(m)}).Real(), 3);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("status")}).Real(), 200);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("url")}).Text(), "http://x");
  Result empty = Call("ds_map_find_value", {N(m), S("empty")});
  EXPECT_EQ(empty.Kind(), VALUE_STRING);
  EXPECT_EQ(empty.Text(), "");
  EXPECT_EQ(Call("ds_map_size", {N(CreateDsMap(0))}).Real(), 0);
}

TEST_F(DsBuildersTest, AddersAndLookups) {
  const int32_t m = DsMapCreate();
  EXPECT_TRUE(DsMapAddRealV(m, "a", 1));
  EXPECT_TRUE(DsMapAddRealV(m, "a", 2));  // true, and the value stays
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("a")}).Real(), 1);
  // A null key, a negative id and an id equal to the capacity, one past the last slot, are all
  // refused with false.
  EXPECT_FALSE(DsMapAddRealV(m, nullptr, 1));
  EXPECT_FALSE(DsMapAddRealV(-1, "a", 1));
  EXPECT_FALSE(DsMapAddRealV(DsMapTable.capacity, "a", 1));
  EXPECT_EQ(DsMap_GetByIndex(m), DsMapTable.slots[m]);
  EXPECT_EQ(DsMap_GetByIndex(DsMapTable.count), nullptr);  // between count and capacity
  EXPECT_EQ(DsMap_GetByIndex(-4), nullptr);

  DsMapAddInt(m, "int", 3);
  DsMapAddReal(m, "real", 2.5);
  DsMapAddInt64(m, "big", int64_t{1} << 50);
  DsMapAddString(m, "text", "t");
  EXPECT_TRUE(DsMapAddRealByIndex(m, "byIndex", 8));
  // Unlike DsMapAddRealV, the ByIndex form answers false when the key is already present.
  EXPECT_FALSE(DsMapAddRealByIndex(m, "byIndex", 9));
  EXPECT_TRUE(DsMapAddStringByIndex(m, "s", "v"));
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("int")}).Real(), 3);
  Result big = Call("ds_map_find_value", {N(m), S("big")});
  // A double holds 2^50 exactly, so only the kind can show that the value was not turned into a
  // real.
  EXPECT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.v.v64, int64_t{1} << 50);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("s")}).Text(), "v");
  // The refused adds above were silent too: false is their only sign.
  EXPECT_EQ(TakeError(), "");

  const int32_t list = Call("ds_list_create").Id();
  // The map now owns the list, so clearing the map destroys it.
  DsMapAddList(m, "list", list);
  // 55 names no list, so the add is reported and the key is not stored.
  DsMapAddList(m, "bad", 55);
  EXPECT_NE(TakeError().find("Invalid list index for value"), std::string::npos);
  EXPECT_EQ(Call("ds_map_exists", {N(m), S("bad")}).Real(), 0);
  DsMapClear(m);
  EXPECT_FALSE(Exists(list, kDsKindList));
  DsMap_DestroyById(m);
  EXPECT_FALSE(Exists(m, kDsKindMap));
  // Destroying a dead id is silent, while clearing the same id reports it.
  DsMap_DestroyById(m);
  EXPECT_EQ(TakeError(), "");
  DsMapClear(m);
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsBuildersTest, FreeAllEmptiesEveryTableOnce) {
  const int32_t nested = Call("ds_map_create").Id();
  const int32_t list = Call("ds_list_create").Id();
  // The marked entry makes the list own the nested map, and the holder map owns the list. Both are
  // then reachable through their table and through their owner, yet must be freed only once.
  Call("ds_list_add", {N(list), N(nested)});
  Call("ds_list_mark_as_map", {N(list), N(0)});
  const int32_t holder = Call("ds_map_create").Id();
  Call("ds_map_add_list", {N(holder), S("l"), N(list)});
  Call("ds_stack_create");
  Call("ds_queue_create");
  Call("ds_grid_create", {N(3), N(3)});
  Call("ds_priority_create");
  // Freeing nulls the slots but leaves each count as it was, so the counts are kept for
  // comparison.
  const int32_t counts[] = {DsMapTable.count, DsListTable.count};
  FreeAllDataStructures();
  for (const DsSlotTable* t : {&DsMapTable, &DsListTable, &DsStackTable, &DsQueueTable, &DsGridTable,
                               &DsPriorityTable}) {
    for (int32_t i = 0; i < t->count; ++i) EXPECT_EQ(t->slots[i], nullptr);
  }
  EXPECT_EQ(DsMapTable.count, counts[0]);
  EXPECT_EQ(DsListTable.count, counts[1]);
  EXPECT_EQ(TakeError(), "");
  // With every slot empty, numbering starts again at the lowest one.
  EXPECT_EQ(Call("ds_map_create").Id(), 0);
}

}  // namespace

namespace {

// Worker threads build maps while the main thread makes its own: every map gets its own slot.
TEST_F(DsBuildersTest, MapsBuiltOnWorkerThreadsTakeDistinctSlots) {
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the thread runs. ids is shared, but it already
    // has its full size and each worker appends only to its own inner vector, so the test needs no
    // lock.
    workers.emplace_back([t, &ids] {
      for (int i = 0; i < kEach; ++i) {
        const int32_t id = CreateDsMap(1, "thread", static_cast<double>(t), static_cast<const char*>(nullptr));
        DsMapAddRealV(id, "i", i);
        ids[static_cast<size_t>(t)].push_back(id);
      }
    });
  }
  std::vector<int32_t> mine;
  for (int i = 0; i < kEach; ++i) mine.push_back(Call("ds_map_create").Id());
  // Joining must come before ids is read, since the workers write to it until they end.
  for (std::thread& w : workers) w.join();
  std::set<int32_t> all(mine.begin(), mine.end());
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < ids[static_cast<size_t>(t)].size(); ++i) {
      const int32_t id = ids[static_cast<size_t>(t)][i];
      all.insert(id);
      EXPECT_EQ(Call("ds_map_find_value", {N(id), S("thread")}).Real(), t);
      // Ids were pushed in creation order, so the map at position i must hold i; another number
      // would mean two threads wrote to one map.
      EXPECT_EQ(Call("ds_map_find_value", {N(id), S("i")}).Real(), static_cast<double>(i));
    }
  }
  // 100 maps from each of 5 threads make 500 ids. A slot handed out twice would make the set
  // smaller.
  EXPECT_EQ(all.size(), static_cast<size_t>(kEach * (kThreads + 1)));
}

// The collector sees every value each structure covers, table by table.
std::vector<double> g_marked;
// Records -1 for anything that is not a real, so a value of an unexpected kind breaks the final
// comparison.
void Collect(const RValue* v, uint32_t* /*bitset*/, int32_t /*bitCount*/) {
  g_marked.push_back(v->Kind() == VALUE_REAL ? v->real : -1);
}

TEST_F(DsBuildersTest, MarkingWalksTheTablesInOrder) {
  const int32_t m = Call("ds_map_create").Id();
  Call("ds_map_add", {N(m), N(100), N(101)});
  const int32_t l = Call("ds_list_create").Id();
  Call("ds_list_add", {N(l), N(200)});
  const int32_t s = Call("ds_stack_create").Id();
  Call("ds_stack_push", {N(s), N(300), N(301)});
  // Removes 301, which leaves 300 as the only stack value expected.
  Call("ds_stack_pop", {N(s)});  // stacks cover their live values only
  const int32_t q = Call("ds_queue_create").Id();
  Call("ds_queue_enqueue", {N(q), N(400)});  // queues cover their whole array
  const int32_t g = Call("ds_grid_create", {N(1), N(1)}).Id();
  Call("ds_grid_set", {N(g), N(0), N(0), N(500)});
  const int32_t p = Call("ds_priority_create").Id();
  // The value 600 and its priority 601 lie in separate arrays of 16, so each is followed by its
  // own 15 unused entries.
  Call("ds_priority_add", {N(p), N(600), N(601)});
  g_marked.clear();
  Ds_MarkAllValues(Collect, nullptr, 0);
  std::vector<double> want = {100, 101, 200, 300, 400};
  // Unused slots must be real zeros; an undefined value would be collected as -1.
  for (int i = 1; i < 16; ++i) want.push_back(0);  // the queue's unused slots
  want.push_back(500);
  want.push_back(600);
  for (int i = 1; i < 16; ++i) want.push_back(0);
  want.push_back(601);
  for (int i = 1; i < 16; ++i) want.push_back(0);
  EXPECT_EQ(g_marked, want);
}

}  // namespace
