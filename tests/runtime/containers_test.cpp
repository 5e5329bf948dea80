/*
 * Drives the runtime's chained hash, the probing hashes keyed by number and by name, the text
 * hash, and the pointer, name and text buffers through their functions, and reads their fields
 * directly to check capacity, count and layout. Each container test sets up its own container,
 * fills it and frees it before returning, so tests share no contents. The one shared state is a
 * destruction counter, which the tests that read it reset first. Capacities are powers of two in
 * the hashes, so a mask of capacity - 1 picks the bucket or the home entry, and many keys are
 * chosen to collide under that mask.
 */
#include "runtime/containers.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// ChainHash

int g_destroyed = 0;

// A value that leaves a trace when it dies: its destructor raises g_destroyed, so a test can tell
// a destroyed value from one that was merely dropped. Tests set the counter to 0 first and then
// compare totals.
class Counted : public CHashValue {
 public:
  explicit Counted(int id) : m_id(id) {}
  ~Counted() override { ++g_destroyed; }
  int m_id;
};

// Turns a small number into a pointer that is compared but never dereferenced. A map holding such
// values has to be freed with kChainHashKeep, because every disposing mode would treat the number
// as a real address.
void* Tag(intptr_t n) { return reinterpret_cast<void*>(n); }

// Keys in visiting order.
std::vector<int32_t> IterKeys(ChainHash* map) {
  std::vector<int32_t> keys;
  ChainHashIter it;
  ChainHashIter_Begin(&it, map);
  // The loop tests the node and not the value returned by Begin or Next, because a stored value
  // may itself be null and would end the walk too early.
  while (it.m_node != nullptr) {
    keys.push_back(it.m_node->m_key);
    ChainHashIter_Next(&it);
  }
  // A finished iterator has both a null node and bucket -1.
  EXPECT_EQ(it.m_bucket, -1);
  return keys;
}

// The map is a multimap: Insert does not look for an existing key but appends to the bucket's
// chain, so Find and Remove act on the oldest entry. With 8 buckets the mask is 7, and 5 & 7 and
// 13 & 7 are both 5.
TEST(ChainHashTest, DuplicateKeysAreKeptAndTheFirstIsFound) {
  ChainHash map;
  ChainHash_Init(&map, 8);
  EXPECT_EQ(map.m_mask, 7);
  ChainHash_Insert(&map, 5, Tag(1));
  ChainHash_Insert(&map, 13, Tag(3));  // same bucket, between the two fives
  ChainHash_Insert(&map, 5, Tag(2));
  EXPECT_EQ(map.m_count, 3);
  EXPECT_EQ(ChainHash_Find(&map, 5), Tag(1));
  EXPECT_EQ(IterKeys(&map), (std::vector<int32_t>{5, 13, 5}));

  // Takes out the first 5 only. The chain goes from 5, 13, 5 to 13, 5, so the next lookup of 5
  // yields the younger value.
  EXPECT_TRUE(ChainHash_Remove(&map, 5));
  EXPECT_EQ(ChainHash_Find(&map, 5), Tag(2));
  EXPECT_EQ(ChainHash_Find(&map, 13), Tag(3));
  EXPECT_TRUE(ChainHash_Remove(&map, 13));  // middle of the chain: links stay whole
  EXPECT_TRUE(ChainHash_Remove(&map, 5));
  EXPECT_FALSE(ChainHash_Remove(&map, 5));
  EXPECT_FALSE(ChainHash_Delete(&map, 5, kChainHashFreeBlock));
  EXPECT_EQ(ChainHash_Find(&map, 5), nullptr);
  EXPECT_EQ(map.m_count, 0);
  // Head and tail must both be cleared with the last node. A tail left behind would make the next
  // insert link its node to a released one.
  EXPECT_EQ(map.m_buckets[5].m_head, nullptr);
  EXPECT_EQ(map.m_buckets[5].m_tail, nullptr);

  // The bucket is usable again after being emptied from both ends.
  ChainHash_Insert(&map, 21, Tag(4));
  // 21 & 7 is 5, and -3 ends in the bits 101, so -3 & 7 is 5 too: both keys land in the bucket
  // that was just emptied.
  ChainHash_Insert(&map, -3, Tag(5));  // negative keys take key & mask as well
  EXPECT_EQ(ChainHash_Find(&map, 21), Tag(4));
  EXPECT_EQ(ChainHash_Find(&map, -3), Tag(5));
  ChainHash_Free(&map, kChainHashKeep);
  EXPECT_EQ(map.m_buckets, nullptr);
}

