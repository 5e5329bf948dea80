/*
 * Stores key and value pairs as nodes that sit both in bucket chains, which fix the walking order,
 * and in an open-addressed hash index, which serves lookup by key. Link and Unlink keep chains,
 * index, count and the optional real index in step, and ReleaseValues resets them together. A walk
 * takes buckets in ascending order and, within a bucket, nodes in order of insertion. Find needs
 * an equal hash, whereas FindNext and FindPrevious start from the first entry in walking order
 * that compares equal. Text forms and the id table build on these.
 */
#include "data/ds_map.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ds_core.h"
#include "data/checksum.h"
#include "data/ds_handlers.h"
#include "data/ds_list.h"
#include "data/ds_nested.h"
#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

// Each node is in two lists: the bucket chain gives the walking order, and sameNext links the
// nodes FindNode must compare for one hash.
struct DsMapNode {
  DsMapEntry entry;  // first: an entry pointer is its node's pointer
  uint32_t hash;
  DsMapNode* prev;      // bucket chain
  DsMapNode* next;
  DsMapNode* sameNext;  // next node of the same hash, in chain order
  uint64_t seq;         // insertion stamp
};

// The entries whose keys are reals or bools, by value, so that the first entry equal to a number
// (the reference point of find_next and find_previous) is found without walking the map. Values
// fall into cells of twice the precision, so every key within the precision of a number lies in
// the number's cell or a neighbouring one. Where the spacing of doubles exceeds the precision (and
// with a precision of 0) only equal values compare equal, and a value's cell is its own bits.
// int32 and int64 keys compare with numbers by other rules (single precision, truncation); while
// the map holds any, the walk answers.
struct DsMapRealIndex {
  double epsilon = 0;
  double width = 1;
  // Counts int32 and int64 keys, so the cells become usable again without a rebuild once the last
  // one goes.
  int32_t irregular = 0;
  // Bit patterns and cell numbers share this key space; a clash merely adds candidates, which
  // EntryAt compares anyway.
  std::unordered_map<int64_t, std::vector<DsMapNode*>> cells;

  static int64_t Bits(double x) {
    if (x == 0) x = 0;  // -0 and 0 are equal
    int64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  }
  // No other double lies within the precision of x.
  bool Exact(double x) const { return epsilon == 0 || std::fabs(x) * 0x1p-54 > epsilon; }
  // Below the exact range |x / width| stays under 2^53.
  int64_t CellOf(double x) const { return Exact(x) ? Bits(x) : static_cast<int64_t>(std::floor(x / width)); }
};

namespace {

constexpr int32_t kMapHeader = 402;
constexpr int32_t kMapHeaderOlder = 401;
constexpr int32_t kIndexMinCapacity = 16;

DsMapNode* NodeOf(const DsMapEntry* e) { return reinterpret_cast<DsMapNode*>(const_cast<DsMapEntry*>(e)); }

uint32_t HashDouble(double d) { return Crc32(&d, sizeof d); }

}  // namespace

