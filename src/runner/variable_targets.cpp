/*
 * Turns a variable target into the instances it selects and calls a visitor on each, reached
 * through g_Services. A target is everything active in the running room, one instance id, or an
 * object index. For an object, its own instance list is walked first, then g_ChangedInstances,
 * then ActivatedInstanceList. A visitor that returns false ends the whole walk, including the
 * lists still to come.
 */
#include "runner/variable_targets.h"

#include "room/room.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/containers.h"
#include "runtime/instance_ids.h"
#include "runtime/services.h"
#include "runtime/variables.h"

namespace {

using Visit = bool (*)(CInstance* instance, void* context);

bool IsLive(const CInstance* i) { return !i->m_destroyed && !i->m_deactivated; }

// The object or one of its ancestors has the index.
bool InFamily(const CInstance* i, int32_t objectIndex) {
  if (i->m_objectIndex == objectIndex) return true;
  ObjectType* object = ObjectType_Find(i->m_objectIndex);
  return object != nullptr && object->IsDescendant(objectIndex);
}

// Visits the live instances of a queue that match; false when the visitor asked to stop.
bool WalkQueue(const PointerList& queue, int32_t objectIndex, bool byFamily, Visit visit, void* context) {
  // The count and the item array are read again on each step, so entries the visitor appends to
  // the queue are visited in this same walk.
  for (int32_t k = 0; k < queue.m_count; ++k) {
    auto* i = static_cast<CInstance*>(queue.m_items[k]);
    if (i == nullptr || !IsLive(i)) continue;
    if (byFamily ? !InFamily(i, objectIndex) : i->m_objectIndex != objectIndex) continue;
    if (!visit(i, context)) return false;
  }
  return true;
}

void ForEachTargetInstance(int32_t target, int32_t rule, Visit visit, void* context) {
  if (visit == nullptr) return;
  if (target == kVariableTargetAll) {
    if (g_RunRoom == nullptr) return;
    for (CInstance* i = g_RunRoom->m_active.head; i != nullptr;) {
      CInstance* next = i->m_roomNext;  // a write may move the instance in the list
      if (IsLive(i) && !visit(i, context)) return;
      i = next;
    }
    return;
  }
  if (target >= kVariableTargetInstanceBase) {
    CInstance* i = Instance_FindById(target);
    // An instance named by its id is visited even while deactivated, unlike in the other forms;
    // only a destroyed one is skipped.
    if (i != nullptr && !i->m_destroyed) visit(i, context);
    return;
  }
  if (target < 0) return;
  if (ObjectType* object = ObjectType_Find(target)) {
    for (InstanceListNode* n = object->m_instances.head; n != nullptr;) {
      InstanceListNode* next = n->next;
      if (n->value != nullptr && IsLive(n->value) && !visit(n->value, context)) return;
      n = next;
    }
  }
  // Under the by-id rule a queued instance also matches through its object's ancestors; under the
  // others its own object index must equal the target.
  const bool byFamily = rule == kTargetRuleById;
  if (!WalkQueue(g_ChangedInstances, target, byFamily, visit, context)) return;
  if (rule == kTargetRuleSlotWrite) return;
  WalkQueue(ActivatedInstanceList, target, byFamily, visit, context);
}

bool ObjectExists(int32_t index) { return ObjectType_Find(index) != nullptr; }

int32_t InstanceObjectIndex(CInstance* instance) { return instance != nullptr ? instance->m_objectIndex : -1; }

}  // namespace

void VariableTargets_Install() {
  g_Services.forEachTargetInstance = &ForEachTargetInstance;
  g_Services.objectExists = &ObjectExists;
  g_Services.instanceObjectIndex = &InstanceObjectIndex;
}
