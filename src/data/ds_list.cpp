/*
 * Holds values in order in one growable block, of which the first m_count slots are in use. Calls
 * that may grow or shift the block hold a copy of the incoming value first, and those that move or
 * reorder stored values then pass them to the rehoming helpers. Clearing empties the list before
 * it destroys the structures its marks owned, so that destruction runs against an empty list. The
 * functions at the end work by id through DsListTable.
 */
#include "data/ds_list.h"

#include <cstring>
#include <memory>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_nested.h"
#include "data/ds_serialise.h"
#include "data/ds_sort.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kListHeader = 302;
constexpr int32_t kListHeaderOlder = 301;
// Beyond this an index cannot be given room (the slot count would overflow).
constexpr int32_t kMaxListIndex = 0x7FFFFFFF - 64;

// Takes a copy before the block may move: the value can live in it.
void Hold(RValue* held, const RValue* v) {
  held->v64 = 0;
  Value_Copy(held, v);
}

}  // namespace

CDS_List::~CDS_List() {
  Clear();
  Memory_Free(m_items);
}

void CDS_List::Grow(int32_t capacity) {
  Ds_GrowValues(&m_items, m_capacity, capacity);
  m_capacity = capacity;
}

void CDS_List::Add(const RValue* value) {
  RValue held;
  Hold(&held, value);
  if (m_count >= m_capacity) {
    if (m_count > kMaxListIndex) MemoryManager_OutOfMemory(static_cast<size_t>(m_count) * sizeof(RValue));
    // Growing by an eighth keeps copying rare on long lists, with 16 as the floor: a full block of
    // 80 grows to 96, one of 800 to 900.
    const int32_t step = m_capacity / 8 > 16 ? m_capacity / 8 : 16;
    Grow(m_count + step);
  }
  RValue* slot = &m_items[m_count];
  Ds_ReleaseShared(slot);
  Ds_MoveInto(slot, &held);
  ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
  // index may equal m_count, which appends; other places outside the list are ignored.
  if (index < 0 || index > m_count) return;
  RValue held;
  Hold(&held, value);
  if (m_count >= m_capacity) {
    if (m_count > kMaxListIndex) MemoryManager_OutOfMemory(static_cast<size_t>(m_count) * sizeof(RValue));
    Grow(m_count + 16);
  }
  std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index],
               static_cast<size_t>(m_count - index) * sizeof(RValue));
  // After the shift this slot still has the bits of the value now one place up; zeroing it leaves
  // that value with one holder before the new one moves in.
  std::memset(static_cast<void*>(&m_items[index]), 0, sizeof(RValue));
  Ds_MoveInto(&m_items[index], &held);
  ++m_count;
  // Only the values after the new one moved.
  Ds_RehomeMoved(m_items, m_count, index + 1, m_count);
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* old) {
  if (index < 0) return;
  if (index > kMaxListIndex) MemoryManager_OutOfMemory(static_cast<size_t>(index) * sizeof(RValue));
  RValue held;
  Hold(&held, value);
  // A place past the end extends the list: index 5 on a list of 2 makes the count 6, and a growth
  // then asks for 22 slots.
  if (index >= m_count) m_count = index + 1;
  if (m_count >= m_capacity) Grow(m_count + 16);
  RValue* slot = &m_items[index];
  // The former value is handed to old before the slot lets go of it.
  if (old != nullptr) Ds_Store(old, slot, true);
  Ds_ReleaseShared(slot);
  Ds_MoveInto(slot, &held);
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= m_count) return;
  Ds_Store(&m_items[index], value, true);
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= m_count) return;
  Value_Free(&m_items[index]);
  std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1],
               static_cast<size_t>(m_count - index - 1) * sizeof(RValue));
  // The last slot may now repeat its neighbour's bits, so it is zeroed to keep one value from
  // being held twice.
  std::memset(static_cast<void*>(&m_items[m_count - 1]), 0, sizeof(RValue));
  --m_count;
  // Only the values after the deleted one moved.
  Ds_RehomeMoved(m_items, m_count + 1, index, m_count);
}

void CDS_List::ReleaseValues(DsOwnedList* owned) {
  for (int32_t i = 0; i < m_count; ++i) {
    RValue& v = m_items[i];
    // AddMarked has to see the marks, so they are cut from the kind word only afterwards, ahead of
    // Value_Free.
    owned->AddMarked(v);
    v.kind &= 0x0000FFFFu;
    Value_Free(&v);
    Value_Clear(&v);
  }
  m_count = 0;
}