// Bools and integers go through Value_GetReal, so they hash as the real of the same value.
// DsPrecision plays no part: two close but different reals normally get different hashes and so
// stay separate keys for Find.
uint32_t DsMap_KeyHash(const RValue* key) {
  switch (key->Kind()) {
    case VALUE_REAL:
      return HashDouble(key->real);
    case VALUE_STRING:
      return Crc32_String(key->str != nullptr ? key->str->m_text : nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
      return Crc32(&key->v64, sizeof key->v64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return 0;
    default:
      return HashDouble(Value_GetReal(const_cast<RValue*>(key)));
  }
}

// ---------------------------------------------------------------------------------------------
// Construction

DsMap::DsMap(int32_t bucketCount) {
  static std::atomic<uint64_t> s_lastSerial{0};
  m_serial = ++s_lastSerial;
  // A map needs at least one bucket; the count is otherwise taken as given (mask = count - 1).
  if (bucketCount < 1) bucketCount = 1;
  m_bucketCount = bucketCount;
  // hash & m_mask cannot pass the last bucket, whatever the count, but only a power of two reaches
  // all of them: a count of 6 gives mask 5, which reaches buckets 0, 1, 4 and 5.
  m_mask = static_cast<uint32_t>(bucketCount - 1);
}

// ---------------------------------------------------------------------------------------------
// Buckets: the small form or the full array

DsMap::Bucket* DsMap::FindBucket(uint32_t index) const {
  // The full array answers directly, possibly with an empty chain; the small form holds just the
  // buckets in use, so null there means an empty one.
  if (m_buckets != nullptr) return &m_buckets[index];
  for (int32_t i = 0; i < m_smallCount; ++i) {
    if (m_small[i].index == index) return const_cast<Bucket*>(&m_small[i].chain);
  }
  return nullptr;
}

DsMap::Bucket* DsMap::BucketFor(uint32_t index) {
  if (Bucket* b = FindBucket(index)) return b;
  // The small form is full and index is new to it, so the chains move to an array with a place for
  // every bucket. Those not copied are read as empty, so the block must start zeroed.
  if (m_smallCount == kSmallBuckets) {
    const size_t bytes = static_cast<size_t>(m_bucketCount) * sizeof(Bucket);
    m_buckets = static_cast<Bucket*>(MemoryManager::Allocate(bytes, __FILE__, __LINE__, true));
    if (m_buckets == nullptr) MemoryManager_OutOfMemory(bytes);
    for (int32_t i = 0; i < m_smallCount; ++i) m_buckets[m_small[i].index] = m_small[i].chain;
    m_smallCount = 0;
    return &m_buckets[index];
  }
  int32_t at = m_smallCount;
  // Insertion keeps the small form sorted by index, which gives it the same walking order as the
  // full array. The shift makes Bucket pointers taken earlier stale.
  while (at > 0 && m_small[at - 1].index > index) {
    m_small[at] = m_small[at - 1];
    --at;
  }
  m_small[at].index = index;
  m_small[at].chain.head = nullptr;
  m_small[at].chain.tail = nullptr;
  ++m_smallCount;
  return &m_small[at].chain;
}

void DsMap::DropEmptyBucket(uint32_t index) {
  if (m_buckets != nullptr) return;
  for (int32_t i = 0; i < m_smallCount; ++i) {
    if (m_small[i].index != index) continue;
    for (int32_t j = i + 1; j < m_smallCount; ++j) m_small[j - 1] = m_small[j];
    --m_smallCount;
    return;
  }
}

DsMapNode* DsMap::HeadAfter(uint32_t index) const {
  if (m_buckets == nullptr) {
    for (int32_t i = 0; i < m_smallCount; ++i) {
      if (m_small[i].index > index) return m_small[i].chain.head;
    }
    return nullptr;
  }
  for (int64_t b = static_cast<int64_t>(index) + 1; b < m_bucketCount; ++b) {
    if (m_buckets[b].head != nullptr) return m_buckets[b].head;
  }
  return nullptr;
}

DsMapNode* DsMap::TailBefore(uint32_t index) const {
  if (m_buckets == nullptr) {
    for (int32_t i = m_smallCount - 1; i >= 0; --i) {
      if (m_small[i].index < index) return m_small[i].chain.tail;
    }
    return nullptr;
  }
  for (int64_t b = static_cast<int64_t>(index) - 1; b >= 0; --b) {
    if (m_buckets[b].tail != nullptr) return m_buckets[b].tail;
  }
  return nullptr;
}

// Calls fn (bucket) for each bucket in ascending order (the small form: the non-empty ones).
template <typename Fn>
void DsMap::ForEachBucket(Fn fn) {
  if (m_buckets == nullptr) {
    for (int32_t i = 0; i < m_smallCount; ++i) fn(m_small[i].chain);
    return;
  }
  for (int32_t b = 0; b < m_bucketCount; ++b) fn(m_buckets[b]);
}

DsMap::~DsMap() {
  Clear();
  DropRealIndex();
  Memory_Free(m_buckets);
  Memory_Free(m_index);
}

// ---------------------------------------------------------------------------------------------
// Hash index

int32_t DsMap::IndexSlot(uint32_t hash) const {
  if (m_index == nullptr) return -1;
  const uint32_t mask = static_cast<uint32_t>(m_indexCapacity - 1);
  // The multiplier spreads the hash and the shift keeps the top bits of the product: with 16 slots
  // the shift is 28, leaving 4 bits, 0 to 15.
  uint32_t i = (hash * 0x9E3779B1u) >> m_indexShift;
  // Ends because IndexPut keeps at least half the slots empty, so a probe reaches a match or a
  // hole.
  while (true) {
    const IndexSlotRecord& s = m_index[i];
    if (s.head == nullptr) return -1;
    if (s.hash == hash) return static_cast<int32_t>(i);
    i = (i + 1) & mask;
  }
}

void DsMap::IndexGrow() {
  IndexSlotRecord* old = m_index;
  const int32_t oldCapacity = m_indexCapacity;
  // Doubling from 16 keeps the capacity a power of two, which the mask and the shift both need.
  const int32_t capacity = oldCapacity < kIndexMinCapacity ? kIndexMinCapacity : oldCapacity * 2;
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(IndexSlotRecord);
  m_index = static_cast<IndexSlotRecord*>(MemoryManager::Allocate(bytes, __FILE__, __LINE__, true));
  if (m_index == nullptr) MemoryManager_OutOfMemory(bytes);
  m_indexCapacity = capacity;
  int32_t shift = 32;
  for (int32_t c = capacity; c > 1; c >>= 1) --shift;
  m_indexShift = shift;
  m_indexUsed = 0;
  // Each hash is placed anew, since its home depends on the shift. The old records fill at most a
  // quarter of the new slots, so IndexPut does not grow again from here.
  for (int32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].head != nullptr) IndexPut(old[i].hash, old[i].head);
  }
  Memory_Free(old);
}

