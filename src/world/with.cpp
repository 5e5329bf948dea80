/*
 * Walks the instances named by a target number: -1 is self, -2 other, -3 the room's active
 * instances, a number below kObjectIndexLimit an object, and one from there on an instance id.
 * With_Begin copies the matches into an array and sets self to the first, With_Next steps down
 * that array, and With_End frees it and restores self and other. WithIterator makes no copy but
 * follows the lists themselves, so changes made during the walk can affect it.
 */
#include "world/with.h"

#include "world/world_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"

namespace {

// Applied to collected instances and to ids looked up by With_Begin; self and other are taken
// unchecked, and WithIterator does not use it.
bool Live(const CInstance* i) { return !i->m_destroyed && !i->m_deactivated; }

CInstance** NewArray(int32_t n) {
  // Slot 0 is not written by the room walk and has to read as null, so the memory must come
  // zeroed.
  return static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n), true));
}

// The one-entry form: the array's only entry is the null that ends the walk.
void SingleArray(WithState* state) {
  state->array = NewArray(1);
  // The first With_Next steps back to slot 0, finds null and ends, so the body runs once.
  state->cursor = state->array + 1;
}

int32_t ScratchCount() {
  int32_t n = 0;
  // The list is a ring through its head, so the count stops on coming back there.
  for (const InstanceScratchLink* l = InstanceScratchList.head.next; l != &InstanceScratchList.head; l = l->next) ++n;
  return n;
}

void AddQueued(const PointerList& queue, const ObjectType* object) {
  for (int32_t k = 0; k < queue.m_count; ++k) {
    auto* i = static_cast<CInstance*>(queue.m_items[k]);
    // Matches the exact object only, not its descendants.
    if (i != nullptr && i->m_objectIndex == object->m_index && Live(i)) InstanceScratchList_Add(i);
  }
}

}  // namespace

// Answers how many instances the body will run for, 0 for none, or -1 for the targets -4, -5 and
// -7. On 0 and -1, self and other are unchanged.
int32_t With_Begin(WithState* state, CInstance** self, CInstance** other, int32_t target) {
  state->savedSelf = *self;
  state->savedOther = *other;
  state->array = nullptr;
  state->cursor = nullptr;
  if (target == -1 || target == -6) {
    SingleArray(state);
    *other = state->savedSelf;
    return 1;
  }
  // Self and other trade places for the body.
  if (target == -2) {
    SingleArray(state);
    *self = state->savedOther;
    *other = state->savedSelf;
    return 1;
  }
  if (target == -3) {
    if (g_WorldRoom == nullptr) return 0;
    int32_t n = 0;
    for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) n += Live(i) ? 1 : 0;
    if (n == 0) return 0;
    state->array = NewArray(n);
    *other = state->savedSelf;
    int32_t k = 0;
    for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
      if (!Live(i)) continue;
      // The last live instance becomes self and the others fill slots 1 to n - 1. For A, B, C,
      // slot 1 is A, slot 2 is B and self is C; the cursor starts at slot 3, so the order is C, B,
      // A.
      if (++k < n) {
        state->array[k] = i;
      } else {
        *self = i;
      }
    }
    state->cursor = state->array + n;
    return n;
  }
  if (target == -4 || target == -5 || target == -7) return -1;
  if (target < -7) return 0;
  if (target < kObjectIndexLimit) return With_CollectObject(state, self, other, target);
  CInstance* instance = Instance_FindById(target);
  if (instance == nullptr || !Live(instance)) return 0;
  SingleArray(state);
  *other = state->savedSelf;
  *self = instance;
  return 1;
}

int32_t With_CollectObject(WithState* state, CInstance** self, CInstance** other, int32_t objectIndex) {
  ObjectType* object = ObjectType_Find(objectIndex);
  if (object == nullptr) return 0;
  // The scratch list is shared, so leftovers of an earlier collection must go before the three
  // sources are gathered.
  InstanceScratchList_Clear();
  With_AddObjectInstances(object);
  With_AddChangedInstances(object);
  With_AddActivatedInstances(object);
  const int32_t n = ScratchCount();
  if (n == 0) return 0;
  state->array = NewArray(n);
  *other = state->savedSelf;
  InstanceScratchList_Drain(state->array, self);
  InstanceScratchList_Clear();
  // As in the room walk, one instance is in self already, and slot 0 has to be null to end the
  // walk.
  state->cursor = state->array + n;
  return n;
}

void With_AddObjectInstances(ObjectType* object) {
  for (InstanceListNode* n = object->m_familyInstances.head; n != nullptr; n = n->next) {
    if (Live(n->value)) InstanceScratchList_Add(n->value);
  }
}

void With_AddChangedInstances(ObjectType* object) { AddQueued(g_ChangedInstances, object); }

void With_AddActivatedInstances(ObjectType* object) { AddQueued(ActivatedInstanceList, object); }

bool With_Next(WithState* state, CInstance** self) {
  // Covers a walk that never got an array and one that has reached its start; self keeps its value
  // on false.
  if (state->array == nullptr || state->cursor <= state->array) return false;
  --state->cursor;
  if (*state->cursor == nullptr) return false;
  *self = *state->cursor;
  return true;
}

