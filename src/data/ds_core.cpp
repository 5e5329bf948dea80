/*
 * Holds the state the data structures share (a slot table per kind, the precision, the lock) and
 * the helpers that store and move values. An id is an index into its kind's table, and a destroyed
 * structure leaves a null slot that TakeSlot hands out again. An array may name the slot holding
 * it as its owner, so the helpers that copy or move values also correct owners that point at the
 * old place. The table methods take no lock themselves; that is left to the caller.
 */
#include "data/ds_core.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/threads.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"

DsSlotTable DsMapTable;
DsSlotTable DsListTable;
DsSlotTable DsStackTable;
DsSlotTable DsQueueTable;
DsSlotTable DsGridTable;
DsSlotTable DsPriorityTable;

double DsPrecision = 1e-8;
uint8_t DsDebugChecks = 1;

namespace {

constexpr int32_t kSlotStep = 16;

Mutex& DsMutexInstance() {
  // Made on first use and never destroyed: worker threads may still lock it during shutdown.
  static Mutex* mutex = new Mutex("DsMutex");
  return *mutex;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables

int32_t DsSlotTable::TakeSlot(int32_t from) {
  // Ids are reused: slots {A, null, C} give 1. Nothing marks the slot as taken, so the caller must
  // fill it under the same lock, or the next call may return it again.
  for (int32_t i = from > 0 ? from : 0; i < count; ++i) {
    if (slots[i] == nullptr) return i;
  }
  if (count >= capacity) {
    const int32_t grown = count + kSlotStep;
    void* p = MemoryManager::Reallocate(slots, static_cast<size_t>(grown) * sizeof(void*), __FILE__, __LINE__);
    if (p == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(grown) * sizeof(void*));
    slots = static_cast<void**>(p);
    // Null means empty, so the added slots are cleared before count can reach them.
    for (int32_t i = capacity; i < grown; ++i) slots[i] = nullptr;
    capacity = grown;
  }
  return count++;
}

void* DsSlotTable::Get(int32_t id) const {
  if (id < 0 || id >= count) return nullptr;
  return slots[id];
}

void* DsSlotTable::Find(int32_t id) const {
  void* p = Get(id);
  if (p == nullptr) Ds_ReportBadId();
  return p;
}

int32_t DsSlotTable::IdOf(const void* p) const {
  if (p == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] == p) return i;
  }
  return -1;
}

// Hands out the live array, not a copy. A TakeSlot that grows the table may move it, so fetch it
// again after creating structures.
void** GetDsStackTable(int32_t* count) {
  *count = DsStackTable.count;
  return DsStackTable.slots;
}

void** GetDsQueueTable(int32_t* count) {
  *count = DsQueueTable.count;
  return DsQueueTable.slots;
}

void** GetDsPriorityTable(int32_t* count) {
  *count = DsPriorityTable.count;
  return DsPriorityTable.slots;
}

void** GetDsGridTable(int32_t* count) {
  *count = DsGridTable.count;
  return DsGridTable.slots;
}

DsSlotTable* Ds_TableOfKind(int32_t kind) {
  switch (kind) {
    case kDsKindMap:
      return &DsMapTable;
    case kDsKindList:
      return &DsListTable;
    case kDsKindStack:
      return &DsStackTable;
    case kDsKindQueue:
      return &DsQueueTable;
    case kDsKindGrid:
      return &DsGridTable;
    case kDsKindPriority:
      return &DsPriorityTable;
    default:
      return nullptr;
  }
}

void Ds_ReportBadId() { Error_Report("Data structure with index does not exist.", false); }

void DsMutex_Lock() { DsMutexInstance().Lock(); }
void DsMutex_Unlock() { DsMutexInstance().Unlock(); }

void Ds_SetPrecision(double x) { DsPrecision = std::fabs(x); }

int32_t Ds_RandomMod(int32_t n) { return static_cast<int32_t>(Random_Mod(n)); }


// ---------------------------------------------------------------------------------------------
// Value slots

void Ds_ReleaseShared(RValue* v) {
  const uint32_t k = v->Kind();
  if (k == VALUE_STRING || k == VALUE_ARRAY) Value_Free(v);
}

void Ds_Store(RValue* slot, const RValue* v, bool fullRelease) {
  RValue tmp;
  tmp.v64 = 0;
  // Copied before the old value is released, since v may be the slot itself or depend on what the
  // slot holds.
  Value_Copy(&tmp, v);
  if (fullRelease) {
    Value_Free(slot);
  } else {
    Ds_ReleaseShared(slot);
  }
  *slot = tmp;
  // If the copy named the local tmp as the array's owner, that address dies with this call, so
  // ownership passes to the slot. Other owners are left alone.
  if (slot->Kind() == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == &tmp) slot->arr->owner = slot;
}

// The bits are moved without a new reference, so the caller must not free held afterwards.
void Ds_MoveInto(RValue* slot, RValue* held) {
  *slot = *held;
  if (slot->Kind() == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == held) slot->arr->owner = slot;
}

