/*
 * Finds script objects that the global object and the registered root markers cannot reach, and
 * releases them from ObjectTable. Marking stamps an object with g_GCStamp on first sight, sets the
 * bit of its table position and queues it; Drain then scans the queues until both are empty. The
 * stamp answers queries about one object, while the bitset drives the release loop, so both have
 * to be written together in PushObject. The context stack, the instance scratch list and the
 * generation records are separate state that marking never reads.
 */
#include "runtime/gc.h"

#include <unordered_set>
#include <vector>

#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"

bool g_GCEnabled = false;

void GC_SetEnabled(bool on) { g_GCEnabled = on; }
int32_t g_GCStamp = 0;
GCStatistics g_GCStatistics{0, 0};
ContextStackRecord ContextStack{nullptr, 0, 0};
// The head starts out linked to itself, which is what an empty circular list looks like. constinit
// fixes this before any dynamic initialisation runs, so the list is usable from static
// constructors too.
constinit InstanceScratchListRecord InstanceScratchList{
    {&InstanceScratchList.head, &InstanceScratchList.head, nullptr}, 0};
GCGeneration GCGenerations[kGCGenerationCount];
JSRuntimeCountersRecord JSRuntimeCounters{0, 0, -1};

namespace {

constexpr int32_t kGenerationHashCapacity = 16;

bool g_generationsBuilt = false;
std::vector<GCRootMarker> g_rootMarkers;

// Marking works from explicit stacks so that long chains of objects and arrays cannot exhaust the
// native stack. Objects are stamped when pushed, arrays remembered, so each is scanned once.
std::vector<KWObjectBase*> g_objectWork;
std::vector<ValueArray*> g_arrayWork;
std::unordered_set<const ValueArray*> g_arraysSeen;

// A position outside the bitset is ignored, so an object that sits beyond the capacity measured at
// the start of a collection is still stamped and scanned but gets no bit. A null bitset leaves
// stamping as the only record.
void SetBit(uint32_t* bitset, int32_t bitCount, int32_t i) {
  if (bitset != nullptr && i >= 0 && i < bitCount) bitset[i / 32] |= 1u << (i % 32);
}

bool BitSet(const uint32_t* bitset, int32_t i) { return (bitset[i / 32] & (1u << (i % 32))) != 0; }

// The stamp is written before the push, which is what ends cycles: with A pointing to B and B back
// to A, the second visit to A returns at the first test.
void PushObject(KWObjectBase* o, uint32_t* bitset, int32_t bitCount) {
  if (o == nullptr || o->m_markStamp == g_GCStamp) return;
  o->m_markStamp = g_GCStamp;
  ++g_GCStatistics.markedCount;
  o->m_flags &= ~2u;
  SetBit(bitset, bitCount, o->m_tableIndex);
  g_objectWork.push_back(o);
}

// Objects a value holds directly (kind 6 or 11) or through its array's cells.
void PushForMarking(const RValue* v, uint32_t* bitset, int32_t bitCount) {
  switch (v->Kind()) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      PushObject(v->obj, bitset, bitCount);
      break;
    case VALUE_ARRAY:
      // Arrays are recognised by address, so the insert succeeds for the first sight only. An
      // array that contains itself is therefore queued once.
      if (v->arr != nullptr && g_arraysSeen.insert(v->arr).second) g_arrayWork.push_back(v->arr);
      break;
    default:
      break;
  }
}

void ScanObject(KWObjectBase* o, uint32_t* bitset, int32_t bitCount) {
  if (o->m_objectKind == OBJECT_KIND_METHOD) {
    // Kind 3 is not proof of a method value's layout; only a real one has bound values.
    if (auto* method = dynamic_cast<CScriptRef*>(o)) {
      for (const RValue& b : method->m_bound) PushForMarking(&b, bitset, bitCount);
    }
  }
  PushObject(o->m_prototype, bitset, bitCount);
  if (o->m_properties != nullptr) {
    int32_t cursor = 0;
    // A null value ends this walk just as the end of the map does, so it relies on no property
    // entry holding null.
    while (void* p = PropertyMap_Next(o->m_properties, &cursor, nullptr)) {
      PushForMarking(static_cast<const RValue*>(p), bitset, bitCount);
    }
  }
  if (o->m_slots != nullptr) {
    for (int32_t i = 0; i < o->m_slotCount; ++i) PushForMarking(&o->m_slots[i], bitset, bitCount);
  }
}

