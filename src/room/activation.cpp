/*
 * Switches instances on and off, gathers them by that state, tests them against a list and clones
 * them. Switching queues the instance, counts the change and flips its flag but relinks nothing,
 * so a walk over the room's lists may switch the very instance it stands on. The collectors share
 * one vector and hand out a view of it, which must be used up before the next collection clears
 * it.
 */
#include "room/activation.h"

#include <vector>

#include "room/instance_commands.h"
#include "room/instance_copy.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/with.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"

namespace {

std::vector<CInstance*> g_collection;

void AppendCollected(CInstance* i) {
  if (g_collection.capacity() < 32) g_collection.reserve(32);
  g_collection.push_back(i);
}

ActivationList Collection() { return ActivationList{g_collection.data(), static_cast<int32_t>(g_collection.size())}; }

}  // namespace

void Activation_Deactivate(CInstance* instance) {
  InstanceQueues_QueueActivation(instance);
  ++g_PendingActivationChanges;
  instance->SetDeactivated(true);
}

void Activation_Activate(CInstance* instance) {
  InstanceQueues_QueueActivation(instance);
  ++g_PendingActivationChanges;
  instance->SetDeactivated(false);
}

ActivationList Activation_CollectActive(ActivationVisit visit) {
  g_collection.clear();
  if (g_RunRoom == nullptr) return Collection();
  // Both lists are walked because the flag runs ahead of the move: an instance deactivated earlier
  // in the step can still be linked in the active list.
  for (CInstance* head : {g_RunRoom->m_active.head, g_RunRoom->m_deactivated.head}) {
    for (CInstance* i = head; i != nullptr; i = i->m_roomNext) {
      if (i->m_destroyed || i->m_deactivated) continue;
      if (visit != nullptr) {
        visit(i);
      } else {
        AppendCollected(i);
      }
    }
  }
  return Collection();
}

ActivationList Activation_CollectDeactivated(ActivationVisit visit) {
  g_collection.clear();
  if (g_RunRoom == nullptr) return Collection();
  for (CInstance* head : {g_RunRoom->m_active.head, g_RunRoom->m_deactivated.head}) {
    for (CInstance* i = head; i != nullptr; i = i->m_roomNext) {
      if (i->m_destroyed || !i->m_deactivated) continue;
      // The callback runs before the append and may clear the flag, so a returned entry need not
      // still be deactivated.
      if (visit != nullptr) visit(i);
      AppendCollected(i);
    }
  }
  return Collection();
}

bool Activation_ListMatches(const RValue* list, CInstance* instance) {
  if (list == nullptr || instance == nullptr || list->Kind() != VALUE_ARRAY || list->arr == nullptr) return false;
  const ValueArray* a = list->arr;
  if (a->rowCount < 1 || a->rows == nullptr) return false;
  const ArrayRow& row = a->rows[0];
  for (int32_t k = 0; k < row.length; ++k) {
    RValue cell = row.cells[k];
    const int32_t n = Real_TruncInt32(Value_GetReal(&cell));
    if (n == instance->m_objectIndex || n == instance->m_id) return true;
    // Ancestors count too: when the instance's object 7 descends from object 2, a cell of 2
    // matches.
    if (Object_Exists(n) && instance->m_object != nullptr && instance->m_object->IsDescendant(n)) return true;
  }
  return false;
}

CInstance* Instance_Copy(CInstance* instance, bool perform) {
  if (instance == nullptr || g_RunRoom == nullptr) return nullptr;
  CInstance* copy = g_RunRoom->AddInstance(instance->m_x, instance->m_y, instance->m_objectIndex);
  // AddInstance's id is saved here and put back after the copy, so the clone cannot end up with
  // the source's id.
  const int32_t id = copy->m_id;
  Instance_CopyFrom(copy, instance, true);
  copy->m_id = id;
  // Placed by its copied depth at the next list update.
  InstanceQueues_QueueDepthChange(copy);
  return perform ? Instance_PerformCreation(copy) : copy;
}