void Ds_ResizeValues(RValue** items, int32_t oldCapacity, int32_t newCapacity) {
  // The block never shrinks: going from 32 to 16 leaves it untouched. A null block is still
  // allocated when any slots are wanted.
  if (newCapacity <= oldCapacity && (*items != nullptr || newCapacity <= 0)) return;
  const size_t bytes = static_cast<size_t>(newCapacity) * sizeof(RValue);
  RValue* old = *items;
  void* p = MemoryManager::Reallocate(old, bytes, __FILE__, __LINE__);
  if (p == nullptr) MemoryManager_OutOfMemory(bytes);
  auto* grown = static_cast<RValue*>(p);
  *items = grown;
  if (old == nullptr || grown == old) return;
  // The old block may already be gone, so its addresses serve only as numbers. An owner three
  // slots past lo becomes grown + 3; the offset is used rather than i because the owner may be a
  // different slot from the one being read.
  const uintptr_t lo = reinterpret_cast<uintptr_t>(old);
  const uintptr_t hi = lo + static_cast<uintptr_t>(oldCapacity) * sizeof(RValue);
  for (int32_t i = 0; i < oldCapacity; ++i) {
    RValue& v = grown[i];
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) continue;
    const uintptr_t owner = reinterpret_cast<uintptr_t>(v.arr->owner);
    if (owner >= lo && owner < hi) v.arr->owner = grown + (owner - lo) / sizeof(RValue);
  }
}

void Ds_GrowValues(RValue** items, int32_t oldCapacity, int32_t newCapacity) {
  if (newCapacity <= oldCapacity && *items != nullptr) return;
  // Measures what the block can really hold, which may exceed the caller's capacity. With room for
  // 16 and 17 wanted, 16 + 8 = 24 slots are requested, and later calls up to 24 return at the next
  // test without moving anything.
  const size_t room = MemoryManager::BlockCapacity(*items) / sizeof(RValue);
  if (*items != nullptr && static_cast<size_t>(newCapacity) <= room) return;
  int64_t want = static_cast<int64_t>(room) + static_cast<int64_t>(room / 2);
  if (want < newCapacity) want = newCapacity;
  // Beyond the int32_t range the extra room is given up, so the cast below stays valid.
  if (want > 0x7FFFFFFF) want = newCapacity;
  Ds_ResizeValues(items, oldCapacity, static_cast<int32_t>(want));
}

void Ds_CopyValueImage(RValue** items, int32_t* capacity, const RValue* source, int32_t sourceCapacity) {
  // Surplus slots are released here because the resize below does not shrink the block and the
  // smaller capacity would hide them. They are zeroed because later growth within the block's room
  // hands them out as they are.
  for (int32_t i = sourceCapacity < 0 ? 0 : sourceCapacity; i < *capacity; ++i) {
    Ds_ReleaseShared(&(*items)[i]);
    std::memset(static_cast<void*>(&(*items)[i]), 0, sizeof(RValue));
  }
  Ds_ResizeValues(items, *capacity, sourceCapacity);
  *capacity = sourceCapacity;
  for (int32_t i = 0; i < sourceCapacity; ++i) Ds_Store(&(*items)[i], &source[i], false);
}

// After slots 2 and 5 are swapped, the array now in 5 still names slot 2 as owner, and this walk
// gives it slot 5. Owners outside the block are kept.
void Ds_RehomeArrays(RValue* items, int64_t n) {
  if (items == nullptr || n <= 0) return;
  const uintptr_t lo = reinterpret_cast<uintptr_t>(items);
  const uintptr_t hi = lo + static_cast<uintptr_t>(n) * sizeof(RValue);
  for (int64_t i = 0; i < n; ++i) {
    RValue& v = items[i];
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) continue;
    const uintptr_t owner = reinterpret_cast<uintptr_t>(v.arr->owner);
    if (owner >= lo && owner < hi) v.arr->owner = &v;
  }
}

void Ds_RehomeMoved(RValue* items, int64_t blockCount, int64_t from, int64_t to) {
  if (items == nullptr || blockCount <= 0 || from >= to) return;
  // The owner test spans the whole block although only the moved slots are walked. When five
  // values shift down by one, slots 0 to 3 are walked, but the value in slot 3 still names slot 4.
  const uintptr_t lo = reinterpret_cast<uintptr_t>(items);
  const uintptr_t hi = lo + static_cast<uintptr_t>(blockCount) * sizeof(RValue);
  for (int64_t i = from; i < to; ++i) {
    RValue& v = items[i];
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) continue;
    const uintptr_t owner = reinterpret_cast<uintptr_t>(v.arr->owner);
    if (owner >= lo && owner < hi) v.arr->owner = &v;
  }
}

// ---------------------------------------------------------------------------------------------
// Owned structures

DsOwnedList::~DsOwnedList() { Memory_Free(items); }

void DsOwnedList::Add(int32_t kind, int32_t id) {
  if (count >= capacity) {
    const int32_t grown = capacity < 16 ? 16 : capacity * 2;
    void* p = MemoryManager::Reallocate(items, static_cast<size_t>(grown) * sizeof(DsOwnedRef), __FILE__, __LINE__);
    if (p == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(grown) * sizeof(DsOwnedRef));
    items = static_cast<DsOwnedRef*>(p);
    capacity = grown;
  }
  items[count].kind = kind;
  items[count].id = id;
  ++count;
}

void DsOwnedList::AddMarked(const RValue& v) {
  const int32_t kind = Ds_MarkKind(v);
  if (kind == 0) return;
  const double d = v.real;
  // Ids that no table can hold (NaN, out of range) name nothing.
  if (!(d > -1.0 && d < 2147483648.0)) return;
  // The cast cuts toward zero, so 3.7 names id 3 and -0.5 names id 0.
  Add(kind, static_cast<int32_t>(d));
}