void DsMap::IndexPut(uint32_t hash, DsMapNode* head) {
  // At most half full: 16 slots take 8 hashes, and the ninth grows them to 32. The caller must
  // know that hash has no record yet, as a second one would stay hidden behind the first.
  if ((m_indexUsed + 1) * 2 > m_indexCapacity) IndexGrow();
  const uint32_t mask = static_cast<uint32_t>(m_indexCapacity - 1);
  uint32_t i = (hash * 0x9E3779B1u) >> m_indexShift;
  while (m_index[i].head != nullptr) i = (i + 1) & mask;
  m_index[i].hash = hash;
  m_index[i].head = head;
  ++m_indexUsed;
}

void DsMap::IndexErase(int32_t slot) {
  // Linear probing without tombstones: later entries of the run move back into the hole.
  const uint32_t mask = static_cast<uint32_t>(m_indexCapacity - 1);
  uint32_t hole = static_cast<uint32_t>(slot);
  uint32_t j = hole;
  while (true) {
    j = (j + 1) & mask;
    if (m_index[j].head == nullptr) break;
    // With 16 slots, a hole at 14 and an entry at 1: a home of 15 lets it stay, since its probe
    // starts past the hole; a home of 13 makes it move, since its probe would stop at the hole.
    const uint32_t home = (m_index[j].hash * 0x9E3779B1u) >> m_indexShift;
    // The entry may fill the hole unless its home lies cyclically within (hole, j].
    const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!homeBetween) {
      m_index[hole] = m_index[j];
      hole = j;
    }
  }
  m_index[hole].head = nullptr;
  m_index[hole].hash = 0;
  --m_indexUsed;
}

// ---------------------------------------------------------------------------------------------
// Chains

void DsMap::Link(DsMapNode* node) {
  // Chains grow at the tail, so within a bucket a smaller stamp means an earlier place; Before
  // relies on this.
  node->seq = m_nextSeq++;
  Bucket& b = *BucketFor(node->hash & m_mask);
  node->prev = b.tail;
  node->next = nullptr;
  if (b.tail != nullptr) {
    b.tail->next = node;
  } else {
    b.head = node;
  }
  b.tail = node;
  node->sameNext = nullptr;
  // Nodes of one hash share a bucket, so appending to the end of the hash list keeps it in chain
  // order, and the index needs one slot for each hash.
  const int32_t slot = IndexSlot(node->hash);
  if (slot < 0) {
    IndexPut(node->hash, node);
  } else {
    DsMapNode* last = m_index[slot].head;
    while (last->sameNext != nullptr) last = last->sameNext;
    last->sameNext = node;
  }
  ++m_count;
  if (m_realIndex != nullptr) RealIndexAdd(node);
}

