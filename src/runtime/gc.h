// The script-object collector: once per step it marks every object reachable from the roots in a
// bitset over ObjectTable positions and releases the rest. Also the context stack of objects being
// written, the instance scratch list of with-blocks and the generation records.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/hash.h"

struct RValue;
class KWObjectBase;
class CInstance;

// Bit 15 of the archive header's flags. While it is off every collector operation does nothing
// except ContextStack_Pop, ContextStack_Peek and the scratch list.
extern bool g_GCEnabled;
void GC_SetEnabled(bool on);

// Raised once per collection; new and reused objects take it as their creation stamp.
extern int32_t g_GCStamp;

struct GCStatistics {
  int32_t markedCount;    // objects marked by the last collection
  int32_t releasedCount;  // objects released by the last collection
};
extern GCStatistics g_GCStatistics;

// Builds the generation records; idempotent, and every operation below calls it on first use.
void GC_Init();
// Frees the generation records and the context stack's block (process exit).
void GC_Shutdown();

// With null, one full collection (answers false). With an object, marks only and answers whether the
// object is unreachable; nothing is released.
bool GC_Collect(KWObjectBase* object);

// Marks the object a value holds (kind 6 or 11) and everything it reaches, and the objects held by an
// array value's cells. Root markers call it with the arguments they were handed.
void GC_MarkValue(const RValue* value, uint32_t* bitset, int32_t bitCount);
void GC_MarkObject(KWObjectBase* object, uint32_t* bitset, int32_t bitCount);

// Roots that live above the runtime (room instances, helper instances, data structures, the
// interpreter) are marked by functions their subsystem registers at start-up; they run in
// registration order after the global object. A marker takes whatever lock guards its roots (the
// data structures hold DsMutex while they mark).
using GCRootMarker = void (*)(uint32_t* bitset, int32_t bitCount);
void GC_AddRootMarker(GCRootMarker marker);  // a marker already registered is not added again
void GC_RemoveRootMarker(GCRootMarker marker);

// ---------------------------------------------------------------------------------------------
// Context stack: the objects whose variables the runtime is writing (the copy hook of values reads
// its top).

struct ContextStackRecord {
  KWObjectBase** items;
  int32_t count;
  int32_t capacity;
};
extern ContextStackRecord ContextStack;

void ContextStack_Push(KWObjectBase* object);
void ContextStack_Pop();
KWObjectBase* ContextStack_Peek();

class ContextStackGuard {
 public:
  explicit ContextStackGuard(KWObjectBase* object) { ContextStack_Push(object); }
  ~ContextStackGuard() { ContextStack_Pop(); }
  ContextStackGuard(const ContextStackGuard&) = delete;
  ContextStackGuard& operator=(const ContextStackGuard&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Instance scratch list: a circular doubly linked list through a link that every CInstance carries.
// An unlinked link points to itself (or is all zero) and names no list.

struct InstanceScratchListRecord;

struct InstanceScratchLink {
  InstanceScratchLink* next;
  InstanceScratchLink* prev;
  InstanceScratchListRecord* list;  // the list while a member, else null
};

struct InstanceScratchListRecord {
  InstanceScratchLink head;  // head.next is the first member, head.prev the last
  ptrdiff_t linkOffset;      // where the link sits inside a CInstance; the instance code sets it
};
extern InstanceScratchListRecord InstanceScratchList;
inline void InstanceScratchList_SetLinkOffset(ptrdiff_t offset) { InstanceScratchList.linkOffset = offset; }

void InstanceScratchLink_Init(InstanceScratchLink* link);
void InstanceScratchList_Clear();
void InstanceScratchList_Add(CInstance* instance);
// As Add; answers whether the instance was a member before.
bool InstanceScratchList_AddChecked(CInstance* instance);
// Empties the list in order: array receives null and then every member but the last; each member
// becomes *current in turn, so the last one ends there. An empty list writes nothing.
void InstanceScratchList_Drain(CInstance** array, CInstance** current);

// ---------------------------------------------------------------------------------------------
// Generation records: built at start-up, numbered when the game is loaded, reset at shutdown; no
// collection reads them.

struct GCGeneration {
  PropertyMap hash;  // capacity 16
  int32_t counters[3];
  int32_t number;
  int32_t limit;     // 0x7FFFFFFF
  int32_t words[2];  // -1 each
  int32_t moreCounters[3];
  float floatLimit;  // 4096.0
  int32_t lastCounters[2];
};
constexpr int32_t kGCGenerationCount = 4;
extern GCGeneration GCGenerations[kGCGenerationCount];

void GC_NumberGenerations();
void GC_ResetGenerations();

// The object runtime's three state words that releasing everything resets (two counters, an index).
struct JSRuntimeCountersRecord {
  int32_t counter1;
  int32_t counter2;
  int32_t index;
};
extern JSRuntimeCountersRecord JSRuntimeCounters;

// Shutdown: releases every object of the table with "dispose" off, then forgets the global object,
// the scope head and the object runtime's state words.
void GC_ReleaseAllObjects();
