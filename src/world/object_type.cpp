/*
 * Keeps the table of object types, fills it from the archive's object chunk and derives the
 * per-event object lists and the collision pairs from it. An object knows its parent twice: event
 * lookup and list building follow the index m_parent, the family instance lists follow the pointer
 * m_parentObject, and SetParent and Object_LinkParents bring the pointer in line with the index.
 * Loading checks a whole new set before it drops the old one, so a refused chunk leaves the table
 * as it was. The lists are snapshots: after a change to parents or events Object_Lists_Build has
 * to run again.
 */
#include "world/object_type.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "world/world_room.h"
#include "archive/chunk_image.h"
#include "world/instance.h"
#include "world/object_builtins.h"
#include "world/timeline.h"
#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"
#include "runtime/runner_globals.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "runtime/variables.h"

// Maps an object's index to its ObjectType. The objects belong to the table: Object_Free and
// Object_Delete delete them.
ChainHash ObjectTypeTable;
// One past the highest index in use, not the number of living objects: holes in the archive count
// too and deleting does not lower it. Object_Add takes its next index from here.
int32_t g_ObjectCount = 0;
CollisionPairList g_CollisionPairs;
// While this is on and at least one object does without physics, BuildCollisionPairs only sets
// flags and leaves the pair list empty.
bool g_CollisionTreeOn = false;

namespace {

// Decides which physics fields LoadFromChunk expects in a record, so it has to be set before
// Object_LoadChunk runs.
int32_t g_archiveFormat = 16;
// Object indices by event type and sub-number, in ascending order. A rebuild resets the counts and
// keeps the buffers.
EventObjectList g_eventLists[kEventTypeCount][kEventSubCount];

// Action records are 14 words; the reader takes the code entry index from word 8.
constexpr uint64_t kActionCodeIndexOffset = 32;
constexpr uint32_t kDefaultFrictionBits = 0x3E4CCCCD;  // 0.2f

void EnsureTable() {
  if (ObjectTypeTable.m_buckets == nullptr) ChainHash_Init(&ObjectTypeTable, kObjectTypeTableBuckets);
}

void ReportInvalidEventArgument() { Error_Report("Invalid event argument", true); }

// There is no upper bound on sub here, because ObjectEventArray::Find answers null for a
// sub-number beyond its entries.
bool ValidEventArguments(int32_t type, int32_t sub) { return sub >= 0 && type >= 0 && type < kEventTypeCount; }

// Every object of the table, in table (bucket) order.
template <typename Fn>
void ForEachObject(Fn fn) {
  if (ObjectTypeTable.m_buckets == nullptr) return;
  ChainHashIter it;
  for (void* v = ChainHashIter_Begin(&it, &ObjectTypeTable); v != nullptr; v = ChainHashIter_Next(&it)) {
    fn(static_cast<ObjectType*>(v));
  }
}

ObjectType* ParentByIndex(const ObjectType* object) {
  return object->m_parent >= 0 ? ObjectType_Find(object->m_parent) : nullptr;
}

// Moves the object's family instances from the family lists of its old parent objects to those of
// the new ones, so that every instance stays listed exactly along its object's current chain.
void RelinkParentObject(ObjectType* object, ObjectType* parent) {
  // Without a change of parent there is nothing to move, which makes repeated calls from
  // Object_LinkParents harmless.
  if (object->m_parentObject == parent) return;
  // The family list also holds the instances of the objects below this one. With 3 under 2 under
  // 1, moving 2 from 1 to 5 takes the instances of both 2 and 3 out of 1's list and adds them to
  // 5's; the lists of 2 and 3 stay as they are.
  for (InstanceListNode* n = object->m_familyInstances.head; n != nullptr; n = n->next) {
    for (ObjectType* o = object->m_parentObject; o != nullptr; o = o->m_parentObject) {
      InstanceList_Remove(&o->m_familyInstances, n->value);
    }
  }
  // Switched only between the two loops, since the first one still needs the old chain. The new
  // chain must not contain the object itself, or the second loop would append to the very list it
  // walks.
  object->m_parentObject = parent;
  for (InstanceListNode* n = object->m_familyInstances.head; n != nullptr; n = n->next) {
    for (ObjectType* o = parent; o != nullptr; o = o->m_parentObject)
      InstanceList_Append(&o->m_familyInstances, n->value);
  }
}

// The object's own present event without the argument check.
CEvent* OwnEvent(const ObjectType* object, int32_t type, int32_t sub) {
  // The type indexes the array directly, so callers have to check it first. An entry whose event
  // is not present counts as no event.
  CEvent* e = object->m_events[type].Find(sub);
  return e != nullptr && e->IsPresent() ? e : nullptr;
}

// Searches the object and then its parents by index; the nearest present event wins. `owner` is
// written only on a hit, and `invalid` is only ever set to true, so the caller has to start it as
// false.
CEvent* FindAlongChain(ObjectType* object, int32_t type, int32_t sub, ObjectType** owner, bool* invalid) {
  for (ObjectType* o = object; o != nullptr; o = ParentByIndex(o)) {
    // The arguments do not change during the walk, so this decides on the first turn. A null
    // object never gets here and is therefore not reported as invalid.
    if (!ValidEventArguments(type, sub)) {
      *invalid = true;
      return nullptr;
    }
    if (CEvent* e = OwnEvent(o, type, sub)) {
      if (owner != nullptr) *owner = o;
      return e;
    }
  }
  return nullptr;
}

// Grows by five entries at a time: a full list of 5 moves to room for 10.
void EventList_Append(EventObjectList* list, int32_t index) {
  if (list->count >= list->capacity) {
    const int32_t capacity = list->capacity + 5;
    list->items = static_cast<int32_t*>(Memory_Realloc(list->items, sizeof(int32_t) * static_cast<size_t>(capacity)));
    list->capacity = capacity;
  }
  list->items[list->count++] = index;
}

// The objects of the table by index with their parents' indices (-1 for none), read once so that
// building the lists costs no table lookups.
struct ObjectIndex {
  // Null where no object has the index, so Exists must be asked before At is used on an arbitrary
  // index. The pointers are borrowed and hold only as long as no object is deleted.
  std::vector<ObjectType*> objects;
  std::vector<int32_t> parents;