// Delete always unlinks the node; the mode decides only what happens to the value. The running
// total in g_destroyed separates the modes that run a destructor from those that do not.
TEST(ChainHashTest, DeleteDisposesOfTheValueByMode) {
  ChainHash map;
  ChainHash_Init(&map, 4);
  g_destroyed = 0;

  // Mode 1: deleting destructor; a null value is skipped.
  ChainHash_Insert(&map, 1, static_cast<CHashValue*>(new Counted(1)));
  ChainHash_Insert(&map, 2, nullptr);
  EXPECT_TRUE(ChainHash_Delete(&map, 1, kChainHashDeleteObject));
  EXPECT_TRUE(ChainHash_Delete(&map, 2, kChainHashDeleteObject));
  EXPECT_EQ(g_destroyed, 1);

  // Mode 2: the block is released (a leak would fail the sanitizer run); null releases nothing
  // and still removes the node.
  ChainHash_Insert(&map, 3, MemoryManager::Allocate(300, __FILE__, __LINE__, false));
  ChainHash_Insert(&map, 4, nullptr);
  EXPECT_TRUE(ChainHash_Delete(&map, 3, kChainHashFreeBlock));
  EXPECT_TRUE(ChainHash_Delete(&map, 4, kChainHashFreeBlock));
  EXPECT_EQ(ChainHash_Find(&map, 4), nullptr);

  // Mode 3: destructor in place, then the block goes back to the manager.
  void* block = MemoryManager::Allocate(sizeof(Counted), __FILE__, __LINE__, true);
  // The value is built inside a manager block because this mode ends by giving the block back to
  // the manager, which memory from plain new would not allow. The cast to CHashValue* fixes the
  // address that is stored as void*, so that the map can call the virtual destructor through it.
  ChainHash_Insert(&map, 5, static_cast<CHashValue*>(new (block) Counted(5)));
  EXPECT_TRUE(ChainHash_Delete(&map, 5, kChainHashDestroyInPlace));
  EXPECT_EQ(g_destroyed, 2);

  // Any other mode leaves the value alone.
  Counted kept(6);
  // This value lives on the stack, so any attempt to destroy or release it would be an error. Its
  // own destructor runs at the end of the scope, after the counter has been checked.
  ChainHash_Insert(&map, 6, static_cast<CHashValue*>(&kept));
  EXPECT_TRUE(ChainHash_Delete(&map, 6, 7));
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(map.m_count, 0);
  ChainHash_Free(&map, kChainHashKeep);
}

TEST(ChainHashTest, ClearDisposesOfEveryValueAndKeepsTheBuckets) {
  ChainHash map;
  ChainHash_Init(&map, 16);
  g_destroyed = 0;
  // Multiples of 3 spread evenly over 16 buckets, so 40 keys give chains of two or three nodes and
  // Clear has to walk beyond each head.
  for (int i = 0; i < 40; ++i) ChainHash_Insert(&map, i * 3, static_cast<CHashValue*>(new Counted(i)));
  ChainHash_Insert(&map, 1000, nullptr);
  ChainHash_Clear(&map, kChainHashDeleteObject);
  // The null value under key 1000 adds nothing, hence 40 and not 41.
  EXPECT_EQ(g_destroyed, 40);
  EXPECT_EQ(map.m_count, 0);
  ASSERT_NE(map.m_buckets, nullptr);
  // The bound is inclusive because the mask is the bucket count minus one.
  for (int i = 0; i <= map.m_mask; ++i) {
    EXPECT_EQ(map.m_buckets[i].m_head, nullptr);
    EXPECT_EQ(map.m_buckets[i].m_tail, nullptr);
  }
  EXPECT_TRUE(IterKeys(&map).empty());

  ChainHash_Insert(&map, 7, static_cast<CHashValue*>(new Counted(7)));
  // The void* was made from a CHashValue*, so it is turned back into exactly that type before the
  // downcast to Counted.
  EXPECT_EQ(static_cast<Counted*>(static_cast<CHashValue*>(ChainHash_Find(&map, 7)))->m_id, 7);
  ChainHash_Free(&map, kChainHashDeleteObject);
  EXPECT_EQ(g_destroyed, 41);
}