void ScanArray(const ValueArray* a, uint32_t* bitset, int32_t bitCount) {
  for (int32_t r = 0; r < a->rowCount; ++r) {
    const ArrayRow& row = a->rows[r];
    for (int32_t c = 0; c < row.length; ++c) PushForMarking(&row.cells[c], bitset, bitCount);
  }
}

// Scanning an object can queue arrays and scanning an array can queue objects, so the loop goes on
// until both stacks are empty. Nothing is left over for the next marking call.
void Drain(uint32_t* bitset, int32_t bitCount) {
  while (!g_objectWork.empty() || !g_arrayWork.empty()) {
    if (!g_objectWork.empty()) {
      KWObjectBase* o = g_objectWork.back();
      g_objectWork.pop_back();
      ScanObject(o, bitset, bitCount);
    } else {
      ValueArray* a = g_arrayWork.back();
      g_arrayWork.pop_back();
      ScanArray(a, bitset, bitCount);
    }
  }
}

// Overwrites the hash without freeing it, so a record that already owns entries must go through
// PropertyMap_Free first. The number field is left untouched, which is why GC_Init sets it
// separately.
void BuildGeneration(GCGeneration* g, int32_t capacity) {
  g->hash = PropertyMap{};
  ProbeHash_Init(&g->hash, capacity);
  for (int32_t& c : g->counters) c = 0;
  g->limit = 0x7FFFFFFF;
  g->words[0] = -1;
  g->words[1] = -1;
  for (int32_t& c : g->moreCounters) c = 0;
  g->floatLimit = 4096.0f;
  for (int32_t& c : g->lastCounters) c = 0;
}

// Byte arithmetic from the instance to its embedded link; InstanceOf is the exact inverse. Both
// depend on InstanceScratchList_SetLinkOffset having run, and changing the offset while the list
// has members would make InstanceOf return wrong addresses.
InstanceScratchLink* LinkOf(CInstance* instance) {
  return reinterpret_cast<InstanceScratchLink*>(reinterpret_cast<char*>(instance) +
                                                 InstanceScratchList.linkOffset);
}

CInstance* InstanceOf(InstanceScratchLink* link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - InstanceScratchList.linkOffset);
}

bool IsMember(const InstanceScratchLink* link) { return link->list == &InstanceScratchList; }