  explicit ObjectIndex(int32_t n) : objects(static_cast<size_t>(n)), parents(static_cast<size_t>(n), -1) {
    // All objects are looked up before the parents are, because Exists reads the finished vector
    // and a parent may have a higher index than its child.
    for (int32_t i = 0; i < n; ++i) objects[static_cast<size_t>(i)] = ObjectType_Find(i);
    for (int32_t i = 0; i < n; ++i) {
      const ObjectType* o = objects[static_cast<size_t>(i)];
      // A parent index that is out of range or names no object stays -1, so walks over this table
      // need no further lookup.
      if (o != nullptr && Exists(o->m_parent)) parents[static_cast<size_t>(i)] = o->m_parent;
    }
  }
  int32_t Count() const { return static_cast<int32_t>(objects.size()); }
  bool Exists(int32_t index) const {
    return index >= 0 && index < Count() && objects[static_cast<size_t>(index)] != nullptr;
  }
  ObjectType* At(int32_t index) const { return objects[static_cast<size_t>(index)]; }
  int32_t ParentOf(int32_t index) const { return parents[static_cast<size_t>(index)]; }
};

// The event types whose per-sub-number object lists are kept, and their largest sub-number.
struct ListedType {
  // Sub-numbers above `last` get no list entry, though the event itself can still be found through
  // ObjectType_FindEvent.
  int32_t type;
  int32_t last;
};
// EVENT_COLLISION is left out, since its sub-number is an object index and BuildCollisionPairs
// handles it. Each `last` has to stay below kEventSubCount, because it bounds the index into
// g_eventLists.
constexpr ListedType kListedTypes[] = {
    {EVENT_CREATE, 0},   {EVENT_DESTROY, 0},  {EVENT_DRAW, 0},        {EVENT_PRECREATE, 0},
    {EVENT_ALARM, 12},   {EVENT_STEP, 16},    {EVENT_KEYBOARD, 128},  {EVENT_MOUSE, 128},
    {EVENT_OTHER, 128},  {EVENT_KEYPRESS, 128}, {EVENT_KEYRELEASE, 128}, {EVENT_GESTURE, 128},
};

template <typename Fn>
void ForEachOwnListedEvent(const ObjectType* o, Fn fn) {
  for (const ListedType& t : kListedTypes) {
    const ObjectEventArray& events = o->m_events[t.type];
    for (int32_t k = 0; k < events.used; ++k) {
      const ObjectEventEntry& e = events.entries[k];
      if (e.sub > t.last) break;  // entries are sorted by sub-number
      // The same conditions under which Find and OwnEvent would return the event, so that lists
      // and lookups agree.
      if (e.sub >= 0 && e.sub < events.count && e.event != nullptr && e.event->IsPresent()) fn(t.type, e.sub);
    }
  }
}

// Every object, in index order, joins the list of each listed event it finds along its parent
// chain. Only the ancestors holding listed events of their own are visited, so the work follows
// the events there are, not every sub-number of every object.
void ListObjectsWithEvents(const ObjectIndex& table) {
  const int32_t n = table.Count();
  // Both differ from -1, which is a finished answer meaning that no object up the chain holds
  // listed events.
  constexpr int32_t kUnset = -2, kVisiting = -3;
  std::vector<bool> holds(static_cast<size_t>(n), false);
  for (int32_t i = 0; i < n; ++i) {
    if (!table.Exists(i)) continue;
    ForEachOwnListedEvent(table.At(i), [&holds, i](int32_t, int32_t) { holds[static_cast<size_t>(i)] = true; });
  }
  // nearest[i]: the first object from i up its chain that holds listed events, -1 when none does.
  std::vector<int32_t> nearest(static_cast<size_t>(n), kUnset);
  std::vector<int32_t> path;
  for (int32_t i = 0; i < n; ++i) {
    if (nearest[static_cast<size_t>(i)] != kUnset) continue;
    path.clear();
    int32_t x = i;
    // Climbs until it meets a holder, the end of the chain or an object already visited, and
    // remembers the way. Each object is marked once, so all climbs together take about n steps.
    while (x >= 0 && nearest[static_cast<size_t>(x)] == kUnset) {
      nearest[static_cast<size_t>(x)] = kVisiting;
      path.push_back(x);
      if (holds[static_cast<size_t>(x)]) break;
      x = table.ParentOf(x);
    }
    int32_t found = -1;
    if (x >= 0) {
      // A loop of parents without events finds none.
      const int32_t at = nearest[static_cast<size_t>(x)];
      // kVisiting here means the climb stopped on an object of its own path: either a holder,
      // which is the answer, or the start of a loop without holders. Any other value is the
      // finished answer of an earlier climb.
      found = at == kVisiting ? (holds[static_cast<size_t>(x)] ? x : -1) : at;
    }
    // Say 0 holds events, 1 lies under 0 and 2 under 1, both without events. The climb from 0
    // gives nearest[0] = 0, the one from 1 stops at 0 and takes its answer, and the one from 2
    // stops at 1, so all three end up with 0.
    for (int32_t p : path) nearest[static_cast<size_t>(p)] = holds[static_cast<size_t>(p)] ? p : found;
  }
  // Going through i in ascending order keeps each list sorted by index.
  for (int32_t i = 0; i < n; ++i) {
    // At most n steps: a parent loop cannot keep the walk going.
    int32_t steps = 0;
    for (int32_t x = nearest[static_cast<size_t>(i)]; x >= 0 && steps < n; ++steps) {
      ForEachOwnListedEvent(table.At(x), [i](int32_t type, int32_t sub) {
        EventObjectList* list = &g_eventLists[type][sub];
        // An object can meet the same event on itself and again on an ancestor. All appends for i
        // come in a row, so looking at the last item is enough to list it once.
        if (list->count == 0 || list->items[list->count - 1] != i) EventList_Append(list, i);
      });
      const int32_t parent = table.ParentOf(x);
      // Jumps from one holder straight to the next, passing over the ancestors between them that
      // hold no listed events.
      x = parent >= 0 ? nearest[static_cast<size_t>(parent)] : -1;
    }
  }
}

// Only the counts are reset; the buffers stay for the build that follows.
void ClearType(int32_t type) {
  for (EventObjectList& l : g_eventLists[type]) l.count = 0;
}

// Expects a and b to be the objects at i and j. The pair keeps plain pointers, which is why
// deleting an object has to go through CollisionPairs_Forget.
void CollisionPairs_Append(int32_t i, int32_t j, ObjectType* a, ObjectType* b) {
  CollisionPairList& pairs = g_CollisionPairs;
  if (pairs.count >= pairs.capacity) {
    // Geometric growth: objects that all inherit one collision event make a pair per two objects.
    const int32_t capacity = pairs.capacity > 0 ? pairs.capacity * 2 : 16;
    pairs.items =
        static_cast<CollisionPair*>(Memory_Realloc(pairs.items, sizeof(CollisionPair) * static_cast<size_t>(capacity)));
    pairs.capacity = capacity;
  }
  pairs.items[pairs.count++] = CollisionPair{i, j, a, b, 1};
}

// Puts i in the upper half, so that sorting the keys orders by i and then by j: (2, 5) becomes
// 0x0000000200000005. The casts to uint32_t keep a sign from spreading into the other half.
uint64_t OrderedKey(int32_t i, int32_t j) { return (uint64_t{static_cast<uint32_t>(i)} << 32) | static_cast<uint32_t>(j); }

// Object i finds a collision event with object j when an object on i's parent chain has its own
// event naming j or an object on j's chain. So the pairs are, for every own collision event, the
// event's object and its descendants against the named object and its descendants: the work
// follows the pairs that exist instead of testing every two objects.
class CollisionPairBuilder {
 public:
  explicit CollisionPairBuilder(const ObjectIndex& table)
      : firstChild_(static_cast<size_t>(table.Count()), -1), nextSibling_(firstChild_.size(), -1),
        mark_(firstChild_.size(), 0), targets_(firstChild_.size()), targetsMade_(firstChild_.size(), false) {
    // Runs downwards because each child is put in front of its siblings. For children 3 and 5, 5
    // is linked first and 3 before it, so the list reads 3, 5.
    for (int32_t i = table.Count() - 1; i >= 0; --i) {
      const int32_t parent = table.ParentOf(i);
      if (parent < 0) continue;
      nextSibling_[static_cast<size_t>(i)] = firstChild_[static_cast<size_t>(parent)];
      firstChild_[static_cast<size_t>(parent)] = i;
    }
  }