TEST(ChainHashTest, IterationVisitsBucketsInOrderAndChainsFromTheHead) {
  ChainHash map;
  ChainHash_Init(&map, 4);
  ChainHashIter it;
  // An empty map puts the iterator straight into the finished state, the same one that a completed
  // walk reaches.
  EXPECT_EQ(ChainHashIter_Begin(&it, &map), nullptr);
  EXPECT_EQ(it.m_bucket, -1);

  // Keys are taken modulo 4 by the mask: 6, 2 and 10 go to bucket 2 in insertion order, 3 and 7 to
  // bucket 3. Adding 100 keeps every value non-null, which the value-driven loop below relies on
  // to find the end.
  for (int32_t key : {6, 3, 2, 7, 10, 1}) ChainHash_Insert(&map, key, Tag(key + 100));
  // Bucket 1: 1; bucket 2: 6, 2, 10; bucket 3: 3, 7; bucket 0 empty.
  EXPECT_EQ(IterKeys(&map), (std::vector<int32_t>{1, 6, 2, 10, 3, 7}));

  EXPECT_EQ(ChainHashIter_Begin(&it, &map), Tag(101));
  std::vector<intptr_t> values{reinterpret_cast<intptr_t>(ChainHashIter_Begin(&it, &map))};
  while (void* v = ChainHashIter_Next(&it)) values.push_back(reinterpret_cast<intptr_t>(v));
  EXPECT_EQ(values, (std::vector<intptr_t>{101, 106, 102, 110, 103, 107}));
  EXPECT_EQ(ChainHashIter_Next(&it), nullptr);  // stays finished

  // Seek from a chosen bucket.
  it.m_bucket = 3;
  // Seek looks at bucket m_bucket itself and not at the one after it, and it takes the head of the
  // chain. Setting the bucket by hand also revives an iterator that had finished.
  EXPECT_EQ(ChainHashIter_Seek(&it), Tag(103));
  ChainHash_Free(&map, kChainHashKeep);
}

// ---------------------------------------------------------------------------------------------
// ProbeHash

TEST(ProbeHashTest, ThresholdIsSixTenthsTruncated) {
  // Worked values: 0.6 * 8 = 4.8 gives 4, 0.6 * 16 = 9.6 gives 9, 0.6 * 128 = 76.8 gives 76 and
  // 0.6 * 256 = 153.6 gives 153.
  const struct { int32_t capacity, threshold; } cases[] = {{8, 4}, {16, 9}, {128, 76}, {256, 153}};
  for (const auto& c : cases) EXPECT_EQ(ProbeHash_Threshold(c.capacity), c.threshold) << c.capacity;
  PropertyMap map;
  ProbeHash_Init(&map, 128);
  EXPECT_EQ(map.m_mask, 127);
  EXPECT_EQ(map.m_threshold, 76);
  PropertyMap_Free(&map);
}

// Growth is decided on entry to Insert by comparing the count already present with the threshold.
// At capacity 8 the threshold is 4, so the fifth insert finds 4 and stays, while the sixth finds 5
// and doubles the table first.
TEST(ProbeHashTest, GrowsOnTheInsertThatFindsFivePresent) {
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  int cells[6];
  for (int i = 0; i < 5; ++i) ProbeHash_Insert(&map, i * 8, &cells[i]);  // all share home 1
  EXPECT_EQ(map.m_capacity, 8);
  EXPECT_EQ(map.m_count, 5);
  ProbeHash_Insert(&map, 3, &cells[5]);
  EXPECT_EQ(map.m_capacity, 16);
  EXPECT_EQ(map.m_mask, 15);
  EXPECT_EQ(map.m_threshold, 9);
  EXPECT_EQ(map.m_count, 6);
  // Growing changes the mask and so the home entries, which means each old index is stale. Keys
  // are looked up afresh and must still lead to their own cells.
  for (int i = 0; i < 5; ++i) {
    int32_t idx = PropertyMap_FindIndex(&map, i * 8);
    ASSERT_GE(idx, 0) << i;
    EXPECT_EQ(map.m_entries[idx].m_value, &cells[i]);
  }
  EXPECT_EQ(map.m_entries[PropertyMap_FindIndex(&map, 3)].m_value, &cells[5]);
  EXPECT_EQ(PropertyMap_FindIndex(&map, 4), -1);
  PropertyMap_Free(&map);
}