// Takes node out of every structure but frees nothing; its key must still be intact, since the
// real index finds the cell by it.
void DsMap::Unlink(DsMapNode* node) {
  if (m_realIndex != nullptr) RealIndexRemove(node);
  Bucket& b = *FindBucket(node->hash & m_mask);
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    b.head = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    b.tail = node->prev;
  }
  // Dropping shifts the small form, so b must not be used after this.
  if (b.head == nullptr) DropEmptyBucket(node->hash & m_mask);
  const int32_t slot = IndexSlot(node->hash);
  if (slot >= 0) {
    DsMapNode*& head = m_index[slot].head;
    if (head == node) {
      if (node->sameNext != nullptr) {
        head = node->sameNext;
      } else {
        IndexErase(slot);
      }
    } else {
      for (DsMapNode* p = head; p != nullptr; p = p->sameNext) {
        if (p->sameNext == node) {
          p->sameNext = node->sameNext;
          break;
        }
      }
    }
  }
  --m_count;
}

DsMapNode* DsMap::FindNode(const RValue* key, uint32_t hash) const {
  const int32_t slot = IndexSlot(hash);
  if (slot < 0) return nullptr;
  // Different keys can share a hash, so each candidate is compared; the first equal one in chain
  // order is returned.
  for (DsMapNode* n = m_index[slot].head; n != nullptr; n = n->sameNext) {
    if (Value_Compare(&n->entry.key, key, DsPrecision) == 0) return n;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Entries

DsMapEntry* DsMap::Find(const RValue* key) const {
  DsMapNode* n = FindNode(key, DsMap_KeyHash(key));
  return n != nullptr ? &n->entry : nullptr;
}

// Links without looking for an equal key, so a key can occur twice; Find then gives the older
// entry until Delete takes it out.
void DsMap::Append(const RValue* key, const RValue* value) {
  auto* node = new DsMapNode();
  node->hash = DsMap_KeyHash(key);
  Value_Copy(&node->entry.key, key);
  Value_Copy(&node->entry.value, value);
  Link(node);
}

bool DsMap::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = DsMap_KeyHash(key);
  if (FindNode(key, hash) != nullptr) return false;
  auto* node = new DsMapNode();
  node->hash = hash;
  Value_Copy(&node->entry.key, key);
  Value_Copy(&node->entry.value, value);
  Link(node);
  return true;
}

void DsMap::Set(const RValue* key, const RValue* value, RValue* out) {
  const uint32_t hash = DsMap_KeyHash(key);
  DsMapNode* node = FindNode(key, hash);
  if (node == nullptr) {
    // A new key has no former value, so out receives the one being stored.
    if (out != nullptr) Ds_Store(out, value, true);
    node = new DsMapNode();
    node->hash = hash;
    Value_Copy(&node->entry.key, key);
    Value_Copy(&node->entry.value, value);
    Link(node);
    return;
  }
  if (out != nullptr) Ds_Store(out, &node->entry.value, true);
  // The new key may differ from the equal one it replaces, in kind for instance, so the node
  // leaves its cell under the old key and enters again under the new one.
  if (m_realIndex != nullptr) RealIndexRemove(node);
  Ds_Store(&node->entry.key, key, true);
  if (m_realIndex != nullptr) RealIndexAdd(node);
  Ds_Store(&node->entry.value, value, true);
}

// Keeps the stored key, where Set overwrites it; false means that the pair was added.
bool DsMap::Replace(const RValue* key, const RValue* value) {
  if (DsMapEntry* e = Find(key)) {
    Ds_Store(&e->value, value, true);
    return true;
  }
  Add(key, value);
  return false;
}

bool DsMap::AddPair(const char* key, double real, const char* valueText) {
  RValue k;
  Value_Clear(&k);
  Value_SetString(&k, key);
  RValue v;
  Value_Clear(&v);
  if (valueText != nullptr) {
    Value_SetString(&v, valueText);
  } else {
    Value_SetReal(&v, real);
  }
  const bool added = Add(&k, &v);
  Value_Free(&k);
  Value_Free(&v);
  return added;
}

void DsMap::Delete(const RValue* key) {
  DsMapNode* node = FindNode(key, DsMap_KeyHash(key));
  if (node == nullptr) return;
  Unlink(node);
  Value_Free(&node->entry.key);
  Value_Free(&node->entry.value);
  delete node;
}

void DsMap::ReleaseValues(DsOwnedList* owned) {
  // The real index points at nodes, so it goes before they do.
  DropRealIndex();
  ForEachBucket([&](Bucket& b) {
    DsMapNode* n = b.head;
    while (n != nullptr) {
      DsMapNode* next = n->next;
      // Marks are read while the value is still there; with a null owned, nested structures are
      // not gathered.
      if (owned != nullptr) owned->AddMarked(n->entry.value);
      Value_Free(&n->entry.key);
      Value_Free(&n->entry.value);
      delete n;
      n = next;
    }
    b.head = nullptr;
    b.tail = nullptr;
  });
  m_smallCount = 0;
  if (m_index != nullptr) {
    std::memset(static_cast<void*>(m_index), 0, static_cast<size_t>(m_indexCapacity) * sizeof(IndexSlotRecord));
  }
  m_indexUsed = 0;
  m_count = 0;
}

void DsMap::Clear() {
  // The map is already empty when Ds_DestroyOwned runs, so a nested structure whose marks lead
  // back here finds no entries.
  DsLock lock;
  DsOwnedList owned;
  ReleaseValues(&owned);
  Ds_DestroyOwned(&owned, this);
}

void DsMap::Copy(const DsMap* source) {
  // A null source leaves the map as it is, unlike CDS_List::Copy, which clears.
  if (source == nullptr || source == this) return;
  Ds_CopyMap(this, source);
}

// ---------------------------------------------------------------------------------------------
// Iteration

DsMapEntry* DsMap::FindFirst() const {
  DsMapNode* n = nullptr;
  if (m_buckets == nullptr) {
    if (m_smallCount > 0) n = m_small[0].chain.head;
  } else if (m_buckets[0].head != nullptr) {
    n = m_buckets[0].head;
  } else {
    n = HeadAfter(0);
  }
  return n != nullptr ? &n->entry : nullptr;
}

DsMapEntry* DsMap::FindLast() const {
  DsMapNode* n = nullptr;
  if (m_buckets == nullptr) {
    if (m_smallCount > 0) n = m_small[m_smallCount - 1].chain.tail;
  } else if (m_buckets[m_bucketCount - 1].tail != nullptr) {
    n = m_buckets[m_bucketCount - 1].tail;
  } else {
    n = TailBefore(static_cast<uint32_t>(m_bucketCount - 1));
  }
  return n != nullptr ? &n->entry : nullptr;
}

// e must be an entry of this map: its node gives the chain link and, at the chain's end, the
// bucket to go on from.
DsMapEntry* DsMap::Next(const DsMapEntry* e) const {
  const DsMapNode* n = NodeOf(e);
  if (n->next != nullptr) return &n->next->entry;
  DsMapNode* after = HeadAfter(n->hash & m_mask);
  return after != nullptr ? &after->entry : nullptr;
}

DsMapEntry* DsMap::Previous(const DsMapEntry* e) const {
  const DsMapNode* n = NodeOf(e);
  if (n->prev != nullptr) return &n->prev->entry;
  DsMapNode* before = TailBefore(n->hash & m_mask);
  return before != nullptr ? &before->entry : nullptr;
}

bool DsMap::Before(const DsMapNode* a, const DsMapNode* b) const {
  const uint32_t ba = a->hash & m_mask;
  const uint32_t bb = b->hash & m_mask;
  return ba < bb || (ba == bb && a->seq < b->seq);
}

void DsMap::DropRealIndex() const {
  delete m_realIndex;
  m_realIndex = nullptr;
}

void DsMap::RealIndexAdd(DsMapNode* node) const {
  // Infinities and NaN get no cell, as EntryAt answers for them without looking in the cells.
  const uint32_t k = node->entry.key.Kind();
  if (k == VALUE_INT32 || k == VALUE_INT64) {
    ++m_realIndex->irregular;
  } else if ((k == VALUE_REAL || k == VALUE_BOOL) && std::isfinite(node->entry.key.real)) {
    m_realIndex->cells[m_realIndex->CellOf(node->entry.key.real)].push_back(node);
  }
}

void DsMap::RealIndexRemove(DsMapNode* node) const {
  const uint32_t k = node->entry.key.Kind();
  if (k == VALUE_INT32 || k == VALUE_INT64) {
    --m_realIndex->irregular;
  } else if ((k == VALUE_REAL || k == VALUE_BOOL) && std::isfinite(node->entry.key.real)) {
    auto it = m_realIndex->cells.find(m_realIndex->CellOf(node->entry.key.real));
    if (it == m_realIndex->cells.end()) return;
    std::vector<DsMapNode*>& nodes = it->second;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i] == node) {
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (nodes.empty()) m_realIndex->cells.erase(it);
  }
}