  // The object and every object below it, each once (a parent loop cannot make it run on).
  void Family(int32_t root, std::vector<int32_t>* out) {
    out->clear();
    // A new stamp makes the marks of earlier calls stale, which saves clearing mark_ for every
    // family.
    ++stamp_;
    std::vector<int32_t> stack{root};
    while (!stack.empty()) {
      const int32_t x = stack.back();
      stack.pop_back();
      // An object can be on the stack more than once when parents loop; the mark lets it through
      // only the first time.
      if (mark_[static_cast<size_t>(x)] == stamp_) continue;
      mark_[static_cast<size_t>(x)] = stamp_;
      out->push_back(x);
      for (int32_t c = firstChild_[static_cast<size_t>(x)]; c >= 0; c = nextSibling_[static_cast<size_t>(c)]) {
        stack.push_back(c);
      }
    }
  }
  // Builds the family of a target on first use and keeps it, since many events may name the same
  // object. The reference stays valid because targets_ is not resized after construction.
  const std::vector<int32_t>& TargetFamily(int32_t target) {
    const auto t = static_cast<size_t>(target);
    if (!targetsMade_[t]) {
      Family(target, &targets_[t]);
      targetsMade_[t] = true;
    }
    return targets_[t];
  }

 private:
  // Child lists threaded through two arrays: firstChild_ holds the first child of an object,
  // nextSibling_ the next one under the same parent, and -1 ends a list.
  std::vector<int32_t> firstChild_, nextSibling_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
  std::vector<std::vector<int32_t>> targets_;
  std::vector<bool> targetsMade_;
};

void BuildCollisionPairs(const ObjectIndex& b) {
  // Reset before the mode is chosen, so a flags-only run leaves no pairs of an earlier build
  // behind.
  g_CollisionPairs.count = 0;
  const int32_t n = b.Count();
  CollisionPairBuilder builder(b);
  bool anyWithoutPhysics = false;
  for (int32_t i = 0; i < n; ++i) {
    if (b.Exists(i) && !b.At(i)->m_usesPhysics) anyWithoutPhysics = true;
  }
  const bool flagsOnly = anyWithoutPhysics && g_CollisionTreeOn;
  std::vector<uint64_t> found;  // (i, j): object i finds a collision event with object j
  std::vector<int32_t> owners;
  for (int32_t o = 0; o < n; ++o) {
    if (!b.Exists(o)) continue;
    const ObjectEventArray& events = b.At(o)->m_events[EVENT_COLLISION];
    owners.clear();
    for (int32_t k = 0; k < events.used; ++k) {
      const ObjectEventEntry& e = events.entries[k];
      // The sub-number of a collision event is the index of the other object, so an event that
      // names a missing object makes no pair.
      if (e.sub >= events.count || e.event == nullptr || !e.event->IsPresent() || !b.Exists(e.sub)) continue;
      // The owner's family is needed only when there is a usable collision event, and then it
      // serves all events of this object.
      if (owners.empty()) builder.Family(o, &owners);
      const std::vector<int32_t>& targets = builder.TargetFamily(e.sub);
      if (flagsOnly) {
        for (int32_t i : owners) b.At(i)->m_flags |= kObjectFlagHasCollisions;
        for (int32_t j : targets) b.At(j)->m_flags |= kObjectFlagHasCollisions;
        continue;
      }
      for (int32_t i : owners) {
        // The same pair can turn up several times, for instance when an object and its parent both
        // have an event for the same target.
        for (int32_t j : targets) found.push_back(OrderedKey(i, j));
      }
    }
  }
  if (flagsOnly) return;
  // Sorting gives the scan order, lets unique drop the repeats and is what the binary search below
  // relies on.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // In the order of a scan over i then j, each unordered pair listed where it is first found.
  for (const uint64_t key : found) {
    const auto i = static_cast<int32_t>(key >> 32), j = static_cast<int32_t>(key & 0xFFFFFFFFu);
    // With (1, 4) and (4, 1) both found, (4, 1) is skipped because (1, 4) is already listed. If
    // only (4, 1) was found it is kept with i = 4 and j = 1. A pair of an object with itself also
    // passes, as i is not greater than j.
    if (i > j && std::binary_search(found.begin(), found.end(), OrderedKey(j, i))) continue;
    ObjectType* a = b.At(i);
    ObjectType* other = b.At(j);
    a->m_flags |= kObjectFlagHasCollisions;
    other->m_flags |= kObjectFlagHasCollisions;
    CollisionPairs_Append(i, j, a, other);
  }
}

// Deleting an object must not leave a pair pointing at it.
void CollisionPairs_Forget(const ObjectType* object) {
  // Packs the remaining pairs towards the front in their old order. `kept` never runs ahead of k,
  // so no unread pair is overwritten.
  int32_t kept = 0;
  for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
    const CollisionPair& p = g_CollisionPairs.items[k];
    if (p.a != object && p.b != object) g_CollisionPairs.items[kept++] = p;
  }
  g_CollisionPairs.count = kept;
}