// 7 and 15 have the same home entry in a table of 8, so the second key sits further along the
// probe. Replacing it shows that Insert searches past an occupied entry before it decides that a
// key is new.
TEST(ProbeHashTest, ReinsertReplacesTheValueWithoutCounting) {
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  int a = 0, b = 0;
  ProbeHash_Insert(&map, 7, &a);
  ProbeHash_Insert(&map, 15, &a);  // displaced along the same probe
  ProbeHash_Insert(&map, 7, &b);
  ProbeHash_Insert(&map, 15, &b);
  EXPECT_EQ(map.m_count, 2);
  EXPECT_EQ(map.m_entries[PropertyMap_FindIndex(&map, 7)].m_value, &b);
  EXPECT_EQ(map.m_entries[PropertyMap_FindIndex(&map, 15)].m_value, &b);
  PropertyMap_Free(&map);
}

TEST(ProbeHashTest, KeysSharingTheThirtyOneBitHashStayApart) {
  // -2 + 1 and 0x7FFFFFFE + 1 agree once the top bit is cleared.
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  int a = 0, b = 0;
  ProbeHash_Insert(&map, 0x7FFFFFFE, &a);
  // At this point the probe meets an entry whose stored hash equals that of -2, so only a
  // comparison of the full key can give the right answer, absent.
  EXPECT_EQ(PropertyMap_FindIndex(&map, -2), -1);
  ProbeHash_Insert(&map, -2, &b);
  EXPECT_EQ(map.m_count, 2);
  EXPECT_EQ(map.m_entries[PropertyMap_FindIndex(&map, 0x7FFFFFFE)].m_value, &a);
  EXPECT_EQ(map.m_entries[PropertyMap_FindIndex(&map, -2)].m_value, &b);
  PropertyMap_Free(&map);
}

// -1 and 0x7FFFFFFF hash to 0 once the top bit is cleared, the mark of an empty entry.
TEST(ProbeHashTest, KeysWhoseHashIsTheEmptyMarkAreFoundLikeAnyOther) {
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  int a = 0, b = 0, c = 0;
  ProbeHash_Insert(&map, -1, &a);
  ProbeHash_Insert(&map, 0x7FFFFFFF, &b);
  ProbeHash_Insert(&map, 0, &c);
  // Inserting -1 a second time must find the first entry, so the count below stays at 3.
  ProbeHash_Insert(&map, -1, &a);
  EXPECT_EQ(map.m_count, 3);
  for (const auto& [key, cell] : {std::pair<int32_t, int*>{-1, &a}, {0x7FFFFFFF, &b}, {0, &c}}) {
    const int32_t idx = PropertyMap_FindIndex(&map, key);
    ASSERT_GE(idx, 0) << key;
    EXPECT_EQ(map.m_entries[idx].m_value, cell) << key;
    // The home lookup may answer null for a key that was displaced from its home entry, but it
    // must not return another key's value.
    EXPECT_EQ(PropertyMap_HomeValue(&map, key) == nullptr || PropertyMap_HomeValue(&map, key) == cell, true) << key;
  }
  int32_t walked = 0, cursor = 0, key = 0;
  while (PropertyMap_Next(&map, &cursor, &key) != nullptr) ++walked;
  EXPECT_EQ(walked, 3);
  PropertyMap_Free(&map);
}