void CDS_List::Clear() {
  DsLock lock;
  DsOwnedList owned;
  ReleaseValues(&owned);
  Ds_DestroyOwned(&owned, this);
}

void CDS_List::Adopt(RValue* items, int32_t capacity, int32_t count) {
  Memory_Free(m_items);
  m_items = items;
  m_capacity = capacity;
  m_count = count;
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  Ds_CopyList(this, source);
}

// Linear search: the first value equal within DsPrecision wins, and -1 means none.
int32_t CDS_List::FindIndex(const RValue* value) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (Value_Compare(&m_items[i], value, DsPrecision) == 0) return i;
  }
  return -1;
}

// Works out an order of places first, then rearranges m_items from it; the arrays are rehomed last
// because their slots changed.
void CDS_List::Sort(bool ascending) {
  if (m_count < 2) return;
  // Every place is written by the sort.
  std::unique_ptr<int32_t[]> order(new int32_t[static_cast<size_t>(m_count)]);
  Ds_SortValueOrder(m_items, m_count, ascending, order.get());
  Ds_ApplyOrder(m_items, m_count, order.get());
  Ds_RehomeArrays(m_items, m_count);
}

void CDS_List::Shuffle() {
  if (m_count <= 0) return;
  // Eight swaps a value, so 3 values take 24 rounds and 48 draws; 64-bit because the product can
  // pass int32 on a long list.
  const int64_t rounds = static_cast<int64_t>(m_count) * 8;
  for (int64_t r = 0; r < rounds; ++r) {
    const int32_t i = Ds_RandomMod(m_count);
    const int32_t j = Ds_RandomMod(m_count);
    const RValue t = m_items[i];
    m_items[i] = m_items[j];
    m_items[j] = t;
  }
  Ds_RehomeArrays(m_items, m_count);
}

// The pointer goes into the block, so a later growth or shift makes it stale.
RValue* CDS_List::GetItem(int32_t index) {
  if (index < 0 || index >= m_count) return nullptr;
  return &m_items[index];
}

char* CDS_List::WriteText() const {
  ByteStream s;
  s.WriteInt(kListHeader);
  s.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  ByteStream s;
  s.FromHex(text);
  const int32_t header = s.ReadInt();
  if (header != kListHeader && header != kListHeaderOlder) return false;
  DsReader r;
  r.stream = &s;
  r.mode = Ds_ReadModeFor(header, kListHeader, legacy);
  int32_t n = 0;
  RValue* block = nullptr;
  // The values are read into a block of their own before Clear runs, which is what lets a refused
  // text leave the list alone; a value takes at least 4 bytes.
  if (!Ds_ReadCount(&r, 4, &n) || !Ds_ReadValueBlock(&r, n, &block)) return false;
  Clear();
  Adopt(block, n, n);
  return true;
}

void CDS_List::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (int32_t i = 0; i < m_count; ++i) mark(&m_items[i], bitmap, count);
}

// ---------------------------------------------------------------------------------------------
// Table and runner helpers

CDS_List* DsList_Find(int32_t id) { return static_cast<CDS_List*>(DsListTable.Find(id)); }

int32_t DsListCreate() {
  const int32_t id = DsListTable.TakeSlot();
  DsListTable.slots[id] = new CDS_List();
  return id;
}

void DsListClear(int32_t id) {
  if (CDS_List* list = DsList_Find(id)) list->Clear();
}

void DsListAddInt64(int32_t id, int64_t value) {
  CDS_List* list = DsList_Find(id);
  if (list == nullptr) return;
  RValue v;
  v.v64 = value;
  v.flags = 0;
  v.kind = VALUE_INT64;
  list->Add(&v);
}

void DsListAddMap(int32_t id, int32_t mapId) {
  CDS_List* list = DsList_Find(id);
  if (list == nullptr) return;
  RValue v;
  v.real = mapId;
  v.flags = 0;
  v.kind = VALUE_REAL;
  list->Add(&v);
  list->GetItem(list->GetCount() - 1)->kind |= kDsMapMark;
}

void DsList_DestroyById(int32_t id) {
  if (id < 0 || id >= DsListTable.count) {
    Ds_ReportBadId();
    return;
  }
  auto* list = static_cast<CDS_List*>(DsListTable.slots[id]);
  if (list == nullptr) return;
  // The destructor's Clear takes the lock again, so DsLock has to nest within one thread.
  DsLock lock;
  // Out of its slot first, so that marks leading back to it find nothing to destroy.
  DsListTable.slots[id] = nullptr;
  delete list;
}