// Clears up a load that failed, while the objects are still held by the vector alone and not by
// the table. Empty slots are null, which delete accepts.
void DeleteAll(std::vector<ObjectType*>& objects) {
  for (ObjectType*& o : objects) {
    delete o;
    o = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Instance lists

void InstanceList_Append(InstanceList* list, CInstance* instance) {
  // The node belongs to the list, the instance does not. Appending does not look for duplicates,
  // so an instance added twice has to be removed twice.
  auto* node = static_cast<InstanceListNode*>(MEMORY_ALLOC(sizeof(InstanceListNode), false));
  node->next = nullptr;
  node->previous = list->tail;
  node->value = instance;
  if (list->tail != nullptr) {
    list->tail->next = node;
  } else {
    list->head = node;
  }
  list->tail = node;
  ++list->count;
}

// Unlinks the first node with the instance and answers false if there is none. The search is
// linear, and head and tail are moved along when the node stood at an end.
bool InstanceList_Remove(InstanceList* list, CInstance* instance) {
  for (InstanceListNode* n = list->head; n != nullptr; n = n->next) {
    if (n->value != instance) continue;
    if (n->previous != nullptr) {
      n->previous->next = n->next;
    } else {
      list->head = n->next;
    }
    if (n->next != nullptr) {
      n->next->previous = n->previous;
    } else {
      list->tail = n->previous;
    }
    Memory_Free(n);
    --list->count;
    return true;
  }
  return false;
}

bool InstanceList_Contains(const InstanceList* list, const CInstance* instance) {
  for (const InstanceListNode* n = list->head; n != nullptr; n = n->next) {
    if (n->value == instance) return true;
  }
  return false;
}

void InstanceList_Clear(InstanceList* list) {
  InstanceListNode* n = list->head;
  while (n != nullptr) {
    // Read before the node is freed, since the link is gone afterwards.
    InstanceListNode* next = n->next;
    Memory_Free(n);
    n = next;
  }
  *list = InstanceList{};
}

// ---------------------------------------------------------------------------------------------
// CEvent

CEvent::~CEvent() { delete m_code; }

// In a game without code the event gets no unit and the call still succeeds.
bool CEvent::LoadFromCodeIndex(int32_t codeIndex) {
  if (!Code_GameHasCode()) return true;
  m_name = "";
  // A second entry of the same sub-number loads into the same event: its unit replaces the first.
  delete m_code;
  // Owned by the event and freed by its destructor.
  m_code = new CCode(codeIndex, 0);
  return true;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
  // argument_relative belongs to the action being run: cleared for it, the caller's kept.
  const uint8_t relative = ActionRelativeFlag;
  Variable_SetActionRelative(0);
  // Receives the value the event code returns; nobody uses it, but it has to be released after the
  // run.
  RValue scratch;
  Value_Clear(&scratch);
  const bool ok = Code_RunEvent(self, other, m_code, &scratch, 0);
  Value_Free(&scratch);
  // Restored whether or not the run succeeded, so that an event started from within an action does
  // not change what that action sees.
  Variable_SetActionRelative(relative);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// ObjectEventArray

namespace {
// The first entry whose sub-number is not below sub.
int32_t LowerBound(const ObjectEventArray& a, int32_t sub) {
  // Over the subs 0, 3 and 7, asking for 3 gives 1, for 4 gives 2 and for 9 gives 3. The last
  // equals `used`, so callers have to compare with `used` before they read the entry.
  int32_t lo = 0;
  int32_t hi = a.used;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (a.entries[mid].sub < sub) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}
}  // namespace

CEvent* ObjectEventArray::Find(int32_t sub) const {
  // `count` is one more than the largest sub-number stored, while `used` is the number of entries.
  // Subs 2 and 40 give a count of 41 with 2 entries.
  if (sub < 0 || sub >= count) return nullptr;
  const int32_t at = LowerBound(*this, sub);
  return at < used && entries[at].sub == sub ? entries[at].event : nullptr;
}

// Finds the entry for a sub-number or inserts an empty one at its sorted place. The returned
// pointer holds only until the next insertion, which may shift or move the entries. The sub-number
// must not be negative, as Find would never return it.
CEvent** ObjectEventArray::Slot(int32_t sub) {
  const int32_t at = LowerBound(*this, sub);
  if (at < used && entries[at].sub == sub) return &entries[at].event;
  if (used == capacity) {
    // Room goes from 4 to 8 to 16 entries and so on.
    capacity = capacity > 0 ? capacity * 2 : 4;
    entries = static_cast<ObjectEventEntry*>(Memory_Realloc(entries, sizeof(ObjectEventEntry) * size_t(capacity)));
  }
  // Opens a gap at the insertion point. When the new sub-number is the largest, nothing lies
  // behind it and zero bytes are moved.
  std::memmove(&entries[at + 1], &entries[at], sizeof(ObjectEventEntry) * size_t(used - at));
  // The event starts as null and the caller has to fill it in.
  entries[at] = ObjectEventEntry{sub, nullptr};
  ++used;
  if (sub >= count) count = sub + 1;
  return &entries[at].event;
}

// ---------------------------------------------------------------------------------------------
// ObjectType

ObjectType::ObjectType(int32_t index) : m_index(index) {}

ObjectType::~ObjectType() {
  // Instances still bound to the object must not keep a pointer to it.
  for (InstanceListNode* n = m_instances.head; n != nullptr; n = n->next) {
    // This has to happen before Reset, which empties the very list being walked.
    if (n->value->m_object == this) n->value->m_object = nullptr;
    if (n->value->m_previousObject == this) n->value->m_previousObject = nullptr;
  }
  Reset();
  // Reset leaves the shape points alone, so they are freed separately here.
  Memory_Free(m_shapePoints);
  m_shapePoints = nullptr;
}

// Returns the basic settings to their defaults and frees the name, events and list nodes. The
// physics settings and shape points are not touched.
void ObjectType::Reset() {
  m_flags = kObjectFlagsDefault;
  m_sprite = -1;
  m_depth = 0;
  m_parent = -1;
  m_mask = -1;
  // Drops the pointer without taking instances out of the ancestors' family lists. Object_Delete
  // therefore detaches the object through RelinkParentObject beforehand.
  m_parentObject = nullptr;
  Memory_Free(m_name);
  m_name = nullptr;
  for (ObjectEventArray& a : m_events) {
    for (int32_t i = 0; i < a.used; ++i) delete a.entries[i].event;
    Memory_Free(a.entries);
    a = ObjectEventArray{};
  }
  InstanceList_Clear(&m_instances);
  InstanceList_Clear(&m_familyInstances);
}

// Stores a copy, and null for an empty text. The old name is freed first, so `text` must not point
// into it.
void ObjectType::SetName(const char* text) {
  Memory_Free(m_name);
  m_name = text != nullptr && text[0] != '\0' ? String_Duplicate(text) : nullptr;
}

// Takes over the text instead of copying it. It is later released with Memory_Free, so it must
// come from the matching allocator.
void ObjectType::TakeName(char* text) {
  Memory_Free(m_name);
  m_name = text;
}

// Reads one record at offset `entry` of the image. The word at `entry` itself is the name offset,
// which Object_LoadChunk reads. On false the object is only partly filled and the caller has to
// delete it.
bool ObjectType::LoadFromChunk(const ChunkImage& image, uint64_t entry, int32_t format) {
  Reset();
  const int32_t index = m_index;
  auto fail = [index](const char* what) {
    ChunkImage_SetError("OBJT: object %d: %s lies outside the archive", index, what);
    return false;
  };
  uint32_t sprite = 0, visible = 0, solid = 0, persistent = 0;
  int32_t depth = 0, parent = 0, mask = 0;
  if (!image.U32(entry + 4, &sprite) || !image.U32(entry + 8, &visible) || !image.U32(entry + 12, &solid) ||
      !image.I32(entry + 16, &depth) || !image.U32(entry + 20, &persistent) || !image.I32(entry + 24, &parent) ||
      !image.I32(entry + 28, &mask)) {
    return fail("the record");
  }
  // Clears the top bit when bits 28 to 30 are all zero: 0x80000005 becomes 5. 0xFFFFFFFF has those
  // bits set and stays, which gives the sprite -1.
  if ((sprite & 0x70000000u) == 0) sprite &= 0x7FFFFFFFu;
  m_sprite = static_cast<int32_t>(sprite);
  m_depth = depth;
  m_parent = parent;
  m_mask = mask;
  // Visible is written both ways, whatever the defaults say; solid and persistent are only added
  // to them.
  m_flags = visible != 0 ? m_flags | kObjectFlagVisible : m_flags & ~kObjectFlagVisible;
  if (solid != 0) m_flags |= kObjectFlagSolid;
  if (persistent != 0) m_flags |= kObjectFlagPersistent;

  // Where reading goes on after the fixed part. Without a physics block the event type count
  // follows directly.
  uint64_t at = entry + 32;
  if (format > 5) {
    uint32_t uses = 0, sensor = 0;
    int32_t shape = 0, group = 0, points = 0;
    float density = 0, restitution = 0, linear = 0, angular = 0;
    if (!image.U32(entry + 32, &uses) || !image.U32(entry + 36, &sensor) || !image.I32(entry + 40, &shape) ||
        !image.F32(entry + 44, &density) || !image.F32(entry + 48, &restitution) || !image.I32(entry + 52, &group) ||
        !image.F32(entry + 56, &linear) || !image.F32(entry + 60, &angular) || !image.I32(entry + 64, &points)) {
      return fail("the physics settings");
    }
    m_usesPhysics = uses != 0;
    m_physicsSensor = sensor != 0;
    m_collisionShape = shape;
    m_density = density;
    m_restitution = restitution;
    m_physicsGroup = group;
    m_linearDamping = linear;
    m_angularDamping = angular;
    if (format >= 9) {
      uint32_t awake = 0, kinematic = 0;
      if (!image.F32(entry + 68, &m_friction) || !image.U32(entry + 72, &awake) || !image.U32(entry + 76, &kinematic)) {
        return fail("the physics settings");
      }
      m_awake = awake != 0;
      m_kinematic = kinematic != 0;
      // The three extra fields take 12 bytes, so the points start at 80 here and at 68 in the
      // older layout.
      at = entry + 80;
    } else {
      std::memcpy(&m_friction, &kDefaultFrictionBits, sizeof m_friction);
      m_awake = true;
      m_kinematic = false;
      at = entry + 68;
    }
    // A point takes 8 bytes. The product is formed in 64 bits and checked before anything is
    // allocated, so a huge count is refused and the reads in the loop below stay inside the image.
    if (points < 0 || !image.Fits(at, uint64_t(uint32_t(points)) * 8)) return fail("the shape point list");
    // An earlier load may have left points behind, because Reset does not free them.
    Memory_Free(m_shapePoints);
    m_shapePoints = nullptr;
    m_shapePointCount = points;
    if (points > 0) {
      m_shapePoints = static_cast<ObjectShapePoint*>(MEMORY_ALLOC(sizeof(ObjectShapePoint) * size_t(points), false));
      for (int32_t k = 0; k < points; ++k) {
        image.F32(at + 8 * uint64_t(k), &m_shapePoints[k].x);
        image.F32(at + 8 * uint64_t(k) + 4, &m_shapePoints[k].y);
      }
    }
    at += uint64_t(uint32_t(points)) * 8;
  }

  uint32_t typeCount = 0;
  if (!image.U32(at, &typeCount)) return fail("the event type count");
  // Checked before the loop, as the type indexes m_events. If a record has fewer types, the
  // remaining arrays stay empty.
  if (typeCount > uint32_t(kEventTypeCount)) {
    ChunkImage_SetError("OBJT: object %d: %u event types (at most %d)", index, typeCount, kEventTypeCount);
    return false;
  }
  // Covers all list offsets at once, which is why the read inside the loop does not test its
  // result.
  if (!image.Fits(at + 4, uint64_t(typeCount) * 4)) return fail("the event list offsets");
  for (uint32_t type = 0; type < typeCount; ++type) {
    uint32_t listOffset = 0, entryCount = 0;
    image.U32(at + 4 + 4 * uint64_t(type), &listOffset);
    // List, entry and action offsets count from the start of the image, not from the record.
    if (!image.U32(listOffset, &entryCount) || !image.Fits(uint64_t(listOffset) + 4, uint64_t(entryCount) * 4)) {
      return fail("an event list");
    }
    ObjectEventArray& events = m_events[type];
    for (uint32_t k = 0; k < entryCount; ++k) {
      uint32_t entryOffset = 0, actionCount = 0;
      int32_t sub = 0;
      image.U32(uint64_t(listOffset) + 4 + 4 * uint64_t(k), &entryOffset);
      if (!image.I32(entryOffset, &sub) || !image.U32(uint64_t(entryOffset) + 4, &actionCount) ||
          !image.Fits(uint64_t(entryOffset) + 8, uint64_t(actionCount) * 4)) {
        return fail("an event entry");
      }
      // Keeps `sub + 1` in Slot from overflowing and rules out negative sub-numbers.
      if (sub < 0 || sub >= kObjectIndexLimit) {
        ChunkImage_SetError("OBJT: object %d: event %u has the sub-number %d", index, type, sub);
        return false;
      }
      int32_t codeIndex = -1;
      if (actionCount > 0) {
        uint32_t action = 0;
        // Only the first action of an entry is read.
        image.U32(uint64_t(entryOffset) + 8, &action);
        if (!image.I32(uint64_t(action) + kActionCodeIndexOffset, &codeIndex)) return fail("an event action");
      }
      // Gives back the existing event when a sub-number occurs again. The slot is used up before
      // the next Slot call, which could move it.
      CEvent** slot = events.Slot(sub);
      if (*slot == nullptr) *slot = new CEvent();
      // An entry without actions has no code to run: the event stays absent.
      if (actionCount > 0) (*slot)->LoadFromCodeIndex(codeIndex);
    }
  }
  return true;
}

bool ObjectType::Prepare() {
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    const ObjectEventArray& a = m_events[type];
    for (int32_t k = 0; k < a.used; ++k) {
      // The type and number are set before each event is prepared; the object part of the context
      // comes from Object_PrepareAll.
      Event_SetContextType(type);
      Event_SetContextNumber(a.entries[k].sub);
      if (a.entries[k].event != nullptr) a.entries[k].event->Prepare();
    }
  }
  return true;
}

// Reports bad arguments, whereas HasEventRecursive just answers false for them.
CEvent* ObjectType::GetOwnEvent(int32_t type, int32_t sub) {
  if (!ValidEventArguments(type, sub)) {
    ReportInvalidEventArgument();
    return nullptr;
  }
  return OwnEvent(this, type, sub);
}

bool ObjectType::HasEventRecursive(int32_t type, int32_t sub) {
  if (!ValidEventArguments(type, sub)) return false;
  for (ObjectType* o = this; o != nullptr; o = ParentByIndex(o)) {
    if (OwnEvent(o, type, sub) != nullptr) return true;
  }
  return false;
}

// Starts at the parent, so an object is not its own descendant. The index is compared before the
// lookup, so a parent that no longer exists still matches.
bool ObjectType::IsDescendant(int32_t index) {
  for (int32_t p = m_parent; p >= 0;) {
    if (p == index) return true;
    ObjectType* o = ObjectType_Find(p);
    if (o == nullptr) break;
    p = o->m_parent;
  }
  return false;
}

// Callers have to rule out cycles first. A negative index changes m_parent alone; an index in
// range that names no object detaches the object from its old parent's family lists.
void ObjectType::SetParent(int32_t index) {
  m_parent = index;
  if (index >= 0 && index < 1000000) RelinkParentObject(this, ObjectType_Find(index));
}

// With 3 under 2 under 1, an instance of 3 goes into the m_instances of 3 and into the family
// lists of 3, 2 and 1.
void ObjectType::AddInstance(CInstance* instance) {
  InstanceList_Append(&m_instances, instance);
  for (ObjectType* o = this; o != nullptr; o = o->m_parentObject) InstanceList_Append(&o->m_familyInstances, instance);
}

// Follows the current parent pointers, which works because RelinkParentObject moves the listings
// whenever a pointer changes to another parent.
void ObjectType::RemoveInstance(CInstance* instance) {
  InstanceList_Remove(&m_instances, instance);
  for (ObjectType* o = this; o != nullptr; o = o->m_parentObject) InstanceList_Remove(&o->m_familyInstances, instance);
}

// ---------------------------------------------------------------------------------------------
// The table

void Object_Init() {
  Object_Free();
  EnsureTable();
}

void Object_Free() {
  // The objects go first, while the table still leads to them. The lists are freed as well,
  // because the collision pairs point at objects.
  ForEachObject([](ObjectType* o) { delete o; });
  ChainHash_Free(&ObjectTypeTable, kChainHashKeep);
  g_ObjectCount = 0;
  Object_Lists_Free();
}

void Object_SetArchiveFormat(int32_t format) { g_archiveFormat = format; }

bool Object_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  ChunkImage_ClearError();
  const ChunkImage img{image, imageSize};
  const uint64_t base = img.OffsetOf(data);
  uint32_t count = 0;
  // The chunk has to lie inside the image, since all further reads go through offsets into the
  // image.
  if (base == UINT64_MAX || !img.Fits(base, size) || size < 4 || !img.U32(base, &count)) {
    ChunkImage_SetError("OBJT: the chunk lies outside the archive");
    return false;
  }
  // The chunk needs 4 bytes for the count and 4 per object: 3 objects need 16. The sum is made in
  // 64 bits so that a large count cannot wrap around.
  if (count > uint32_t(kObjectIndexLimit) || uint64_t(count) * 4 + 4 > size) {
    ChunkImage_SetError("OBJT: %u objects do not fit the chunk", count);
    return false;
  }

  std::vector<ObjectType*> objects(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0, nameOffset = 0;
    const char* name = nullptr;
    img.U32(base + 4 + 4 * uint64_t(i), &entry);
    // A zero offset leaves a hole: no object gets this index, but the indices after it keep their
    // places.
    if (entry == 0) continue;
    if (!img.U32(entry, &nameOffset) || !img.Text(nameOffset, &name)) {
      ChunkImage_SetError("OBJT: object %u: its name lies outside the archive", i);
      DeleteAll(objects);
      return false;
    }
    auto* object = new ObjectType(static_cast<int32_t>(i));
    objects[i] = object;
    if (!object->LoadFromChunk(img, entry, g_archiveFormat)) {
      DeleteAll(objects);
      return false;
    }
    // Set after the load, because LoadFromChunk begins with Reset and would free the name.
    object->SetName(name);
  }

  // A parent chain that comes back to itself would never end.
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] == nullptr) continue;
    int32_t p = objects[i]->m_parent;
    for (uint32_t steps = 0; p >= 0 && uint32_t(p) < count && objects[p] != nullptr; ++steps) {
      // A chain without a loop passes fewer than `count` parents, so reaching this many steps
      // proves one. An object that merely leads into a loop is refused too.
      if (steps >= count) {
        ChunkImage_SetError("OBJT: object %u: its parent chain loops", i);
        DeleteAll(objects);
        return false;
      }
      p = objects[p]->m_parent;
    }
  }

  // From here on nothing can refuse the chunk, so the old table can go.
  Object_Free();
  EnsureTable();
  g_ObjectCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] != nullptr) ChainHash_Insert(&ObjectTypeTable, static_cast<int32_t>(i), objects[i]);
  }
  // Needs the filled table, as a parent may have a higher index than its child.
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  ForEachObject([](ObjectType* o) {
    // An object whose parent is not in the table keeps the pointer it has.
    if (o->m_parent >= 0 && o->m_parent < kObjectIndexLimit) {
      if (ObjectType* parent = ObjectType_Find(o->m_parent)) RelinkParentObject(o, parent);
    }
  });
}