TEST(ProbeHashTest, NextAndGetNthWalkEntryOrder) {
  PropertyMap map;
  ProbeHash_Init(&map, 16);
  std::vector<int> cells(9);
  for (int i = 0; i < 9; ++i) ProbeHash_Insert(&map, (i * 37) % 50, &cells[i]);
  // Nine keys fit because the ninth insert finds 8 present, which is not above the threshold of 9.
  // The indices collected next are valid only while the table does not grow.
  ASSERT_EQ(map.m_capacity, 16);

  std::vector<int32_t> indices;
  for (int32_t i = 0; i < map.m_capacity; ++i)
    if (map.m_entries[i].m_hash != 0) indices.push_back(i);
  ASSERT_EQ(indices.size(), 9u);

  int32_t cursor = 0;
  int32_t key = -1;
  for (size_t n = 0; n < indices.size(); ++n) {
    void* v = PropertyMap_Next(&map, &cursor, &key);
    const PropertyMapEntry& e = map.m_entries[indices[n]];
    EXPECT_EQ(v, e.m_value);
    EXPECT_EQ(key, e.m_key);
    // The cursor is left one past the entry just returned, so starting at 0 and passing it back
    // unchanged continues the walk.
    EXPECT_EQ(cursor, indices[n] + 1);

    int32_t nthKey = -1;
    EXPECT_EQ(PropertyMap_GetNth(&map, static_cast<int32_t>(n), &nthKey), e.m_value);
    EXPECT_EQ(nthKey, e.m_key);
  }
  EXPECT_EQ(PropertyMap_Next(&map, &cursor, &key), nullptr);
  // Valid positions run from 0 to count - 1; both the count itself and a negative position give
  // null.
  EXPECT_EQ(PropertyMap_GetNth(&map, map.m_count, &key), nullptr);
  EXPECT_EQ(PropertyMap_GetNth(&map, -1, &key), nullptr);
  PropertyMap_Free(&map);
}

TEST(ProbeHashTest, ManyKeysAgreeWithAReferenceMap) {
  PropertyMap map;
  ProbeHash_Init(&map, 8);
  std::unordered_map<int32_t, void*> reference;
  // The fixed seed makes the key sequence repeat from run to run. 20000 draws from about 21000
  // keys hit many keys twice, so replacement is exercised as well as growth.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int32_t> keys(-1000, 20000);
  for (int i = 0; i < 20000; ++i) {
    int32_t k = keys(rng);
    if (k == -1) continue;  // its hash is 0, the empty mark
    // i + 1 keeps the value non-null, since the walk with Next at the end stops at the first null.
    void* v = Tag(i + 1);
    ProbeHash_Insert(&map, k, v);
    reference[k] = v;
    EXPECT_LE(map.m_count, map.m_capacity);
  }
  EXPECT_EQ(map.m_count, static_cast<int32_t>(reference.size()));
  for (const auto& [k, v] : reference) {
    int32_t idx = PropertyMap_FindIndex(&map, k);
    ASSERT_GE(idx, 0) << k;
    EXPECT_EQ(map.m_entries[idx].m_value, v);
  }
  for (int32_t k = 20001; k < 21000; ++k) EXPECT_EQ(PropertyMap_FindIndex(&map, k), -1);

  // Every entry visited once by Next.
  int32_t cursor = 0, key = 0, visited = 0;
  while (PropertyMap_Next(&map, &cursor, &key) != nullptr) {
    EXPECT_EQ(reference.count(key), 1u);
    ++visited;
  }
  EXPECT_EQ(visited, map.m_count);
  PropertyMap_Free(&map);
}

// Growth moves the entries through blocks of every kind (pool cells, then heap blocks that grow in
// place or move): removals between the growths, and growths from different first sizes, leave
// exactly the live keys, each with its own value, and an entry block with no stale entries.
TEST(ProbeHashTest, GrowthAfterRemovalsKeepsExactlyTheLiveKeys) {
  const struct {
    int32_t firstCapacity, keys, removeEvery;
  } cases[] = {{8, 3000, 3}, {8, 40000, 2}, {1024, 6000, 5}, {16384, 70000, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstCapacity << " " << c.keys);
    PropertyMap map;
    ProbeHash_Init(&map, c.firstCapacity);
    std::unordered_map<int32_t, void*> reference;
    for (int32_t i = 0; i < c.keys; ++i) {
      // The largest product is 69999 * 7919 = 554322081, which still fits in 32 bits.
      const int32_t k = i * 7919;  // spread over the key space; never -1
      ProbeHash_Insert(&map, k, Tag(i + 1));
      reference[k] = Tag(i + 1);
      if (i % c.removeEvery == 0) {
        // Removes a key from the older half of those inserted so far: with removeEvery 3, step 6
        // removes the key made from 3. The index is looked up right before RemoveAt, because an
        // insert may have moved the entries.
        const int32_t gone = (i / 2) * 7919;
        const int32_t at = PropertyMap_FindIndex(&map, gone);
        if (at >= 0) PropertyMap_RemoveAt(&map, at);
        reference.erase(gone);
      }
    }
    ASSERT_EQ(map.m_count, static_cast<int32_t>(reference.size()));
    // Counts the used entries straight from the block. A stale entry left by a growth or a removal
    // would make this differ from m_count even if every lookup still worked.
    int32_t occupied = 0;
    for (int32_t i = 0; i < map.m_capacity; ++i) occupied += map.m_entries[i].m_hash != 0 ? 1 : 0;
    EXPECT_EQ(occupied, map.m_count);
    for (const auto& [k, v] : reference) {
      const int32_t idx = PropertyMap_FindIndex(&map, k);
      ASSERT_GE(idx, 0) << k;
      EXPECT_EQ(map.m_entries[idx].m_value, v) << k;
    }
    for (int32_t i = 0; i < c.keys; i += c.removeEvery * 2) {
      if (reference.count(i * 7919) == 0) {
        EXPECT_EQ(PropertyMap_FindIndex(&map, i * 7919), -1) << i;
      }
    }
    PropertyMap_Free(&map);
  }
}

