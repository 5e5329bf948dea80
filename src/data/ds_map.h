// Maps: any value as a key, iterated bucket by bucket (the key's hash masked by the bucket count)
// and in insertion order within a bucket. The bucket array is fixed at creation; a separate index
// from hash to entries keeps lookups fast however many entries a bucket holds.
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"
#include "runtime/value.h"

struct DsOwnedList;
struct DsMapNode;
struct DsMapRealIndex;

struct DsMapEntry {
  RValue key;
  RValue value;
};

// The 32-bit hash of a key, by its kind (reals and numbers over the double's bytes, strings over
// their text, references over their payload; undefined and unset give 0).
uint32_t DsMap_KeyHash(const RValue* key);

class DsMap {
 public:
  DsMap() : DsMap(256) {}
  explicit DsMap(int32_t bucketCount);
  ~DsMap();  // clears (destroying owned structures), then frees the buckets
  DsMap(const DsMap&) = delete;
  DsMap& operator=(const DsMap&) = delete;

  DsMapEntry* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  int32_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  int32_t BucketCount() const { return m_bucketCount; }
  // Unique per map made in this process: tells a map apart from a later one in the same slot (or at
  // the same address).
  uint64_t Serial() const { return m_serial; }

  // A new entry when the key is absent (true); a present key keeps its value (false).
  bool Add(const RValue* key, const RValue* value);
  // Stores the pair; out (when given) receives the value that was stored, or the new one.
  void Set(const RValue* key, const RValue* value, RValue* out);
  // Replaces the value of a present key (true), else adds the pair (false).
  bool Replace(const RValue* key, const RValue* value);
  // A string key; the value is the string of valueText, or the real when valueText is null.
  bool AddPair(const char* key, double real, const char* valueText);
  // Removes the entry; a structure its value owns is not destroyed.
  void Delete(const RValue* key);
  // Empties the map under DsMutex, destroying the structures its values own.
  void Clear();
  // Becomes a copy of the source in the source's order. Nested structures the source owns are
  // copied too, so each map owns its own.
  void Copy(const DsMap* source);

  DsMapEntry* FindFirst() const;
  DsMapEntry* FindLast() const;
  DsMapEntry* FindNext(const RValue* key) const;
  DsMapEntry* FindPrevious(const RValue* key) const;
  // Iteration order: the entry after or before e (null at the end).
  DsMapEntry* Next(const DsMapEntry* e) const;
  DsMapEntry* Previous(const DsMapEntry* e) const;

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

  char* WriteText() const;
  // Clears first; false for an absent or short text, a foreign header or a malformed text.
  bool ReadText(const char* text);

  // A new entry without looking for an equal key.
  void Append(const RValue* key, const RValue* value);
  // Releases every entry, adding the structures values own to `owned` (null: none are
  // collected, so nothing nested is destroyed later).
  void ReleaseValues(DsOwnedList* owned);

 private:
  DsMapNode* FindNode(const RValue* key, uint32_t hash) const;
  DsMapNode* EntryAt(const RValue* key) const;  // first equal key in iteration order
  // Reals and bools by value, built by the first walk that needs it and kept up to date after;
  // null while it cannot answer (see EntryAt).
  DsMapRealIndex* RealIndex() const;
  void RealIndexAdd(DsMapNode* node) const;
  void RealIndexRemove(DsMapNode* node) const;
  void DropRealIndex() const;
  bool Before(const DsMapNode* a, const DsMapNode* b) const;
  void Link(DsMapNode* node);
  void Unlink(DsMapNode* node);
  void ReadColonForm(const char* text);

  // Index from hash to the first node of that hash (in chain order).
  int32_t IndexSlot(uint32_t hash) const;
  void IndexPut(uint32_t hash, DsMapNode* head);
  void IndexErase(int32_t slot);
  void IndexGrow();

  struct Bucket {
    DsMapNode* head;
    DsMapNode* tail;
  };
  // Until more than kSmallBuckets buckets hold entries, the non-empty ones are kept here in
  // ascending order instead of in a full bucket array (most maps, those of JSON objects above
  // all, hold a handful of entries).
  static constexpr int32_t kSmallBuckets = 8;
  struct SmallBucket {
    uint32_t index;
    Bucket chain;
  };
  Bucket* BucketFor(uint32_t index);            // the bucket to append to, made when missing
  Bucket* FindBucket(uint32_t index) const;     // null when the bucket is empty (small form)
  void DropEmptyBucket(uint32_t index);         // small form: forget a bucket that emptied
  DsMapNode* HeadAfter(uint32_t index) const;   // first node of the next non-empty bucket
  DsMapNode* TailBefore(uint32_t index) const;  // last node of the previous non-empty bucket
  template <typename Fn>
  void ForEachBucket(Fn fn);
  struct IndexSlotRecord {
    uint32_t hash;
    DsMapNode* head;  // null: empty
  };

  Bucket* m_buckets = nullptr;  // null while the small form holds the buckets
  SmallBucket m_small[kSmallBuckets];
  int32_t m_smallCount = 0;
  int32_t m_bucketCount = 0;
  uint32_t m_mask = 0;
  int32_t m_count = 0;
  IndexSlotRecord* m_index = nullptr;
  int32_t m_indexCapacity = 0;  // power of two
  int32_t m_indexUsed = 0;
  int32_t m_indexShift = 32;
  uint64_t m_nextSeq = 0;  // insertion stamps: within a bucket, chain order is stamp order
  mutable DsMapRealIndex* m_realIndex = nullptr;
  uint64_t m_serial = 0;
};

// The one allocator of map ids: the lowest empty slot (or a new one), under DsMutex. The caller
// stores its map there while still holding the lock.
int32_t AllocDsMapSlot();
// The map of an id, reporting a bad one (call under DsMutex).
DsMap* DsMap_Find(int32_t id);
// ds_map_destroy without a script call: an id outside the table reports, an empty slot is ignored.
void DsMap_DestroyId(int32_t id);

void DsMap_RegisterBuiltins();

