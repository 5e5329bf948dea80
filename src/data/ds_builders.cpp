/*
 * Lets native code build and fill script maps: C strings and numbers become script values and go
 * into a map found by id while DsMutex is held. The id-based adders build temporary values and
 * pass them through the local AddPair, while the slot-based ones hand raw text and reals straight
 * to the map's own AddPair. The lock is re-entrant, so a function holding it may call another that
 * takes it.
 */
#include "data/ds_builders.h"

#include <cstdarg>

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

RValue RealValue(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

RValue StringValue(const char* text) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text);
  return v;
}

// Adds one pair to a map with ds_map_add's checks (a bad id reports); the value is taken over.
void AddPair(int32_t id, const char* key, RValue value) {
  RValue k = StringValue(key);
  {
    DsLock lock;
    if (DsMap* map = DsMap_Find(id)) map->Add(&k, &value);
  }
  // The temporaries are freed whether or not the map was found, so a caller must not free the
  // value it passed in.
  Value_Free(&k);
  Value_Free(&value);
}

}  // namespace

int32_t CreateDsMap(int32_t n, ...) {
  auto* map = new DsMap();
  va_list list;
  va_start(list, n);
  for (int32_t i = 0; i < n; ++i) {
    const char* key = va_arg(list, const char*);
    // The real must arrive as a double: a literal 1 would be passed as an int and misread here, so
    // callers write 1.0.
    const double real = va_arg(list, double);
    const char* value = va_arg(list, const char*);
    map->AddPair(key, real, value);
  }
  va_end(list);
  // Filling the map needs no lock, since no other thread can reach it before it has a slot. Taking
  // and filling the slot share one lock because a null slot counts as free.
  DsLock lock;
  const int32_t id = AllocDsMapSlot();
  DsMapTable.slots[id] = map;
  return id;
}

bool DsMapAddRealV(int32_t id, const char* key, double real) {
  if (key == nullptr) return false;
  DsLock lock;
  // An id between count and capacity passes this test but finds a null slot: with 3 maps and
  // capacity 16, id 10 is refused below.
  if (id < 0 || id >= DsMapTable.capacity) return false;
  auto* map = static_cast<DsMap*>(DsMapTable.slots[id]);
  if (map == nullptr) return false;
  map->AddPair(key, real, nullptr);
  return true;
}

DsMap* DsMap_GetByIndex(int32_t id) {
  DsLock lock;
  if (id < 0 || id >= DsMapTable.capacity) return nullptr;
  return static_cast<DsMap*>(DsMapTable.slots[id]);
}

void DsMap_DestroyById(int32_t id) { DsMap_DestroyId(id); }

void DsMapClear(int32_t id) {
  DsLock lock;
  if (DsMap* map = DsMap_Find(id)) map->Clear();
}

int32_t DsMapCreate() {
  DsLock lock;
  const int32_t id = AllocDsMapSlot();
  DsMapTable.slots[id] = new DsMap(256);
  return id;
}

void DsMapAddInt(int32_t id, const char* key, int32_t value) { AddPair(id, key, RealValue(value)); }

void DsMapAddReal(int32_t id, const char* key, double value) { AddPair(id, key, RealValue(value)); }

// Keeps the integer kind, because a double holds whole numbers exactly only up to 2^53:
// 9007199254740993 would turn into 9007199254740992.
void DsMapAddInt64(int32_t id, const char* key, int64_t value) {
  RValue v;
  v.v64 = value;
  v.flags = 0;
  v.kind = VALUE_INT64;
  AddPair(id, key, v);
}

void DsMapAddString(int32_t id, const char* key, const char* value) { AddPair(id, key, StringValue(value)); }

void DsMapAddList(int32_t id, const char* key, int32_t listId) {
  // Held across both lookups and the add, so neither map nor list can be destroyed between check
  // and use.
  DsLock lock;
  if (DsMap_Find(id) == nullptr) return;
  if (DsListTable.Get(listId) == nullptr) {
    Error_Report("Invalid list index for value", false);
    return;
  }
  RValue k = StringValue(key);
  RValue v = RealValue(listId);
  // The mark turns a plain id into ownership: list 3 is stored as the real 3, and Ds_MarkKind
  // reads it as kDsKindList.
  v.kind = kDsListMark;
  DsMap_Find(id)->Add(&k, &v);
  Value_Free(&k);
}

bool DsMapAddRealByIndex(int32_t slot, const char* key, double real) {
  DsLock lock;
  return static_cast<DsMap*>(DsMapTable.slots[slot])->AddPair(key, real, nullptr);
}

bool DsMapAddStringByIndex(int32_t slot, const char* key, const char* value) {
  DsLock lock;
  // A null text would make the map store the real 0 instead, so it becomes an empty string.
  return static_cast<DsMap*>(DsMapTable.slots[slot])->AddPair(key, 0, value != nullptr ? value : "");
}

void FreeAllDataStructures() {
  DsLock lock;
  // The count is read each time round: destroying may not add maps, but reading it is cheap.
  for (int32_t id = 0; id < DsMapTable.count; ++id) DsMap_DestroyId(id);
  for (int32_t id = 0; id < DsListTable.count; ++id) DsList_DestroyById(id);
  for (int32_t id = 0; id < DsStackTable.count; ++id) {
    delete static_cast<CDS_Stack*>(DsStackTable.slots[id]);
    // The count stays as it was, so the slot must read null or later lookups would reach the
    // deleted object.
    DsStackTable.slots[id] = nullptr;
  }
  for (int32_t id = 0; id < DsQueueTable.count; ++id) {
    delete static_cast<CDS_Queue*>(DsQueueTable.slots[id]);
    DsQueueTable.slots[id] = nullptr;
  }
  for (int32_t id = 0; id < DsGridTable.count; ++id) {
    auto* grid = static_cast<DsGrid*>(DsGridTable.slots[id]);
    if (grid != nullptr) grid->Free();
    delete grid;
    DsGridTable.slots[id] = nullptr;
  }
  for (int32_t id = 0; id < DsPriorityTable.count; ++id) {
    delete static_cast<CDS_Priority*>(DsPriorityTable.slots[id]);
    DsPriorityTable.slots[id] = nullptr;
  }
}