// Two names whose MurmurHash3 (seed 0) values differ only in the top bit.
constexpr const char* kCollideA = "name_24149";
constexpr const char* kCollideB = "name_60718";

TEST(NameHashTest, NamesWithOneHashStayApart) {
  // Checks the premise of the test: different full hashes, equal once the top bit is cleared.
  // Without it the lookups below would pass without meeting a collision.
  ASSERT_NE(MurmurHash3_Text(kCollideA), MurmurHash3_Text(kCollideB));
  ASSERT_EQ(MurmurHash3_Text(kCollideA) & 0x7FFFFFFF, MurmurHash3_Text(kCollideB) & 0x7FFFFFFF);

  NameHash map;
  NameHash_Init(&map, 8);
  NameHash_Insert(&map, kCollideA, 1);
  EXPECT_EQ(NameHash_FindIndex(&map, kCollideB), -1);
  EXPECT_EQ(NameHash_FindIndexText(&map, kCollideB), -1);
  NameHash_Insert(&map, kCollideB, 2);
  EXPECT_EQ(map.m_count, 2);
  // Both lookup functions have the same signature and must give the same answers, so one loop
  // covers them.
  for (auto find : {NameHash_FindIndex, NameHash_FindIndexText}) {
    int32_t a = find(&map, kCollideA);
    int32_t b = find(&map, kCollideB);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(map.m_entries[a].m_value, 1);
    EXPECT_EQ(map.m_entries[b].m_value, 2);
  }
  NameHash_Free(&map);
}

// The empty text hashes to 0, the mark of an empty entry.
TEST(NameHashTest, TheEmptyNameIsFoundLikeAnyOther) {
  NameHash map;
  NameHash_Init(&map, 8);
  // One pointer is kept for both inserts because an entry is replaced only when the same pointer
  // comes again; the same text at another address would add an entry.
  const char* empty = "";
  NameHash_Insert(&map, empty, 4);
  NameHash_Insert(&map, "a", 5);
  NameHash_Insert(&map, empty, 6);
  EXPECT_EQ(map.m_count, 2);
  const int32_t idx = NameHash_FindIndexText(&map, "");
  ASSERT_GE(idx, 0);
  EXPECT_EQ(map.m_entries[idx].m_value, 6);
  const char* key = nullptr;
  int32_t found = 0;
  for (int32_t n = 0; n < map.m_count; ++n) {
    if (NameHash_GetNth(&map, n, &key) != nullptr && key == empty) ++found;
  }
  EXPECT_EQ(found, 1);
  NameHash_Free(&map);
}

TEST(NameHashTest, SamePointerReplacesAndSameTextElsewhereAddsAnEntry) {
  NameHash map;
  NameHash_Init(&map, 8);
  // Two arrays give the same text at two distinct addresses, which identical literals would not
  // guarantee.
  char first[] = "speed";
  char second[] = "speed";
  NameHash_Insert(&map, first, 1);
  NameHash_Insert(&map, first, 2);
  EXPECT_EQ(map.m_count, 1);
  NameHash_Insert(&map, second, 3);
  EXPECT_EQ(map.m_count, 2);
  // Lookup goes by text, so it also finds a name through a pointer that was never inserted, and it
  // returns the older of the two equal entries.
  int32_t idx = NameHash_FindIndex(&map, "speed");
  ASSERT_GE(idx, 0);
  EXPECT_EQ(map.m_entries[idx].m_key, first);
  EXPECT_EQ(map.m_entries[idx].m_value, 2);
  EXPECT_EQ(NameHash_FindIndex(&map, "Speed"), -1);
  NameHash_Free(&map);
}