bool Object_PrepareAll() {
  StartupConsole.Output("Preparing %d objects:\n", g_ObjectCount);
  ForEachObject([](ObjectType* o) {
    StartupConsole.Output("\tObjects %d: %s\n", o->m_index, o->m_name != nullptr ? o->m_name : "");
    Event_SetContextObject(o->m_index);
    o->Prepare();
  });
  Object_LinkParents();
  return true;
}

void Object_ShutdownHook() {}

bool Object_Exists(int32_t index) { return ObjectType_Find(index) != nullptr; }

ObjectType* ObjectType_Find(int32_t index) {
  // Lets callers ask before the table exists and get the same answer as for an unknown index.
  if (ObjectTypeTable.m_buckets == nullptr) return nullptr;
  return static_cast<ObjectType*>(ChainHash_Find(&ObjectTypeTable, index));
}

const char* ObjectType_NameOf(int32_t index) {
  const ObjectType* o = ObjectType_Find(index);
  if (o == nullptr) return "<undefined>";
  return o->m_name != nullptr ? o->m_name : "";
}

// Among objects with the same name the first in bucket order wins, which need not be the lowest
// index. The walk has no early end, so `found` guards the first hit.
int32_t Object_FindByName(const char* text) {
  if (text == nullptr) return -1;
  int32_t found = -1;
  ForEachObject([&](ObjectType* o) {
    if (found < 0 && o->m_name != nullptr && std::strcmp(o->m_name, text) == 0) found = o->m_index;
  });
  return found;
}

