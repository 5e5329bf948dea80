/*
 * Implements two hash table designs and the MurmurHash3 function that name keys use. ChainHash
 * keeps a linked list of nodes per bucket and accepts repeated keys; the probed tables,
 * PropertyMap and NameHash, share templates that store entries directly in one power-of-two array.
 * Those templates depend on one ordering rule: Place never leaves an entry behind one that is
 * closer to its home, RemoveAt preserves that, and FindIndex uses it to stop early. Entries move
 * on insertion and removal, so an index or a pointer into a probed table is good only until the
 * next change.
 */
#include "runtime/hash.h"

#include <cstring>
#include <utility>

#include "runtime/memory_manager.h"

CHashValue::~CHashValue() = default;

namespace {

// Examples: 5 gives 8, 8 stays 8, and zero or a negative number gives 1. The result stops at 1 <<
// 30, since another shift would overflow. Powers of two let capacity minus one serve as the index
// mask.
int32_t RoundUpPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChainHash

namespace {

void DisposeValue(void* value, int32_t mode) {
  if (value == nullptr) return;
  switch (mode) {
    case kChainHashDeleteObject:
      delete static_cast<CHashValue*>(value);
      break;
    case kChainHashFreeBlock:
      MemoryManager::Release(value);
      break;
    case kChainHashDestroyInPlace: {
      auto* object = static_cast<CHashValue*>(value);
      // Yields the start of the most derived object, which can differ from the CHashValue pointer
      // under multiple inheritance. It has to be taken before the destructor runs, because the
      // dynamic type is gone afterwards.
      void* block = dynamic_cast<void*>(object);
      object->~CHashValue();
      MemoryManager::Release(block);
      break;
    }
    // Any other mode leaves the value alone, and whoever stored it stays responsible for it.
    default:
      break;
  }
}

// Masking also gives a valid bucket for negative keys: with mask 7, key -1 lands in bucket 7.
// Among nodes with the same key the oldest is found, since inserts append at the tail.
ChainHashNode* FindNode(const ChainHash* map, int32_t key) {
  if (map->m_buckets == nullptr) return nullptr;
  for (ChainHashNode* n = map->m_buckets[key & map->m_mask].m_head; n != nullptr; n = n->m_next) {
    if (n->m_key == key) return n;
  }
  return nullptr;
}

// Frees the node but not its value, so a caller that owns the value must read or dispose of it
// first.
void Unlink(ChainHash* map, ChainHashNode* node) {
  ChainHashBucket& b = map->m_buckets[node->m_key & map->m_mask];
  if (node->m_prev != nullptr) {
    node->m_prev->m_next = node->m_next;
  } else {
    b.m_head = node->m_next;
  }
  if (node->m_next != nullptr) {
    node->m_next->m_prev = node->m_prev;
  } else {
    b.m_tail = node->m_prev;
  }
  MemoryManager::Release(node);
  --map->m_count;
}

}  // namespace

void ChainHash_Init(ChainHash* map, int32_t bucketCount) {
  int32_t n = RoundUpPowerOfTwo(bucketCount);
  map->m_buckets = static_cast<ChainHashBucket*>(
      MemoryManager::Allocate(sizeof(ChainHashBucket) * static_cast<size_t>(n), __FILE__, __LINE__, true));
  map->m_mask = n - 1;
  map->m_count = 0;
}

// Afterwards lookups find nothing, but ChainHash_Insert needs buckets, so ChainHash_Init must run
// before the map is filled again.
void ChainHash_Free(ChainHash* map, int32_t mode) {
  if (map->m_buckets != nullptr) ChainHash_Clear(map, mode);
  MemoryManager::Release(map->m_buckets);
  map->m_buckets = nullptr;
  map->m_mask = 0;
  map->m_count = 0;
}

// No search for the key is made. Inserting key 5 with a and then with b keeps both: ChainHash_Find
// gives a, and after one ChainHash_Remove it gives b.
ChainHashNode* ChainHash_Insert(ChainHash* map, int32_t key, void* value) {
  auto* node = static_cast<ChainHashNode*>(
      MemoryManager::Allocate(sizeof(ChainHashNode), __FILE__, __LINE__, true));
  node->m_key = key;
  node->m_value = value;
  ChainHashBucket& b = map->m_buckets[key & map->m_mask];
  node->m_prev = b.m_tail;
  if (b.m_tail != nullptr) {
    b.m_tail->m_next = node;
  } else {
    b.m_head = node;
  }
  b.m_tail = node;
  ++map->m_count;
  return node;
}

void* ChainHash_Find(const ChainHash* map, int32_t key) {
  ChainHashNode* n = FindNode(map, key);
  return n != nullptr ? n->m_value : nullptr;
}

bool ChainHash_Remove(ChainHash* map, int32_t key) {
  ChainHashNode* n = FindNode(map, key);
  if (n == nullptr) return false;
  Unlink(map, n);
  return true;
}

bool ChainHash_Delete(ChainHash* map, int32_t key, int32_t mode) {
  ChainHashNode* n = FindNode(map, key);
  if (n == nullptr) return false;
  void* value = n->m_value;
  // The value is detached before disposal, so a destructor that looks up the same key gets null
  // from this node instead of the object being destroyed.
  n->m_value = nullptr;
  DisposeValue(value, mode);
  Unlink(map, n);
  return true;
}

void ChainHash_Clear(ChainHash* map, int32_t mode) {
  if (map->m_buckets == nullptr) return;
  for (int32_t i = map->m_mask; i >= 0; --i) {
    ChainHashBucket& b = map->m_buckets[i];
    ChainHashNode* n = b.m_head;
    // The bucket is emptied before any value is disposed of, so a destructor that searches the map
    // cannot walk into nodes that are already released.
    b.m_head = nullptr;
    b.m_tail = nullptr;
    while (n != nullptr) {
      ChainHashNode* next = n->m_next;
      DisposeValue(n->m_value, mode);
      MemoryManager::Release(n);
      --map->m_count;
      n = next;
    }
  }
}

void* ChainHashIter_Begin(ChainHashIter* it, ChainHash* map) {
  it->m_map = map;
  it->m_bucket = 0;
  it->m_node = nullptr;
  return ChainHashIter_Seek(it);
}

// The current node must still exist when this is called, because its m_next is followed. A null
// result may also be a stored null value; m_bucket is -1 only once the walk has ended.
void* ChainHashIter_Next(ChainHashIter* it) {
  if (it->m_bucket < 0) return nullptr;
  if (it->m_node != nullptr && it->m_node->m_next != nullptr) {
    it->m_node = it->m_node->m_next;
    return it->m_node->m_value;
  }
  ++it->m_bucket;
  return ChainHashIter_Seek(it);
}

// Looks from m_bucket onwards, that bucket included, which is why ChainHashIter_Next raises the
// number before calling.
void* ChainHashIter_Seek(ChainHashIter* it) {
  const ChainHash* map = it->m_map;
  if (it->m_bucket >= 0 && map != nullptr && map->m_buckets != nullptr) {
    for (int32_t i = it->m_bucket; i <= map->m_mask; ++i) {
      if (map->m_buckets[i].m_head != nullptr) {
        it->m_bucket = i;
        it->m_node = map->m_buckets[i].m_head;
        return it->m_node->m_value;
      }
    }
  }
  it->m_bucket = -1;
  it->m_node = nullptr;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// ProbeHash: one implementation over both entry kinds.

namespace {

constexpr uint32_t kHashMask = 0x7FFFFFFFu;
// NameHashOf masks this bit off, so a name's hash cannot be mistaken for a dead entry.
constexpr uint32_t kHashDeadBit = 0x80000000u;

inline uint32_t PropertyHash(int32_t key) { return PropertyMap_KeyHash(key); }

// 0 marks an empty entry, and it is what the empty text hashes to: such a name takes 1 instead.
inline uint32_t NameHashOf(const char* name) {
  const uint32_t hash = MurmurHash3_Text(name) & kHashMask;
  return hash != 0 ? hash : 1u;
}

inline bool IsLive(uint32_t hash) { return hash != 0 && (hash & kHashDeadBit) == 0; }

template <class Map>
inline uint32_t Distance(const Map* map, uint32_t index, uint32_t hash) {
  // Counts the steps from the home index forward, wrapping at the end of the array. With capacity
  // 8, home 6 and index 1 it gives (8 + 1 - 6) & 7 = 3.
  return (static_cast<uint32_t>(map->m_capacity) + index - (hash & static_cast<uint32_t>(map->m_mask))) &
         static_cast<uint32_t>(map->m_mask);
}

template <class Map, class Entry>
void InitEntries(Map* map, int32_t capacity) {
  int32_t n = RoundUpPowerOfTwo(capacity);
  map->m_entries = static_cast<Entry*>(
      MemoryManager::Allocate(sizeof(Entry) * static_cast<size_t>(n), __FILE__, __LINE__, true));
  map->m_capacity = n;
  map->m_mask = n - 1;
  map->m_count = 0;
  map->m_threshold = ProbeHash_Threshold(n);
}

// Robin Hood placement of the entry in hand; returns true when an entry with the same key took the
// new value instead of a new entry being added.
template <class Map, class Entry>
bool Place(Map* map, Entry hand) {
  const uint32_t mask = static_cast<uint32_t>(map->m_mask);
  Entry* entries = map->m_entries;
  uint32_t i = hand.m_hash & mask;
  uint32_t d = 0;
  // The loop ends only at an empty entry or a matching key, so callers must guarantee a free
  // entry; Insert and Grow do so through the threshold and the doubling.
  for (;;) {
    Entry& slot = entries[i];
    if (slot.m_hash == 0) {
      slot = hand;
      return false;
    }
    uint32_t e = Distance(map, i, slot.m_hash);
    // The entry further from home takes the slot. If the one in hand has come 2 steps and the
    // occupant only 1, they change places and the occupant travels on, counting from 1.
    if (e < d) {
      std::swap(slot, hand);
      // Equal keys share a home, so a duplicate can only sit where both distances agree, and the
      // ordering rule means it is met before any swap. For NameHash the keys compared here are
      // pointers, not text.
      d = e;
    } else if (e == d && slot.m_hash == hand.m_hash && slot.m_key == hand.m_key) {
      slot.m_key = hand.m_key;
      slot.m_value = hand.m_value;
      return true;
    }
    i = (i + 1) & mask;
    ++d;
  }
}

// The entry block doubles in place where the heap allows it; the live entries wait in a smaller
// scratch block taken after it. A new block beside the old one would leave the heap's top at about
// twice the final size, which the C library gives back to the system when the map goes, so every
// later build would fault its pages in again.
template <class Map, class Entry>
void Grow(Map* map) {
  const int32_t oldCapacity = map->m_capacity;
  const int32_t n = RoundUpPowerOfTwo(oldCapacity * 2);
  const size_t bytes = sizeof(Entry) * static_cast<size_t>(n);
  auto* entries = static_cast<Entry*>(MemoryManager::Reallocate(map->m_entries, bytes, __FILE__, __LINE__));
  if (entries == nullptr) MemoryManager_OutOfMemory(bytes);
  int32_t live = 0;
  // Only the first oldCapacity entries carry data after the reallocation, so the scans stop there.
  // The count sizes the scratch block exactly.
  for (int32_t i = 0; i < oldCapacity; ++i) live += IsLive(entries[i].m_hash) ? 1 : 0;
  Entry* scratch = nullptr;
  if (live > 0) {
    scratch = static_cast<Entry*>(
        MemoryManager::Allocate(sizeof(Entry) * static_cast<size_t>(live), __FILE__, __LINE__, false));
    int32_t k = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
      if (IsLive(entries[i].m_hash)) scratch[k++] = entries[i];
    }
  }
  // The whole block must be zero before anything is placed, both to drop the old positions and
  // because a zero hash is what Place takes as free.
  std::memset(static_cast<void*>(entries), 0, bytes);
  map->m_entries = entries;
  map->m_capacity = n;
  map->m_mask = n - 1;
  map->m_count = 0;
  map->m_threshold = ProbeHash_Threshold(n);
  // In the old index order, so the entries land where a fresh block would put them.
  for (int32_t k = 0; k < live; ++k) {
    Place(map, scratch[k]);
    ++map->m_count;
  }
  MemoryManager::Release(scratch);
}

template <class Map, class Entry>
void Insert(Map* map, const Entry& entry) {
  if (map->m_entries == nullptr) InitEntries<Map, Entry>(map, map->m_capacity > 0 ? map->m_capacity : 8);
  // Checked before the key is searched for, so merely replacing a value can grow the table too.
  // With capacity 8 the threshold is 4, so five entries fit and the next insert doubles the array
  // first.
  if (map->m_count > map->m_threshold) Grow<Map, Entry>(map);
  // Counted as new in advance and taken back when Place reports that an existing key received the
  // value.
  ++map->m_count;
  if (Place(map, entry)) --map->m_count;
}

// Probe from the hash's home; stops at an empty entry or once the occupant sits closer to its own
// home than the probe has come.
template <class Map, class Match>
int32_t FindIndex(const Map* map, uint32_t hash, Match match) {
  if (map->m_entries == nullptr) return -1;
  const uint32_t mask = static_cast<uint32_t>(map->m_mask);
  uint32_t i = hash & mask;
  for (uint32_t d = 0;; ++d) {
    const auto& slot = map->m_entries[i];
    if (slot.m_hash == 0) return -1;
    if (slot.m_hash == hash && match(slot)) return static_cast<int32_t>(i);
    // If the probe has come 3 steps and the occupant is only 1 from home, the wanted entry would
    // have taken this slot when placed, so it is absent. This also ends the search in a completely
    // full table.
    if (Distance(map, i, slot.m_hash) < d) return -1;
    i = (i + 1) & mask;
  }
}

template <class Map>
int32_t NextLive(const Map* map, int32_t from) {
  if (map->m_entries == nullptr || from < 0) return -1;
  for (int32_t i = from; i < map->m_capacity; ++i) {
    if (IsLive(map->m_entries[i].m_hash)) return i;
  }
  return -1;
}

// Scans from the start on each call, so visiting all entries by number takes quadratic time;
// PropertyMap_Next resumes where it stopped. The numbering follows array order, not insertion
// order, and can change with any insert or removal.
template <class Map>
int32_t NthLive(const Map* map, int32_t n) {
  if (n < 0 || n >= map->m_count || map->m_entries == nullptr) return -1;
  for (int32_t i = 0; i < map->m_capacity; ++i) {
    if (IsLive(map->m_entries[i].m_hash) && n-- == 0) return i;
  }
  return -1;
}

// Releases the entry block alone; whatever the values point to is untouched. With the capacity at
// 0, a later Insert starts again with 8 entries.
template <class Map>
void FreeEntries(Map* map) {
  MemoryManager::Release(map->m_entries);
  map->m_entries = nullptr;
  map->m_capacity = 0;
  map->m_count = 0;
  map->m_mask = 0;
  map->m_threshold = 0;
}

}  // namespace

// The fraction is cut off: capacity 16 gives 9.6 and so a threshold of 9.
int32_t ProbeHash_Threshold(int32_t capacity) {
  return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

void ProbeHash_Init(PropertyMap* map, int32_t capacity) {
  InitEntries<PropertyMap, PropertyMapEntry>(map, capacity);
}

void ProbeHash_Insert(PropertyMap* map, int32_t key, void* value) {
  Insert(map, PropertyMapEntry{value, key, PropertyHash(key)});
}

int32_t PropertyMap_FindIndex(const PropertyMap* map, int32_t key) {
  // The key is compared as well: a negative key and a positive one can share the 31-bit hash.
  return FindIndex(map, PropertyHash(key), [key](const PropertyMapEntry& e) { return e.m_key == key; });
}

// Start with *cursor at 0; it then holds the next index to examine. Removing the entry just
// returned can shift its successor into that index, behind the cursor, and the walk would miss it.
// At the end the cursor is parked at the capacity, so further calls keep answering null.
void* PropertyMap_Next(const PropertyMap* map, int32_t* cursor, int32_t* keyOut) {
  int32_t i = NextLive(map, *cursor);
  if (i < 0) {
    if (map->m_capacity > *cursor) *cursor = map->m_capacity;
    return nullptr;
  }
  *cursor = i + 1;
  if (keyOut != nullptr) *keyOut = map->m_entries[i].m_key;
  return map->m_entries[i].m_value;
}

void* PropertyMap_GetNth(const PropertyMap* map, int32_t n, int32_t* keyOut) {
  int32_t i = NthLive(map, n);
  if (i < 0) return nullptr;
  if (keyOut != nullptr) *keyOut = map->m_entries[i].m_key;
  return map->m_entries[i].m_value;
}

void PropertyMap_Grow(PropertyMap* map) { Grow<PropertyMap, PropertyMapEntry>(map); }

void PropertyMap_Free(PropertyMap* map) { FreeEntries(map); }

void NameHash_Init(NameHash* map, int32_t capacity) { InitEntries<NameHash, NameHashEntry>(map, capacity); }

// Stores the pointer and not a copy of the text, so the name must stay alive and unchanged while
// its entry exists.
void NameHash_Insert(NameHash* map, const char* name, int32_t value) {
  Insert(map, NameHashEntry{name, value, NameHashOf(name)});
}

int32_t NameHash_FindIndex(const NameHash* map, const char* name) {
  // A hash hit is confirmed by the text, so two names with one hash stay apart.
  return NameHash_FindIndexText(map, name);
}

int32_t NameHash_FindIndexText(const NameHash* map, const char* name) {
  return FindIndex(map, NameHashOf(name),
                   [name](const NameHashEntry& e) { return Text_Equal(e.m_key, name); });
}

// The result points into the entry block, so the value can be changed in place, but growth or a
// removal may leave the pointer stale.
int32_t* NameHash_GetNth(NameHash* map, int32_t n, const char** keyOut) {
  int32_t i = NthLive(map, n);
  if (i < 0) return nullptr;
  if (keyOut != nullptr) *keyOut = map->m_entries[i].m_key;
  return &map->m_entries[i].m_value;
}

void NameHash_Grow(NameHash* map) { Grow<NameHash, NameHashEntry>(map); }

namespace {

template <class Map, class Entry>
void RemoveAt(Map* map, int32_t index) {
  if (map->m_entries == nullptr || index < 0 || index >= map->m_capacity || map->m_entries[index].m_hash == 0) return;
  // Backward shift: each following entry that is not at its home moves one step back.
  uint32_t e = static_cast<uint32_t>(index);
  // Suppose indexes 3, 4 and 5 hold entries with homes 3, 3 and 4. Removing index 3 moves the
  // other two to 3 and 4 and clears 5. Closing the gap matters because FindIndex stops at the
  // first empty entry and would miss everything behind it.
  for (;;) {
    const uint32_t n = (e + 1) & static_cast<uint32_t>(map->m_mask);
    const Entry& next = map->m_entries[n];
    if (next.m_hash == 0 || Distance(map, n, next.m_hash) == 0) break;
    map->m_entries[e] = next;
    e = n;
  }
  map->m_entries[e] = Entry{};
  --map->m_count;
}

}  // namespace

void NameHash_RemoveAt(NameHash* map, int32_t index) { RemoveAt<NameHash, NameHashEntry>(map, index); }

void PropertyMap_RemoveAt(PropertyMap* map, int32_t index) { RemoveAt<PropertyMap, PropertyMapEntry>(map, index); }

void NameHash_Free(NameHash* map) { FreeEntries(map); }

// ---------------------------------------------------------------------------------------------

namespace {

// Valid for r from 1 to 31; with 0 the right shift would be by 32, which is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// The closing mix spreads every input bit over the whole word, which matters because the tables
// take their index from the low bits alone.
inline uint32_t Fmix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

uint32_t MurmurHash3_32(const void* bytes, size_t length, uint32_t seed) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  const size_t blocks = length / 4;
  constexpr uint32_t c1 = 0xcc9e2d51u;
  constexpr uint32_t c2 = 0x1b873593u;
  uint32_t h1 = seed;

  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t* p = data + i * 4;
    // Assembled byte by byte in little-endian order, so the hash is the same on any machine and
    // the input needs no alignment.
    uint32_t k1 = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    k1 *= c1;
    k1 = Rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = Rotl32(h1, 13);
    h1 = h1 * 5 + 0xe6546b64u;
  }

  const uint8_t* tail = data + blocks * 4;
  uint32_t k1 = 0;
  // Handles the 1 to 3 bytes left after the blocks: a length of 7 has one block and enters at case
  // 3, collecting all three before the multiply.
  switch (length & 3) {
    case 3:
      k1 ^= static_cast<uint32_t>(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k1 ^= static_cast<uint32_t>(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k1 ^= tail[0];
      k1 *= c1;
      k1 = Rotl32(k1, 15);
      k1 *= c2;
      h1 ^= k1;
      break;
    default:
      break;
  }

  // Mixing in the length separates inputs whose tails differ only by zero bytes, which add nothing
  // to k1.
  h1 ^= static_cast<uint32_t>(length);
  return Fmix32(h1);
}

uint32_t MurmurHash3_Text(const char* text) {
  if (text == nullptr) return MurmurHash3_32("", 0, 0);
  return MurmurHash3_32(text, std::strlen(text), 0);
}

// Null equals only null. MurmurHash3_Text gives null the hash of zero-length text, so this
// comparison is what keeps the two apart in a NameHash lookup.
bool Text_Equal(const char* a, const char* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return std::strcmp(a, b) == 0;
}