// The head takes part in the circle, so first, middle and last members need no separate cases. The
// link must be a member, because its neighbours are written through without a test.
void Unlink(InstanceScratchLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  InstanceScratchLink_Init(link);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void GC_Init() {
  if (g_generationsBuilt) return;
  for (int32_t i = 0; i < kGCGenerationCount; ++i) {
    BuildGeneration(&GCGenerations[i], kGenerationHashCapacity);
    GCGenerations[i].number = 0;
  }
  g_generationsBuilt = true;
}

// Clearing the flag lets a later GC_Init build the records again, and the emptied context stack
// record lets a later push start from capacity 0.
void GC_Shutdown() {
  if (g_generationsBuilt) {
    for (GCGeneration& g : GCGenerations) PropertyMap_Free(&g.hash);
    g_generationsBuilt = false;
  }
  Memory_Free(ContextStack.items);
  ContextStack = ContextStackRecord{nullptr, 0, 0};
}

void GC_AddRootMarker(GCRootMarker marker) {
  if (marker == nullptr) return;
  for (GCRootMarker m : g_rootMarkers) {
    if (m == marker) return;
  }
  g_rootMarkers.push_back(marker);
}

// Erasing keeps the remaining markers in registration order. A marker that was never registered
// changes nothing.
void GC_RemoveRootMarker(GCRootMarker marker) {
  for (size_t i = 0; i < g_rootMarkers.size(); ++i) {
    if (g_rootMarkers[i] == marker) {
      g_rootMarkers.erase(g_rootMarkers.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void GC_MarkObject(KWObjectBase* object, uint32_t* bitset, int32_t bitCount) {
  PushObject(object, bitset, bitCount);
  Drain(bitset, bitCount);
}

void KWObjectBase::Mark(uint32_t* bitset, int32_t bitCount) { GC_MarkObject(this, bitset, bitCount); }

void GC_MarkValue(const RValue* value, uint32_t* bitset, int32_t bitCount) {
  if (value == nullptr) return;
  PushForMarking(value, bitset, bitCount);
  Drain(bitset, bitCount);
}

// A query for one object also advances the stamp and overwrites markedCount, but it leaves
// releasedCount as the last full collection set it.
bool GC_Collect(KWObjectBase* object) {
  if (!g_GCEnabled) return false;
  GC_Init();
  // Wraps rather than overflowing after very long runs; only equality with it is ever tested.
  g_GCStamp = static_cast<int32_t>(static_cast<uint32_t>(g_GCStamp) + 1u);
  const int32_t n = ObjectTable.capacity;
  const int32_t words = (n + 31) / 32;
  auto* bitset = static_cast<uint32_t*>(
      MemoryManager::Allocate(sizeof(uint32_t) * static_cast<size_t>(words), __FILE__, __LINE__, true));
  g_GCStatistics.markedCount = 0;
  // The set holds bare addresses, so an entry kept from an earlier collection could make a new
  // array at a reused address look already scanned, and its contents would go unmarked.
  g_arraysSeen.clear();

  if (g_GlobalObject != nullptr) GC_MarkObject(g_GlobalObject, bitset, n);
  // By index: a marker may register another.
  for (size_t i = 0; i < g_rootMarkers.size(); ++i) g_rootMarkers[i](bitset, n);

  bool answer = false;
  if (object != nullptr) {
    // The stamp is compared rather than the bit, so the answer does not depend on the object's
    // table position or on the bitset having been allocated.
    answer = object->m_markStamp != g_GCStamp;
  } else if (bitset != nullptr) {
    g_GCStatistics.releasedCount = 0;
    // Marks the unused tail of the last word as taken. With n = 40 there are two words, the second
    // has 8 real positions, and bits 8 to 31 are set.
    if (n % 32 != 0) bitset[words - 1] |= ~((1u << (n % 32)) - 1u);
    for (int32_t i = 0; i < n; ++i) {
      if (BitSet(bitset, i)) continue;
      // Re-read each time: a "dispose" call may grow the table. What it creates carries this
      // collection's stamp and was never a candidate.
      if (i >= ObjectTable.capacity) break;
      KWObjectBase* o = ObjectTable.items[i];
      if (o == nullptr || o->m_creationStamp == g_GCStamp) continue;
      KWObjectBase::Release(o);
      ++g_GCStatistics.releasedCount;
    }
  }
  Memory_Free(bitset);
  g_arraysSeen.clear();
  return answer;
}

// ---------------------------------------------------------------------------------------------

void ContextStack_Push(KWObjectBase* object) {
  if (!g_GCEnabled) return;
  // The block doubles when full, giving capacities 1, 2, 4, 8 and so on.
  if (ContextStack.count == ContextStack.capacity) {
    const int32_t capacity = ContextStack.capacity == 0 ? 1 : ContextStack.capacity * 2;
    ContextStack.items = static_cast<KWObjectBase**>(
        Memory_Realloc(ContextStack.items, sizeof(KWObjectBase*) * static_cast<size_t>(capacity)));
    ContextStack.capacity = capacity;
  }
  ContextStack.items[ContextStack.count++] = object;
}

void ContextStack_Pop() {
  // The test keeps the count from going negative when a ContextStackGuard ends on an empty stack
  // because its push was skipped with the collector off.
  if (ContextStack.count > 0) --ContextStack.count;
}

KWObjectBase* ContextStack_Peek() {
  return ContextStack.count > 0 ? ContextStack.items[ContextStack.count - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------

void InstanceScratchLink_Init(InstanceScratchLink* link) {
  link->next = link;
  link->prev = link;
  link->list = nullptr;
}

void InstanceScratchList_Clear() {
  InstanceScratchLink* head = &InstanceScratchList.head;
  InstanceScratchLink* link = head->next;
  while (link != head) {
    // The successor is read first because InstanceScratchLink_Init points the link at itself, and
    // the loop would then never reach the head.
    InstanceScratchLink* next = link->next;
    InstanceScratchLink_Init(link);
    link = next;
  }
  head->next = head;
  head->prev = head;
}

// Adding a member again moves it to the end: with A, B, C in the list, adding A gives B, C, A and
// answers true. Adding C finds it already last and changes nothing.
bool InstanceScratchList_AddChecked(CInstance* instance) {
  InstanceScratchLink* head = &InstanceScratchList.head;
  InstanceScratchLink* link = LinkOf(instance);
  const bool wasMember = IsMember(link);
  if (wasMember) {
    if (head->prev == link) return true;
    Unlink(link);
  }
  link->prev = head->prev;
  link->next = head;
  // The old last member must be linked to the new one before head->prev is replaced. In an empty
  // list head->prev is the head itself, so this line also sets the first member.
  head->prev->next = link;
  head->prev = link;
  link->list = &InstanceScratchList;
  return wasMember;
}

void InstanceScratchList_Add(CInstance* instance) { InstanceScratchList_AddChecked(instance); }

// Each round stores the previous member and then makes the next one current, so the array runs one
// step behind. Members A, B, C write null, A, B and leave C in *current; the array needs room for
// as many entries as there are members.
void InstanceScratchList_Drain(CInstance** array, CInstance** current) {
  InstanceScratchLink* head = &InstanceScratchList.head;
  CInstance* previous = nullptr;
  while (head->next != head) {
    InstanceScratchLink* link = head->next;
    *array++ = previous;
    Unlink(link);
    previous = InstanceOf(link);
    *current = previous;
  }
}

// ---------------------------------------------------------------------------------------------

void GC_NumberGenerations() {
  GC_Init();
  for (int32_t i = 0; i < kGCGenerationCount; ++i) GCGenerations[i].number = i;
}

void GC_ResetGenerations() {
  if (!g_GCEnabled) return;
  GC_Init();
  g_GCStatistics = GCStatistics{0, 0};
  for (GCGeneration& g : GCGenerations) {
    // Read before PropertyMap_Free, which sets the capacity to 0. A record whose hash has no
    // capacity is rebuilt with the default.
    const int32_t capacity = g.hash.m_capacity > 0 ? g.hash.m_capacity : kGenerationHashCapacity;
    const int32_t number = g.number;
    PropertyMap_Free(&g.hash);
    BuildGeneration(&g, capacity);
    g.number = number;
  }
}

void GC_ReleaseAllObjects() {
  if (!g_GCEnabled) return;
  g_ObjectDisposeOn = false;
  // Passes repeat while objects remain, so one that lands in a position already passed is caught
  // by the next pass. The capacity and the items are read afresh at each step, since a release may
  // change the table.
  while (ObjectTable.count > 0) {
    bool released = false;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) {
        KWObjectBase::Release(ObjectTable.items[i]);
        released = true;
      }
    }
    // A count out of step with the items must not spin forever.
    if (!released) break;
  }
  g_GlobalObject = nullptr;
  g_ScopeHead = nullptr;
  g_ScriptObjects.releaseLibrary();
  JSRuntimeCounters = JSRuntimeCountersRecord{0, 0, -1};
  g_ObjectDisposeOn = true;
}
