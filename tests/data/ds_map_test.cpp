/*
 * Pins down the script-facing ds_map functions: how keys hash and compare, the order entries are
 * walked in, the ownership of nested structures and the reading of the colon text form. Tests work
 * by name through Call and use Map to see an entry as stored. ReferenceCrc computes the key hash
 * independently, and the iteration test derives the expected bucket order from it. Lookup goes by
 * a key's bytes, while stepping to the next or previous key compares with the precision, so the
 * two can disagree about which keys are equal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_test_support.h"

using namespace dst;

namespace {

// Bit by bit: the reflected polynomial from 0xFFFFFFFF, without the final inversion.
uint32_t ReferenceCrc(const void* bytes, size_t n) {
  // With no bytes the starting value comes back unchanged, which is the hash expected of the empty
  // string below.
  uint32_t c = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Takes one bit at a time from the low end: the register shifts right, and the polynomial is
    // mixed in only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c;
}

// Shared helpers for the map tests; Keys reads text keys only.
class DsMapTest : public DsTest {
 protected:
  int32_t NewMap() { return Call("ds_map_create").Id(); }
  DsMap* Map(int32_t id) { return static_cast<DsMap*>(DsMapTable.Get(id)); }
  bool Exists(int32_t id, int32_t kind) { return Call("ds_exists", {N(id), N(kind)}).Real() == 1; }
  // Keys in iteration order, walked with ds_map_find_first and ds_map_find_next.
  std::vector<std::string> Keys(int32_t map) {
    std::vector<std::string> keys;
    Result k = Call("ds_map_find_first", {N(map)});
    // The size limit ends the loop if a faulty walk keeps returning keys, so the test fails
    // instead of hanging.
    while (!k.IsUndefined() && keys.size() < 100000) {
      keys.push_back(k.Text());
      RValue key;
      key.v64 = 0;
      // Call releases its arguments, so it is given a copy while k keeps its own value until it is
      // overwritten.
      Value_Copy(&key, &k.v);
      k = Call("ds_map_find_next", {N(map), key});
    }
    return keys;
  }
};

TEST_F(DsMapTest, KeysHashAsTheyAreStored) {
  RValue text = S("123456789");
  // The register is not inverted at the end: the complement of the usual check value.
  EXPECT_EQ(DsMap_KeyHash(&text), ~0xCBF43926u);
  Value_Free(&text);
  RValue empty = S("");
  EXPECT_EQ(DsMap_KeyHash(&empty), 0xFFFFFFFFu);
  Value_Free(&empty);
  const double five = 5;
  RValue real = N(5);
  EXPECT_EQ(DsMap_KeyHash(&real), ReferenceCrc(&five, 8));
  // An int32 and a bool hash as the double of the same value, so 5 and 5.0 share a hash, and true
  // hashes as 1.0. This is needed for them to meet as one key.
  RValue i32 = I32(5);
  RValue boolean = B(true);
  const double one = 1;
  EXPECT_EQ(DsMap_KeyHash(&i32), ReferenceCrc(&five, 8));
  EXPECT_EQ(DsMap_KeyHash(&boolean), ReferenceCrc(&one, 8));
  RValue undefined = U();
  // Undefined and unset keys have no bytes to hash and give 0, while a pointer key hashes the
  // eight bytes of its payload.
  EXPECT_EQ(DsMap_KeyHash(&undefined), 0u);
  RValue unset = OfKind(VALUE_UNSET);
  EXPECT_EQ(DsMap_KeyHash(&unset), 0u);
  RValue ptr = OfKind(VALUE_PTR, 0x1234);
  const int64_t payload = 0x1234;
  EXPECT_EQ(DsMap_KeyHash(&ptr), ReferenceCrc(&payload, 8));
}

TEST_F(DsMapTest, AddSetReplaceAndTheirResults) {
  const int32_t m = NewMap();
  EXPECT_EQ(Call("ds_map_add", {N(m), S("k"), N(1)}).Real(), 1);
  // Add never overwrites: the second call returns 0 and the value stays 1. Set is the call that
  // changes it.
  EXPECT_EQ(Call("ds_map_add", {N(m), S("k"), N(2)}).Real(), 0);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("k")}).Real(), 1);
  Call("ds_map_set", {N(m), S("k"), N(3)});
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("k")}).Real(), 3);
  EXPECT_EQ(Call("ds_map_set_post", {N(m), S("k"), N(4)}).Real(), 3);
  // For a key that was not there, set_post has no earlier value to return and gives the new one,
  // 5.
  EXPECT_EQ(Call("ds_map_set_post", {N(m), S("new"), N(5)}).Real(), 5);
  EXPECT_EQ(Call("ds_map_set_pre", {N(m), S("k"), N(6)}).Real(), 6);
  EXPECT_EQ(Call("ds_map_replace", {N(m), S("k"), N(7)}).Real(), 1);
  // Replace returns 0 for a missing key but still stores it, so 0 means "was new" and not "nothing
  // happened". The size is then 3: k, new and other.
  EXPECT_EQ(Call("ds_map_replace", {N(m), S("other"), N(8)}).Real(), 0);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("other")}).Real(), 8);
  EXPECT_EQ(Call("ds_map_size", {N(m)}).Real(), 3);
  EXPECT_EQ(Call("ds_map_exists", {N(m), S("k")}).Real(), 1);
  Call("ds_map_delete", {N(m), S("k")});
  EXPECT_EQ(Call("ds_map_exists", {N(m), S("k")}).Real(), 0);
  EXPECT_TRUE(Call("ds_map_find_value", {N(m), S("k")}).IsUndefined());
  EXPECT_EQ(Call("ds_map_empty", {N(m)}).Real(), 0);
  EXPECT_EQ(TakeError(), "");

  // 0 and -0 differ in their bytes; 5 and int32 5 are one key; reals within the precision are not.
  EXPECT_EQ(Call("ds_map_add", {N(m), N(0), S("plus")}).Real(), 1);
  EXPECT_EQ(Call("ds_map_add", {N(m), N(-0.0), S("minus")}).Real(), 1);
  EXPECT_EQ(Call("ds_map_add", {N(m), N(5), S("five")}).Real(), 1);
  EXPECT_EQ(Call("ds_map_add", {N(m), I32(5), S("int")}).Real(), 0);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), I32(5)}).Text(), "five");
  EXPECT_EQ(Call("ds_map_add", {N(m), N(5.000000001), S("near")}).Real(), 1);
}

TEST_F(DsMapTest, IterationIsBucketOrderThenInsertionOrder) {
  // The bucket is the hash masked with the size less one. Since 100 and 7 are no powers of two,
  // only some buckets can be reached: with 7 the mask is 6, which leaves 0, 2, 4 and 6.
  for (const int32_t buckets : {256, 100, 7}) {
    const int32_t m = Call("ds_map_create", {N(buckets)}).Id();
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (int i = 0; i < 300; ++i) {
      // 37 and 1000 share no factor, so the 300 keys are all different while arriving out of
      // numeric order.
      const std::string key = "key" + std::to_string(i * 37 % 1000);
      Call("ds_map_add", {N(m), S(key.c_str()), N(i)});
      const uint32_t bucket = ReferenceCrc(key.data(), key.size()) & static_cast<uint32_t>(buckets - 1);
      expected.emplace_back(bucket, key);
    }
    // The sort has to be stable, because entries in the same bucket must stay in the order they
    // were added.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> want;
    for (auto& e : expected) want.push_back(e.second);
    EXPECT_EQ(Keys(m), want) << buckets << " buckets";
    // A size of 100 leaves the buckets outside 99's bits empty.
    if (buckets == 100) {
      for (auto& e : expected) EXPECT_EQ(e.first & ~99u, 0u);
    }
    EXPECT_EQ(Call("ds_map_find_last", {N(m)}).Text(), want.back());
    EXPECT_EQ(Call("ds_map_find_previous", {N(m), S(want[1].c_str())}).Text(), want[0]);
    // Stepping past either end, or from a key that is not in the map, gives undefined and no error
    // value of its own.
    EXPECT_TRUE(Call("ds_map_find_previous", {N(m), S(want[0].c_str())}).IsUndefined());
    EXPECT_TRUE(Call("ds_map_find_next", {N(m), S(want.back().c_str())}).IsUndefined());
    EXPECT_TRUE(Call("ds_map_find_next", {N(m), S("absent")}).IsUndefined());
    EXPECT_TRUE(Call("ds_map_find_previous", {N(m), S("absent")}).IsUndefined());
  }
  // Number keys step through the walk too (compared with the precision).
  const int32_t n = NewMap();
  Call("ds_map_add", {N(n), N(1), N(0)});
  Call("ds_map_add", {N(n), N(2), N(0)});
  Result first = Call("ds_map_find_first", {N(n)});
  Result next = Call("ds_map_find_next", {N(n), N(first.Real() + 1e-12)});
  // Which of the two keys comes first depends on their hashes, so the test accepts either and
  // expects the other one next. The probe is off by 1e-12 and still matches.
  EXPECT_EQ(next.Real(), first.Real() == 1 ? 2 : 1);
  EXPECT_TRUE(Call("ds_map_find_first", {N(NewMap())}).IsUndefined());
}

// Lookups agree with a plain ordered map through inserts and deletes that share buckets.
TEST_F(DsMapTest, LookupsSurviveManyEntriesPerBucket) {
  // Up to 3000 keys over 4 buckets means as many as 750 in each when spread evenly, so adds and
  // deletes keep hitting crowded buckets.
  const int32_t m = Call("ds_map_create", {N(4)}).Id();
  std::map<std::string, double> reference;
  std::mt19937 rng(3);
  for (int step = 0; step < 20000; ++step) {
    const std::string key = "k" + std::to_string(rng() % 3000);
    const int op = static_cast<int>(rng() % 3);
    if (op == 0) {
      const bool added = Call("ds_map_add", {N(m), S(key.c_str()), N(step)}).Real() == 1;
      EXPECT_EQ(added, reference.count(key) == 0);
      // emplace leaves an existing key alone, just as ds_map_add does, so both sides keep the
      // first step number.
      reference.emplace(key, step);
    } else if (op == 1) {
      Call("ds_map_delete", {N(m), S(key.c_str())});
      reference.erase(key);
    } else {
      Result v = Call("ds_map_find_value", {N(m), S(key.c_str())});
      auto it = reference.find(key);
      if (it == reference.end()) {
        ASSERT_TRUE(v.IsUndefined()) << key;
      } else {
        ASSERT_EQ(v.Real(), it->second) << key;
      }
    }
  }
  EXPECT_EQ(Call("ds_map_size", {N(m)}).Real(), static_cast<double>(reference.size()));
  // Checked apart from the size, since the walk could lose or repeat entries while the count stays
  // right.
  EXPECT_EQ(Keys(m).size(), reference.size());
}

TEST_F(DsMapTest, NestedStructuresAreOwnedThroughMarks) {
  const int32_t m = NewMap();
  const int32_t inner = NewMap();
  const int32_t list = Call("ds_list_create").Id();
  EXPECT_EQ(Call("ds_map_add_map", {N(m), S("map"), N(inner)}).Real(), 1);
  EXPECT_EQ(Call("ds_map_add_list", {N(m), S("list"), N(list)}).Real(), 1);
  Result found = Call("ds_map_find_value", {N(m), S("map")});
  EXPECT_EQ(found.v.kind, VALUE_REAL);  // the plain id, without its mark
  EXPECT_EQ(found.Id(), inner);
  // As with lists, deleting an entry does not destroy the structure it names, so the list is still
  // there to be used again under "y" below.
  Call("ds_map_delete", {N(m), S("list")});
  EXPECT_TRUE(Exists(list, kDsKindList));
  Call("ds_map_clear", {N(m)});
  EXPECT_FALSE(Exists(inner, kDsKindMap));
  EXPECT_TRUE(Exists(m, kDsKindMap));

  EXPECT_EQ(Call("ds_map_add_list", {N(m), S("x"), N(77)}).Real(), 0);
  EXPECT_NE(TakeError().find("Invalid list index for value"), std::string::npos);
  // The text "0" is refused as a map index; the value must be a number that names a live map.
  EXPECT_EQ(Call("ds_map_add_map", {N(m), S("x"), S("0")}).Real(), 0);
  EXPECT_NE(TakeError().find("Invalid map index for value"), std::string::npos);
  // Replace refuses the map's own id, although ds_map_add_map accepts it, as the self-containing
  // test shows.
  EXPECT_EQ(Call("ds_map_replace_map", {N(m), S("x"), N(m)}).Real(), 0);
  EXPECT_NE(TakeError().find("Unable to use same map for replace"), std::string::npos);
  const int32_t other = NewMap();
  // The 0 means that "x" was not there, so the three refused calls above stored nothing. The entry
  // is added all the same.
  EXPECT_EQ(Call("ds_map_replace_map", {N(m), S("x"), N(other)}).Real(), 0);
  RValue x = S("x");
  ASSERT_NE(Map(m)->Find(&x), nullptr);
  // Find shows the entry as stored, with its mark, which ds_map_find_value strips from its result.
  EXPECT_EQ(Map(m)->Find(&x)->value.kind, VALUE_REAL | kDsMapMark);
  Value_Free(&x);
  EXPECT_EQ(Call("ds_map_replace_list", {N(m), S("y"), N(list)}).Real(), 0);
  Call("ds_map_destroy", {N(m)});
  EXPECT_FALSE(Exists(other, kDsKindMap));
  EXPECT_FALSE(Exists(list, kDsKindList));
  Call("ds_map_destroy", {N(m)});
  EXPECT_EQ(TakeError(), "");
  Call("ds_map_destroy", {N(900)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsMapTest, CopyOwnsItsOwnNestedStructures) {
  for (const bool destroySourceFirst : {true, false}) {
    const int32_t source = NewMap();
    const int32_t inner = NewMap();
    Call("ds_map_add", {N(inner), S("tag"), N(9)});
    Call("ds_map_add_map", {N(source), S("inner"), N(inner)});
    Call("ds_map_add", {N(source), S("plain"), S("text")});
    const int32_t copy = NewMap();
    Call("ds_map_add", {N(copy), S("old"), N(1)});
    Call("ds_map_copy", {N(copy), N(source)});
    // Two entries and not three: the copy drops "old" before it takes over the source's entries.
    EXPECT_EQ(Call("ds_map_size", {N(copy)}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {N(copy), S("plain")}).Text(), "text");
    const int32_t copiedInner = Call("ds_map_find_value", {N(copy), S("inner")}).Id();
    EXPECT_NE(copiedInner, inner);
    EXPECT_EQ(Call("ds_map_find_value", {N(copiedInner), S("tag")}).Real(), 9);
    Call("ds_map_destroy", {N(destroySourceFirst ? source : copy)});
    EXPECT_FALSE(Exists(destroySourceFirst ? inner : copiedInner, kDsKindMap));
    // Whichever side goes first, the other must keep its own inner map with the tag still
    // readable, and release it only when destroyed itself.
    const int32_t keptInner = destroySourceFirst ? copiedInner : inner;
    ASSERT_TRUE(Exists(keptInner, kDsKindMap));
    EXPECT_EQ(Call("ds_map_find_value", {N(keptInner), S("tag")}).Real(), 9);
    Call("ds_map_destroy", {N(destroySourceFirst ? copy : source)});
    EXPECT_FALSE(Exists(keptInner, kDsKindMap));
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsMapTest, SelfContainingMapsEnd) {
  const int32_t self = NewMap();
  EXPECT_EQ(Call("ds_map_add_map", {N(self), S("me"), N(self)}).Real(), 1);
  // Written as a bare kind word, never followed.
  std::string text;
  CaptureOutput([&] { text = Call("ds_map_write", {N(self)}).Text(); });
  EXPECT_EQ(text, "92010000" "01000000" "01000000" "02000000" "6D65" "00000080");
  const int32_t copy = NewMap();
  Call("ds_map_copy", {N(copy), N(self)});
  // The entry that named the source now names the copy, so the copy owns itself and holds nothing
  // of the original.
  EXPECT_EQ(Call("ds_map_find_value", {N(copy), S("me")}).Id(), copy);
  Call("ds_map_clear", {N(self)});
  EXPECT_TRUE(Exists(self, kDsKindMap));
  // The clear above removed the entry, so the cycle is built again before destroy is tried on it.
  Call("ds_map_add_map", {N(self), S("me"), N(self)});
  Call("ds_map_destroy", {N(self)});
  EXPECT_FALSE(Exists(self, kDsKindMap));
  EXPECT_TRUE(Exists(copy, kDsKindMap));
  Call("ds_map_destroy", {N(copy)});
  EXPECT_FALSE(Exists(copy, kDsKindMap));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsMapTest, ReadsTheColonForm) {
  const int32_t m = NewMap();
  // '1': string key "ab" with real value 2.0; '2': real key 1.0 with string value "hi";
  // '3': both strings, a repeated key keeps two entries; '0': a short real.
  Call("ds_map_read", {N(m), S("1:6162,4000000000000000,2:3FF0,6869,3:6B,78,3:6B,79,0:40,40")});
  // Five entries but four different keys: "k" counts twice, and a lookup returns the first one
  // read, "x".
  EXPECT_EQ(Call("ds_map_size", {N(m)}).Real(), 5);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("ab")}).Real(), 2);
  EXPECT_EQ(Call("ds_map_find_value", {N(m), N(1)}).Text(), "hi");
  EXPECT_EQ(Call("ds_map_find_value", {N(m), S("k")}).Text(), "x");
  // The short 40 reads as 2.0, the same as the full 4000000000000000 given for "ab", so the
  // missing digits at the end count as zeros.
  EXPECT_EQ(Call("ds_map_find_value", {N(m), N(2)}).Real(), 2);
  // Texts that end inside an entry stop there.
  for (const char* text : {"1:61", "1:61,", "3:6", "0"}) {
    Call("ds_map_read", {N(m), S(text)});
    EXPECT_LE(Call("ds_map_size", {N(m)}).Real(), 1) << text;
  }
}

}  // namespace
