// Common ground of the script data structures: the per-kind id tables, the lock, the precision and
// the value comparison every search and sort uses, the marks by which lists and maps own nested
// structures, and the hooks to the random generator and the garbage collector.
#pragma once
#include <cstdint>

#include "runtime/value.h"
#include "runtime/value_compare.h"

// Kind numbers (the ds_type_* constants).
enum DsKind : int32_t {
  kDsKindMap = 1,
  kDsKindList = 2,
  kDsKindStack = 3,
  kDsKindQueue = 4,
  kDsKindGrid = 5,
  kDsKindPriority = 6,
};

// Marks in the top bits of a real's kind word: the real is the id of a structure the holder owns.
constexpr uint32_t kDsMapMark = 0x80000000u;
constexpr uint32_t kDsListMark = 0x40000000u;

// The kind of structure a value owns through a mark: kDsKindMap, kDsKindList or 0 for none.
// Only reals (low 16 bits of the kind word zero) carry marks; both bits set count as a map.
inline int32_t Ds_MarkKind(const RValue& v) {
  if ((v.kind & 0xFFFFu) != 0) return 0;
  if ((v.kind & kDsMapMark) != 0) return kDsKindMap;
  if ((v.kind & kDsListMark) != 0) return kDsKindList;
  return 0;
}

// A slot array of one kind. Count never decreases: destroying a structure only empties its slot.
struct DsSlotTable {
  int32_t capacity = 0;
  void** slots = nullptr;
  int32_t count = 0;

  // The lowest empty slot, else a new one at the end (the array grows by 16 slots). A caller that
  // knows every slot below `from` is taken may start the search there.
  int32_t TakeSlot(int32_t from = 0);
  // The structure of a valid id, else null after reporting "Data structure with index does not exist.".
  void* Find(int32_t id) const;
  // The structure of a valid id, else null, silently.
  void* Get(int32_t id) const;
  // The id of the slot holding p, -1 when none does.
  int32_t IdOf(const void* p) const;
};

extern DsSlotTable DsMapTable;
extern DsSlotTable DsListTable;
extern DsSlotTable DsStackTable;
extern DsSlotTable DsQueueTable;
extern DsSlotTable DsGridTable;
extern DsSlotTable DsPriorityTable;
// Slot arrays and counts for the collector, the game-end release and the debugger.
void** GetDsStackTable(int32_t* count);
void** GetDsQueueTable(int32_t* count);
void** GetDsPriorityTable(int32_t* count);
void** GetDsGridTable(int32_t* count);
// The table of a kind number, null outside 1 to 6.
DsSlotTable* Ds_TableOfKind(int32_t kind);

// The non-fatal report of a bad id.
void Ds_ReportBadId();

// Re-entrant for its holder; created on first use and never destroyed.
void DsMutex_Lock();
void DsMutex_Unlock();
struct DsLock {
  DsLock() { DsMutex_Lock(); }
  ~DsLock() { DsMutex_Unlock(); }
  DsLock(const DsLock&) = delete;
  DsLock& operator=(const DsLock&) = delete;
};

// The epsilon of every ds comparison: 1e-8 at start, never negative.
extern double DsPrecision;
void Ds_SetPrecision(double x);


// A draw of the script random generator in 0 .. |n| - 1 (n != 0), as the shuffles take them.
int32_t Ds_RandomMod(int32_t n);

// The garbage collector's marking: called for each value a structure covers.
using DsMarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
// Marks the values of every structure, table by table (maps, lists, stacks, queues, grids,
// priority queues), under DsMutex.
void Ds_MarkAllValues(DsMarkFn mark, uint32_t* bitset, int32_t bitCount);
// The collector's root marker of the data structures (Ds_MarkAllValues with GC_MarkValue);
// Ds_RegisterFunctions registers it.
void Ds_GCMarkRoots(uint32_t* bitset, int32_t bitCount);

// The grid accessors' mode: checks and warnings on (1, the start) or off (0).
extern uint8_t DsDebugChecks;

// ---------------------------------------------------------------------------------------------
// Value slots of the structures.

// The release most stores use: strings and arrays only (an owned pointee is not destroyed).
void Ds_ReleaseShared(RValue* v);
// slot := copy of v; the slot's old value released in full (fullRelease) or as strings and arrays.
// Safe when v lives inside the block the slot belongs to.
void Ds_Store(RValue* slot, const RValue* v, bool fullRelease);
// Moves a value held in a caller's local into its slot; the slot's old contents are not released.
void Ds_MoveInto(RValue* slot, RValue* held);
// Resizes a value block from oldCapacity to newCapacity slots through the memory manager (a new
// block is zero-filled, so new slots read as the real 0). Arrays whose owner was a slot of the
// old block follow their slot.
void Ds_ResizeValues(RValue** items, int32_t oldCapacity, int32_t newCapacity);
// Gives a value block room for newCapacity slots, as Ds_ResizeValues, but when the block must move
// it is made at least half as large again as the room it had, so that growing a structure slot by
// slot (or 16 at a time) copies each value a constant number of times. Slots past the old capacity
// read as the block holds them: the real 0 when never used.
void Ds_GrowValues(RValue** items, int32_t oldCapacity, int32_t newCapacity);
// Makes a block the image of a source block of sourceCapacity slots: each slot released (strings
// and arrays) and given a copy of the source's. Slots beyond a smaller source are released and
// left as the real 0.
void Ds_CopyValueImage(RValue** items, int32_t* capacity, const RValue* source, int32_t sourceCapacity);
// After values moved inside a block: an array owned by a slot of the block is given to the slot
// that holds it now.
void Ds_RehomeArrays(RValue* items, int64_t n);
// The same for the values now in slots from .. to-1 of a block of blockCount slots (the slots the
// values moved from and to all lie in the block); the other slots did not move.
void Ds_RehomeMoved(RValue* items, int64_t blockCount, int64_t from, int64_t to);

// ---------------------------------------------------------------------------------------------
// Ownership of nested structures.

struct DsOwnedRef {
  int32_t kind;  // kDsKindMap or kDsKindList
  int32_t id;
};

// Ids of nested structures collected while a list or map releases its values.
struct DsOwnedList {
  DsOwnedRef* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  ~DsOwnedList();
  void Add(int32_t kind, int32_t id);
  // Adds the structure a value owns through a mark, if any.
  void AddMarked(const RValue& v);
};

// Destroys the structures named in `owned` and, through their own marks, everything they own.
// Each structure leaves its slot before it is destroyed, so a cycle of marks ends; `keep` (the
// structure being cleared, still in its slot) is never destroyed. Call under DsMutex.
void Ds_DestroyOwned(DsOwnedList* owned, const void* keep);
