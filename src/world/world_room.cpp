#include "world/world_room.h"

#include <cmath>
#include <iterator>
#include <map>

#include "world/instance.h"
#include "runtime/hash.h"
#include "runtime/instance_ids.h"
#include "runtime/memory_manager.h"

WorldRoom* g_WorldRoom = nullptr;

void WorldRoom_SetCurrent(WorldRoom* room) { g_WorldRoom = room; }

namespace {

// Both instance lists chain through the same room links.
void UnlinkFromChain(CInstance** head, CInstance** tail, int32_t* count, CInstance* instance) {
  if (instance->m_roomPrevious != nullptr) {
    instance->m_roomPrevious->m_roomNext = instance->m_roomNext;
  } else {
    *head = instance->m_roomNext;
  }
  if (instance->m_roomNext != nullptr) {
    instance->m_roomNext->m_roomPrevious = instance->m_roomPrevious;
  } else {
    *tail = instance->m_roomPrevious;
  }
  instance->m_roomNext = nullptr;
  instance->m_roomPrevious = nullptr;
  --*count;
}

// Walks back from a linked instance to the head of its list.
const CInstance* HeadOf(const CInstance* instance) {
  while (instance->m_roomPrevious != nullptr) instance = instance->m_roomPrevious;
  return instance;
}

}  // namespace

bool WorldRoom::HoldsDeactivated(const CInstance* instance) const {
  for (const CInstance* i = m_deactivated.head; i != nullptr; i = i->m_roomNext) {
    if (i == instance) return true;
  }
  return false;
}

bool WorldRoom::HoldsActive(const CInstance* instance) const {
  if (instance == nullptr) return false;
  if (m_active.head == instance) return true;
  if (instance->m_roomPrevious == nullptr) return false;
  // Linked somewhere: the deactivated list uses the same links.
  return m_deactivated.count == 0 || !HoldsDeactivated(instance);
}

// The last instance of each sorted depth in the list (NaN depths are not held: no depth compares
// with them, so they are passed over like the walk from the tail passes them).
struct DepthRunIndex {
  std::map<float, CInstance*> lastOfDepth;
};

CInstance* DepthList_Insert(DepthList* list, CInstance* instance) {
  ++list->count;
  const float depth = instance->m_depth;
  if (list->runs == nullptr) list->runs = new DepthRunIndex;
  auto& runs = list->runs->lastOfDepth;
  // After the last instance whose depth is at or below this one; the head when none is.
  CInstance* after = nullptr;
  if (!std::isnan(depth)) {
    auto it = runs.upper_bound(depth);
    if (it != runs.begin()) after = std::prev(it)->second;
    runs[depth] = instance;
  }
  instance->m_roomPrevious = after;
  instance->m_roomNext = after != nullptr ? after->m_roomNext : list->head;
  if (instance->m_roomNext != nullptr) {
    instance->m_roomNext->m_roomPrevious = instance;
  } else {
    list->tail = instance;
  }
  if (after != nullptr) {
    after->m_roomNext = instance;
  } else {
    list->head = instance;
  }
  instance->m_sortedDepth = instance->m_depth;
  return instance;
}

void DepthList_Remove(DepthList* list, CInstance* instance) {
  if (list->runs != nullptr && !std::isnan(instance->m_sortedDepth)) {
    auto& runs = list->runs->lastOfDepth;
    auto it = runs.find(instance->m_sortedDepth);
    if (it != runs.end() && it->second == instance) {
      // Runs of one depth are contiguous apart from NaN depths, which sit between runs only.
      CInstance* previous = instance->m_roomPrevious;
      if (previous != nullptr && previous->m_sortedDepth == instance->m_sortedDepth) {
        it->second = previous;
      } else {
        runs.erase(it);
      }
    }
  }
  UnlinkFromChain(&list->head, &list->tail, &list->count, instance);
  if (list->count == 0) DepthList_FreeIndex(list);
}

void DepthList_FreeIndex(DepthList* list) {
  delete list->runs;
  list->runs = nullptr;
}

bool DepthList_Unlink(DepthList* list, CInstance* instance, int32_t mode) {
  DepthList_Remove(list, instance);
  if (mode == 1) delete instance;
  return true;
}

void DeactivatedList_Append(DeactivatedList* list, CInstance* instance) {
  instance->m_roomNext = nullptr;
  instance->m_roomPrevious = list->tail;
  if (list->tail != nullptr) {
    list->tail->m_roomNext = instance;
  } else {
    list->head = instance;
  }
  list->tail = instance;
  ++list->count;
}

void DeactivatedList_Unlink(DeactivatedList* list, CInstance* instance) {
  UnlinkFromChain(&list->head, &list->tail, &list->count, instance);
}

void InstanceIdMap_Insert(CInstance* instance) { InstanceIdTable_Insert(instance->m_id, instance); }

void InstanceIdMap_Remove(CInstance* instance) { InstanceIdTable_Remove(instance->m_id, instance); }

void Room_ForgetInstance(CInstance* instance) {
  InstanceIdMap_Remove(instance);
  WorldRoom* room = g_WorldRoom;
  if (room == nullptr) return;
  const bool linked = instance->m_roomNext != nullptr || instance->m_roomPrevious != nullptr;
  if (!linked && room->m_active.head != instance && room->m_deactivated.head != instance) return;
  // Only the current room's lists are touched, and only when the instance really is in them.
  const CInstance* head = HeadOf(instance);
  if (head == room->m_active.head) {
    DepthList_Remove(&room->m_active, instance);
  } else if (head == room->m_deactivated.head) {
    DeactivatedList_Unlink(&room->m_deactivated, instance);
  }
}

