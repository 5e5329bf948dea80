// Hash maps of the runtime: a chained map with integer keys and two open-addressing Robin Hood maps
// (integer keys for object properties, text keys for names), plus the text hash they use.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// ChainHash: buckets of doubly linked nodes; keys are not unique and a lookup finds the first.

// Values that a map disposes of with modes 1 and 3 derive from this; store them as CHashValue*
// (converted to the base before becoming the map's void* value).
class CHashValue {
 public:
  virtual ~CHashValue();
};

struct ChainHashNode {
  ChainHashNode* m_prev;
  ChainHashNode* m_next;
  int32_t m_key;
  void* m_value;
};

struct ChainHashBucket {
  ChainHashNode* m_head;
  ChainHashNode* m_tail;
};

struct ChainHash {
  ChainHashBucket* m_buckets = nullptr;
  int32_t m_mask = 0;   // bucket count - 1
  int32_t m_count = 0;
};

// Disposal of values by Delete and Clear: 1 deleting destructor, 2 release the block, 3 destructor
// then release the block; any other mode leaves the value alone.
enum : int32_t {
  kChainHashKeep = 0,
  kChainHashDeleteObject = 1,
  kChainHashFreeBlock = 2,
  kChainHashDestroyInPlace = 3,
};

// Makes the bucket array (bucketCount is rounded up to a power of two) cleared.
void ChainHash_Init(ChainHash* map, int32_t bucketCount);
// Clears with the mode, then releases the bucket array.
void ChainHash_Free(ChainHash* map, int32_t mode);
ChainHashNode* ChainHash_Insert(ChainHash* map, int32_t key, void* value);
// Value of the first node with the key, null when absent.
void* ChainHash_Find(const ChainHash* map, int32_t key);
bool ChainHash_Remove(ChainHash* map, int32_t key);
bool ChainHash_Delete(ChainHash* map, int32_t key, int32_t mode);
void ChainHash_Clear(ChainHash* map, int32_t mode);

struct ChainHashIter {
  int32_t m_bucket = -1;  // -1 once finished
  ChainHashNode* m_node = nullptr;
  ChainHash* m_map = nullptr;
};

void* ChainHashIter_Begin(ChainHashIter* it, ChainHash* map);
void* ChainHashIter_Next(ChainHashIter* it);
// From the iterator's bucket onward, the head of the first non-empty bucket becomes current.
void* ChainHashIter_Seek(ChainHashIter* it);

// ---------------------------------------------------------------------------------------------
// ProbeHash: open addressing with Robin Hood insertion. A stored hash of 0 marks an empty entry;
// hashes have the top bit cleared. The map doubles when an insert finds more entries than
// capacity * 0.6.

struct PropertyMapEntry {
  void* m_value;  // a 16-byte value cell
  int32_t m_key;
  uint32_t m_hash;
};

// Integer keys (variable slots); the hash of a key is key + 1.
struct PropertyMap {
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_threshold = 0;
  PropertyMapEntry* m_entries = nullptr;
};

struct NameHashEntry {
  const char* m_key;  // not owned
  int32_t m_value;
  uint32_t m_hash;
};

// Text keys hashed with MurmurHash3; the map holds the caller's pointers.
struct NameHash {
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_mask = 0;
  int32_t m_threshold = 0;
  NameHashEntry* m_entries = nullptr;
};

// Grow threshold for a capacity: capacity * 0.6 in single precision, truncated.
int32_t ProbeHash_Threshold(int32_t capacity);

// (Re)allocates the entries at the given capacity (rounded up to a power of two), all empty.
// Entries a map held before are not released: Free first when re-initialising.
void ProbeHash_Init(PropertyMap* map, int32_t capacity);
void ProbeHash_Insert(PropertyMap* map, int32_t key, void* value);
int32_t PropertyMap_FindIndex(const PropertyMap* map, int32_t key);
// The stored hash of an integer key. 0 marks an empty entry: keys -1 and 0x7FFFFFFF, which would
// hash to it, take 1 instead.
inline uint32_t PropertyMap_KeyHash(int32_t key) {
  const uint32_t hash = (static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFFu;
  return hash != 0 ? hash : 1u;
}
// The value of a key that sits at its home entry, else null: a quick look for keys that seldom
// collide (a locals object's slots); PropertyMap_FindIndex looks the whole way.
inline void* PropertyMap_HomeValue(const PropertyMap* map, int32_t key) {
  if (map == nullptr || map->m_entries == nullptr) return nullptr;
  const uint32_t hash = PropertyMap_KeyHash(key);
  const PropertyMapEntry& e = map->m_entries[hash & static_cast<uint32_t>(map->m_mask)];
  return e.m_hash == hash && e.m_key == key ? e.m_value : nullptr;
}
// Value of the next occupied entry at or after *cursor; the cursor moves past it.
void* PropertyMap_Next(const PropertyMap* map, int32_t* cursor, int32_t* keyOut);
void* PropertyMap_GetNth(const PropertyMap* map, int32_t n, int32_t* keyOut);
void PropertyMap_Grow(PropertyMap* map);
// Empties the entry at that index and shifts the entries of its probe run back into place.
void PropertyMap_RemoveAt(PropertyMap* map, int32_t index);
void PropertyMap_Free(PropertyMap* map);

void NameHash_Init(NameHash* map, int32_t capacity);
// A key equal to an entry's pointer replaces its value; the same text in another buffer adds an entry.
void NameHash_Insert(NameHash* map, const char* name, int32_t value);
// Index of the first entry along the probe whose text equals the name, -1 when absent.
int32_t NameHash_FindIndex(const NameHash* map, const char* name);
int32_t NameHash_FindIndexText(const NameHash* map, const char* name);
int32_t* NameHash_GetNth(NameHash* map, int32_t n, const char** keyOut);
void NameHash_Grow(NameHash* map);
// Empties the entry at that index and shifts the entries of its probe run back into place.
void NameHash_RemoveAt(NameHash* map, int32_t index);
void NameHash_Free(NameHash* map);

// ---------------------------------------------------------------------------------------------

uint32_t MurmurHash3_32(const void* bytes, size_t length, uint32_t seed);
// Seed 0 over the text's bytes without the terminator; a null text hashes as empty.
uint32_t MurmurHash3_Text(const char* text);
// Byte-wise equality of two terminated texts; null equals only null.
bool Text_Equal(const char* a, const char* b);