DsMapRealIndex* DsMap::RealIndex() const {
  const double eps = DsPrecision;
  // A cell is twice the precision wide; when that overflows, null sends the caller to the walk.
  if (!std::isfinite(eps * 2)) return nullptr;
  if (m_realIndex != nullptr && m_realIndex->epsilon != eps) DropRealIndex();
  // Built on the first search by number, then kept in step by Link, Unlink and Set.
  if (m_realIndex == nullptr) {
    m_realIndex = new DsMapRealIndex();
    m_realIndex->epsilon = eps;
    m_realIndex->width = eps > 0 ? eps * 2 : 1.0;
    for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) RealIndexAdd(NodeOf(e));
  }
  return m_realIndex->irregular == 0 ? m_realIndex : nullptr;
}

// Finds the first equal entry in walking order, which can differ from what Find gives: a real key
// within DsPrecision of the number matches here even if its hash differs.
DsMapNode* DsMap::EntryAt(const RValue* key) const {
  switch (key->Kind()) {
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      // Keys equal to these have equal hashes, so the first equal one in its chain is the first
      // overall.
      return FindNode(key, DsMap_KeyHash(key));
    case VALUE_REAL:
    case VALUE_BOOL:
      if (const DsMapRealIndex* index = RealIndex()) {
        const double q = key->real;
        // Nothing is within a finite precision of an infinity or NaN.
        if (!std::isfinite(q)) return nullptr;
        DsMapNode* best = nullptr;
        auto visit = [&](int64_t cell) {
          auto it = index->cells.find(cell);
          if (it == index->cells.end()) return;
          for (DsMapNode* n : it->second) {
            // The compare works on a copy whose mark bits are cut; the stored key keeps them.
            RValue k = n->entry.key;
            k.kind &= kValueKindMask;
            // Cells are not kept in walking order, so the earliest match is picked with Before.
            if (Value_Compare(&k, key, DsPrecision) == 0 && (best == nullptr || Before(n, best))) best = n;
          }
        };
        if (index->Exact(q)) {
          visit(index->CellOf(q));
        } else {
          // A key equal to q lies within the precision of q, give or take the rounding of the
          // difference; the slack covers that and the rounding of the bounds themselves. Cells
          // grow with the quotient, so the keys' cells lie between the bounds' cells (one or two).
          const double reach = index->epsilon + (std::fabs(q) + index->epsilon) * 0x1p-48;
          // With a precision of 0.5 a cell is 1 wide: for q = 3.2 the bounds are about 2.7 and
          // 3.7, so cells 2 and 3 are visited and a key of 2.8 is found in cell 2.
          const auto lo = static_cast<int64_t>(std::floor((q - reach) / index->width));
          const auto hi = static_cast<int64_t>(std::floor((q + reach) / index->width));
          for (int64_t c = lo; c <= hi; ++c) visit(c);
        }
        return best;
      }
      break;
    default:
      break;
  }
  // Other kinds, and numbers the index cannot answer for, take the linear walk; its first match is
  // the earliest entry.
  for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
    RValue k = e->key;
    k.kind &= kValueKindMask;
    if (Value_Compare(&k, key, DsPrecision) == 0) return NodeOf(e);
  }
  return nullptr;
}