// With a count of 10 the new object gets index 10 and the name __newobject10, and the count
// becomes 11. The index of a deleted object is not handed out again until the table is freed.
int32_t Object_Add() {
  EnsureTable();
  char name[32];
  std::snprintf(name, sizeof name, "__newobject%d", g_ObjectCount);
  auto* object = new ObjectType(g_ObjectCount);
  object->TakeName(String_Duplicate(name));
  ChainHash_Insert(&ObjectTypeTable, g_ObjectCount, object);
  return g_ObjectCount++;
}

bool Object_Delete(int32_t index) {
  ObjectType* object = ObjectType_Find(index);
  if (object == nullptr) return false;
  // Its instances leave the family lists of its ancestors, which will no longer reach them.
  RelinkParentObject(object, nullptr);
  // Children only lose the pointer: their instances have just left the higher ancestors, and the
  // list of the deleted object goes with it. Their m_parent index stays.
  ForEachObject([object](ObjectType* o) {
    if (o->m_parentObject == object) o->m_parentObject = nullptr;
  });
  // Has to come before the delete. The event lists need no such step, as they hold indices and not
  // pointers.
  CollisionPairs_Forget(object);
  ChainHash_Remove(&ObjectTypeTable, index);
  delete object;
  return true;
}

// Frees the list nodes only; the instances themselves and their object pointers are not touched.
void Object_ClearInstanceLists() {
  ForEachObject([](ObjectType* o) {
    InstanceList_Clear(&o->m_instances);
    InstanceList_Clear(&o->m_familyInstances);
  });
}