TEST(NameHashTest, GrowsAndFindsEveryName) {
  NameHash map;
  NameHash_Init(&map, 8);
  std::vector<std::string> names;
  // All names are built before the first insert because the map keeps the pointers it is given.
  // Adding a string later could reallocate the vector and move short strings, leaving the map's
  // keys dangling.
  for (int i = 0; i < 3000; ++i) names.push_back("var_" + std::to_string(i * 7919));
  for (int i = 0; i < 3000; ++i) NameHash_Insert(&map, names[i].c_str(), i);
  EXPECT_EQ(map.m_count, 3000);
  EXPECT_EQ(map.m_capacity, 8192);  // doubled past 0.6 of 4096
  for (int i = 0; i < 3000; ++i) {
    int32_t idx = NameHash_FindIndex(&map, names[i].c_str());
    ASSERT_GE(idx, 0) << names[i];
    EXPECT_EQ(map.m_entries[idx].m_value, i);
  }
  EXPECT_EQ(NameHash_FindIndex(&map, "var_1"), -1);
  const char* key = nullptr;
  int32_t* value = NameHash_GetNth(&map, 2999, &key);
  ASSERT_NE(value, nullptr);
  // The walk is in entry order, not insertion order, so the name in last place is not known
  // beforehand. The stored value is the index into names and shows that key and value still belong
  // together.
  EXPECT_EQ(names[*value], key);
  EXPECT_EQ(NameHash_GetNth(&map, 3000, &key), nullptr);
  NameHash_Free(&map);
}

TEST(HashTest, MurmurHash3AndTextEquality) {
  const struct { const char* text; uint32_t seed; uint32_t hash; } vectors[] = {
      {"", 0, 0x00000000u},
      {"", 1, 0x514E28B7u},
      {"hello", 0, 0x248BFA47u},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723u},
  };
  for (const auto& v : vectors)
    EXPECT_EQ(MurmurHash3_32(v.text, std::strlen(v.text), v.seed), v.hash) << v.text;
  EXPECT_EQ(MurmurHash3_Text("hello"), 0x248BFA47u);

  // A local array has a different address from the literal, so equality has to come from comparing
  // characters.
  char buffer[] = "abc";
  EXPECT_TRUE(Text_Equal("abc", buffer));
  EXPECT_FALSE(Text_Equal("abc", "abcd"));
  EXPECT_FALSE(Text_Equal("abc", nullptr));
  EXPECT_TRUE(Text_Equal(nullptr, nullptr));
  EXPECT_TRUE(Text_Equal("", ""));
}

// ---------------------------------------------------------------------------------------------
// PointerList, NameArray, StringBuilder

TEST(PointerListTest, DoublesAndAddsUniquePointersOnce) {
  PointerList list;
  PointerList_Init(&list, 2);
  int items[5];
  // Starting at 2, the capacity doubles to 4 at the third item and to 8 at the fifth. Append
  // returns the index of the new item.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PointerList_Append(&list, &items[i]), i);
  EXPECT_EQ(list.m_capacity, 8);
  EXPECT_EQ(PointerList_AddUnique(&list, &items[3]), 3);
  EXPECT_EQ(list.m_count, 5);
  int extra;
  EXPECT_EQ(PointerList_AddUnique(&list, &extra), 5);
  EXPECT_EQ(list.m_items[5], &extra);
  PointerList_Free(&list);

  PointerList empty;  // no starting capacity
  EXPECT_EQ(PointerList_AddUnique(&empty, &extra), 0);
  EXPECT_EQ(PointerList_Append(&empty, &items[0]), 1);
  EXPECT_GE(empty.m_capacity, 2);
  PointerList_Free(&empty);
}