DsMapEntry* DsMap::FindNext(const RValue* key) const {
  DsMapNode* n = EntryAt(key);
  return n != nullptr ? Next(&n->entry) : nullptr;
}

DsMapEntry* DsMap::FindPrevious(const RValue* key) const {
  DsMapNode* n = EntryAt(key);
  return n != nullptr ? Previous(&n->entry) : nullptr;
}

void DsMap::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
    mark(&e->key, bitmap, count);
    mark(&e->value, bitmap, count);
  }
}

// ---------------------------------------------------------------------------------------------
// Text forms

char* DsMap::WriteText() const {
  ByteStream s;
  s.WriteInt(kMapHeader);
  s.WriteInt(m_count);
  for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
    WriteValue(&s, &e->key);
    WriteValue(&s, &e->value);
  }
  return s.ToHex();
}

namespace {

// The terminator counts as an end, which keeps the scan in ReadColonBytes inside the text.
bool IsFieldEnd(char c) { return c == '\0' || c == ':' || c == ','; }

uint8_t ColonDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Pairs of digits up to the field's end; a digit without a partner is dropped.
std::string ReadColonBytes(const char** cursor) {
  std::string bytes;
  const char* p = *cursor;
  while (!IsFieldEnd(*p)) {
    const char hi = *p++;
    if (IsFieldEnd(*p)) break;
    const char lo = *p++;
    bytes.push_back(static_cast<char>((ColonDigit(hi) << 4) | ColonDigit(lo)));
  }
  *cursor = p;
  return bytes;
}

void ColonField(const char** cursor, bool isString, RValue* out) {
  const std::string bytes = ReadColonBytes(cursor);
  if (isString) {
    Value_SetString(out, bytes.c_str());
    return;
  }
  // The double's bytes from the most significant down; bytes not given are 0.
  uint8_t raw[8] = {0};
  // The first byte given goes to raw[7], the top byte of a little-endian double: 3FF0 fills raw[7]
  // and raw[6] and gives 1.0.
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) raw[7 - i] = static_cast<uint8_t>(bytes[i]);
  double d;
  std::memcpy(&d, raw, sizeof d);
  Value_SetReal(out, d);
}

}  // namespace