// For a collision between 3 (under 1) and 8 (under 6) the tries run 3 with 8, 1 with 8, 3 with 6,
// 1 with 6. The object's whole chain is searched before the other object's next parent is
// considered.
CEvent* ObjectType_FindEvent(ObjectType* object, int32_t type, int32_t sub, ObjectType** owner) {
  if (object == nullptr) return nullptr;
  bool invalid = false;
  if (CEvent* e = FindAlongChain(object, type, sub, owner, &invalid)) return e;
  if (invalid) {
    ReportInvalidEventArgument();
    return nullptr;
  }
  if (type != EVENT_COLLISION) return nullptr;
  // For a collision the sub-number is the index of the other object.
  ObjectType* other = ObjectType_Find(sub);
  if (other == nullptr) return nullptr;
  // Handlers for a parent of the other object catch collisions with all its children.
  for (ObjectType* ancestor = ParentByIndex(other); ancestor != nullptr; ancestor = ParentByIndex(ancestor)) {
    if (CEvent* e = FindAlongChain(object, type, ancestor->m_index, owner, &invalid)) return e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Event lists and collision pairs

const EventObjectList* EventObjectList_Get(int32_t type, int32_t sub) {
  // Null means arguments out of range; an event that no object has gives an empty list. The list
  // belongs to this module, and its contents change with the next build.
  if (type < 0 || type >= kEventTypeCount || sub < 0 || sub >= kEventSubCount) return nullptr;
  return &g_eventLists[type][sub];
}

void Object_Lists_Build() {
  const ObjectIndex table(g_ObjectCount);
  // Emptied first, because ListObjectsWithEvents only appends.
  for (const ListedType& t : kListedTypes) ClearType(t.type);
  ListObjectsWithEvents(table);
  BuildCollisionPairs(table);
}

void Object_Lists_Free() {
  for (auto& row : g_eventLists) {
    for (EventObjectList& l : row) {
      Memory_Free(l.items);
      // Resets the capacity together with the freed buffer, so that a later append allocates anew.
      l = EventObjectList{};
    }
  }
  Memory_Free(g_CollisionPairs.items);
  g_CollisionPairs = CollisionPairList{};
}