void With_End(WithState* state, CInstance** self, CInstance** other) {
  Memory_Free(state->array);
  state->array = nullptr;
  state->cursor = nullptr;
  *self = state->savedSelf;
  *other = state->savedOther;
}

// A null list or an index out of range reads as 0.
int32_t IntList_Get(const IntList* list, int32_t index) {
  if (list == nullptr || index < 0 || index >= list->count) return 0;
  return list->items[index];
}

// ---------------------------------------------------------------------------------------------
// WithIterator

namespace {

// The negative modes have a single source. From 0 up the modes form a chain that Settle runs
// through in order, skipping the deactivated instances unless they were asked for.
constexpr int32_t kWithModeSingle = -1;
constexpr int32_t kWithModeRoom = -2;
constexpr int32_t kWithModeFamily = 0;
constexpr int32_t kWithModeChanged = 1;
constexpr int32_t kWithModeActivated = 2;
constexpr int32_t kWithModeDeactivated = 3;
constexpr int32_t kWithModeDone = 4;

// Unlike the two queues, this accepts descendants of the target as well.
bool InDeactivatedFamily(const WithIterator* it, CInstance* instance) {
  ObjectType* o = instance->m_object;
  return o != nullptr && (o->m_index == it->target || o->IsDescendant(it->target));
}

// Makes the current instance that of the cursor, moving on to the next source while one runs dry.
void Settle(WithIterator* it) {
  // A break inside the switch means this source is empty, and the loop tries the next; a return
  // means the answer is set.
  for (;;) {
    switch (it->mode) {
      case kWithModeSingle:
        it->instance = it->single;
        return;
      case kWithModeRoom:
        it->instance = it->roomCursor;
        return;
      case kWithModeFamily:
        // An unknown object ends the walk here, without looking at the queues.
        if (it->object == nullptr) {
          it->instance = nullptr;
          return;
        }
        if (it->node != nullptr) {
          it->instance = it->node->value;
          return;
        }
        it->mode = kWithModeChanged;
        it->arrayIndex = 0;
        break;
      case kWithModeChanged:
      case kWithModeActivated: {
        const PointerList& list = it->mode == kWithModeChanged ? g_ChangedInstances : ActivatedInstanceList;
        // The index stays on the match, and WithIterator_Next moves past it.
        for (; it->arrayIndex < list.m_count; ++it->arrayIndex) {
          auto* candidate = static_cast<CInstance*>(list.m_items[it->arrayIndex]);
          if (candidate != nullptr && candidate->m_objectIndex == it->target) {
            it->instance = candidate;
            return;
          }
        }
        if (it->mode == kWithModeChanged) {
          it->mode = kWithModeActivated;
          it->arrayIndex = 0;
        } else if (it->includeDeactivated) {
          it->mode = kWithModeDeactivated;
          it->roomCursor = g_WorldRoom != nullptr ? g_WorldRoom->m_deactivated.head : nullptr;
        } else {
          it->mode = kWithModeDone;
        }
        break;
      }
      case kWithModeDeactivated:
        for (; it->roomCursor != nullptr; it->roomCursor = it->roomCursor->m_roomNext) {
          if (InDeactivatedFamily(it, it->roomCursor)) {
            it->instance = it->roomCursor;
            return;
          }
        }
        it->mode = kWithModeDone;
        break;
      default:
        it->instance = nullptr;
        return;
    }
  }
}

}  // namespace

void WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated) {
  *it = WithIterator{nullptr, nullptr, nullptr, nullptr, nullptr, target, kWithModeFamily, 0, includeDeactivated};
  if (target == -1 || target == -2 || target >= kObjectIndexLimit) {
    it->mode = kWithModeSingle;
    it->single = target == -1 ? self : target == -2 ? other : Instance_FindById(target);
  } else if (target == -3) {
    it->mode = kWithModeRoom;
    it->roomCursor = g_WorldRoom != nullptr ? g_WorldRoom->m_active.head : nullptr;
  } else {
    // Negative targets below -3 also come here and give nothing unless an object is found for
    // them.
    it->object = ObjectType_Find(target);
    if (it->object != nullptr) it->node = it->object->m_familyInstances.head;
  }
  // Finds the first instance at once, so WithIterator_NextInstance can be called before any
  // WithIterator_Next.
  Settle(it);
}

// Answers the current instance without moving; null means the walk is over.
CInstance* WithIterator_NextInstance(WithIterator* it) { return it->instance; }

void WithIterator_Next(WithIterator* it) {
  switch (it->mode) {
    case kWithModeSingle:
      it->single = nullptr;
      break;
    case kWithModeRoom:
      if (it->roomCursor != nullptr) it->roomCursor = it->roomCursor->m_roomNext;
      break;
    case kWithModeFamily:
      // The link is read only now, after the body ran, so the current node must still exist. The
      // room lists have the same need.
      if (it->node != nullptr) it->node = it->node->next;
      break;
    case kWithModeChanged:
    case kWithModeActivated:
      ++it->arrayIndex;
      break;
    case kWithModeDeactivated:
      if (it->roomCursor != nullptr) it->roomCursor = it->roomCursor->m_roomNext;
      break;
    default:
      break;
  }
  Settle(it);
}