// Reads entries of a flag, a key and a value. Bit 0 of the flag character means a string key and
// bit 1 a string value: in 3:41:42 the character 3 (0x33) sets both, so key A gets value B.
void DsMap::ReadColonForm(const char* text) {
  const char* p = text;
  while (*p != '\0') {
    const auto flag = static_cast<uint8_t>(*p++);
    if (*p == '\0') break;
    ++p;  // ':'
    RValue key;
    Value_Clear(&key);
    RValue value;
    Value_Clear(&value);
    ColonField(&p, (flag & 1u) != 0, &key);
    if (*p == '\0') {
      Value_Free(&key);
      break;  // the text ends inside the entry
    }
    ++p;
    ColonField(&p, (flag & 2u) != 0, &value);
    // Append keeps a repeated key as a second entry, where Add in the hex form drops it.
    Append(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
    // At the end of the text p stays on the terminator for the loop to see.
    if (*p != '\0') ++p;
  }
}

bool DsMap::ReadText(const char* text) {
  // Clears before looking at the text, so a refused text leaves the map empty.
  Clear();
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
  // A colon cannot be the second digit of a hex text, so it tells the two forms apart.
  if (text[1] == ':') {
    ReadColonForm(text);
    return true;
  }
  ByteStream s;
  s.FromHex(text);
  const int32_t header = s.ReadInt();
  if (header != kMapHeader && header != kMapHeaderOlder) return false;
  DsReader r;
  r.stream = &s;
  r.mode = kDsReadCurrent;
  const int32_t n = s.ReadInt();
  if (n <= 0) return true;
  // A key and a value take at least their two kind words; a text cut short reads zeros for the rest.
  if (!Ds_AcceptCount(&r, n, 8)) return false;
  RValue key;
  Value_Clear(&key);
  RValue value;
  Value_Clear(&value);
  for (int32_t i = 0; i < n; ++i) {
    ReadValue(&key, &r);
    ReadValue(&value, &r);
    if (r.failed) break;
    Add(&key, &value);
  }
  Value_Free(&key);
  Value_Free(&value);
  if (r.failed) {
    // Nothing read from a text is marked, so nothing nested goes with it.
    ReleaseValues(nullptr);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Table

int32_t AllocDsMapSlot() {
  DsLock lock;
  return DsMapTable.TakeSlot();
}

DsMap* DsMap_Find(int32_t id) { return static_cast<DsMap*>(DsMapTable.Find(id)); }

void DsMap_DestroyId(int32_t id) {
  // Held over the range check, the slot and the delete; the destructor's Clear locks again, so
  // DsLock has to nest within one thread.
  DsLock lock;
  if (id < 0 || id >= DsMapTable.count) {
    Ds_ReportBadId();
    return;
  }
  auto* map = static_cast<DsMap*>(DsMapTable.slots[id]);
  if (map == nullptr) return;
  // Out of its slot first, so that marks leading back to it find nothing to destroy.
  DsMapTable.slots[id] = nullptr;
  delete map;
}