TEST(NameArrayTest, GetSetAddAndLength) {
  NameArray array;
  NameArray_Init(&array, 8, 8);
  char a[] = "a", b[] = "b", c[] = "c";
  EXPECT_EQ(NameArray_Get(&array, 8), nullptr);
  EXPECT_EQ(NameArray_Get(&array, -1), nullptr);
  // Setting an item beyond the used count raises that count to index + 1 and leaves items 0 to 2
  // null, which Add then fills from the lowest.
  NameArray_Set(&array, 3, a);
  EXPECT_EQ(array.m_used, 4);
  EXPECT_EQ(NameArray_Get(&array, 3), a);
  EXPECT_EQ(NameArray_Add(&array, b), 0);  // null slot below the used count first
  NameArray_Set(&array, 0, nullptr);
  EXPECT_EQ(NameArray_Add(&array, c), 0);
  EXPECT_EQ(array.m_used, 4);

  for (int i = 1; i < 8; ++i) NameArray_Set(&array, i, a);
  EXPECT_EQ(NameArray_Add(&array, b), 8);  // full: grows by the step
  EXPECT_EQ(array.m_capacity, 16);
  EXPECT_EQ(array.m_used, 9);
  EXPECT_EQ(NameArray_Get(&array, 8), b);
  EXPECT_EQ(NameArray_Get(&array, 9), nullptr);  // new items read as empty

  NameArray_SetLength(&array, 0);
  EXPECT_EQ(array.m_capacity, 0);
  EXPECT_EQ(array.m_used, 0);
  EXPECT_EQ(array.m_items, nullptr);
  // Releasing the storage keeps the growth step, so the next Add starts again with 8 items.
  EXPECT_EQ(NameArray_Add(&array, c), 0);
  EXPECT_EQ(array.m_capacity, 8);
  NameArray_Free(&array);
}

TEST(StringBuilderTest, GrowthFollowsTheWorkedExamples) {
  StringBuilder sb;
  char* at = StringBuilder_Reserve(&sb, 10);
  EXPECT_EQ(sb.m_capacity, 15);
  EXPECT_EQ(at, sb.m_text);
  EXPECT_EQ(sb.m_text[0], '\0');
  StringBuilder_Append(&sb, "0123456789");
  EXPECT_EQ(sb.m_length, 10);
  EXPECT_EQ(sb.m_capacity, 15);
  at = StringBuilder_Reserve(&sb, 10);
  // 15 * 3 / 2 is 22 after truncation, enough for the 10 characters present, 10 more and the
  // terminator. The returned pointer is where the next character goes.
  EXPECT_EQ(sb.m_capacity, 22);
  EXPECT_EQ(at, sb.m_text + 10);
  EXPECT_STREQ(sb.m_text, "0123456789");
  StringBuilder_Reserve(&sb, 5);  // fits: no change
  EXPECT_EQ(sb.m_capacity, 22);
  StringBuilder_Free(&sb);
  EXPECT_EQ(sb.m_text, nullptr);
  EXPECT_EQ(sb.m_capacity, 0);
  EXPECT_EQ(sb.m_length, 0);
}

TEST(StringBuilderTest, AppendsKeepRoomForTheTerminator) {
  StringBuilder sb;
  std::string expected;
  StringBuilder_Append(&sb, nullptr);
  EXPECT_EQ(sb.m_length, 0);
  for (int i = 0; i < 200; ++i) {
    // Cycles through a short, an empty and a longer piece, while the numbers run from -500 to 893,
    // so growth is hit at many different lengths.
    const char* piece = (i % 3 == 0) ? "x" : (i % 3 == 1) ? "" : "hello, world";
    StringBuilder_Append(&sb, piece);
    expected += piece;
    StringBuilder_AppendInt(&sb, i * 7 - 500);
    expected += std::to_string(i * 7 - 500);
    // Strictly less, because the terminator needs one character beyond the length.
    ASSERT_LT(sb.m_length, sb.m_capacity);
    ASSERT_EQ(std::string(sb.m_text), expected);
  }
  // The smallest int32 has no positive counterpart in 32 bits, so printing it by negating first
  // would overflow.
  StringBuilder_AppendInt(&sb, INT32_MIN);
  EXPECT_EQ(std::string(sb.m_text), expected + "-2147483648");
  StringBuilder_Free(&sb);
}

}  // namespace
