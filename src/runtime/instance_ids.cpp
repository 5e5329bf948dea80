/*
 * Holds the one map from instance id to instance, and owns the instances as far as emptying it
 * goes: the two bulk routines delete what it still contains. Inserting makes the buckets on first
 * use, so no start-up order is needed for it. Both bulk routines finish with kChainHashKeep,
 * because the instances have been deleted by then.
 */
#include "runtime/instance_ids.h"

#include "runtime/memory_manager.h"
#include "runtime/object.h"

ChainHash InstanceIdTable;

void InstanceIdTable_Init() {
  if (InstanceIdTable.m_buckets != nullptr) return;
  ChainHash_Init(&InstanceIdTable, kInstanceIdTableBuckets);
}

namespace {

void DeleteEveryInstance(ChainHash& map) {
  // Each instance leaves the map before it is deleted, so its destructor finds no stale entry.
  for (int32_t b = 0; b <= map.m_mask; ++b) {
    // The head is read afresh on each pass, so a destructor that takes other entries out of this
    // bucket leaves no dangling pointer in the loop.
    while (ChainHashNode* node = map.m_buckets[b].m_head) {
      auto* instance = static_cast<KWObjectBase*>(node->m_value);
      ChainHash_Remove(&map, node->m_key);
      delete instance;
    }
  }
}

}  // namespace

void InstanceIdTable_Free() {
  ChainHash& map = InstanceIdTable;
  if (map.m_buckets != nullptr) DeleteEveryInstance(map);
  ChainHash_Free(&map, kChainHashKeep);
}

void InstanceIdTable_DeleteAll() {
  ChainHash& map = InstanceIdTable;
  if (map.m_buckets == nullptr) return;
  DeleteEveryInstance(map);
  ChainHash_Clear(&map, kChainHashKeep);
}

void InstanceIdTable_Insert(int32_t id, CInstance* instance) {
  InstanceIdTable_Init();
  ChainHash_Insert(&InstanceIdTable, id, instance);
}

void InstanceIdTable_Remove(int32_t id, const CInstance* instance) {
  ChainHash& map = InstanceIdTable;
  if (map.m_buckets == nullptr) return;
  ChainHashBucket& bucket = map.m_buckets[id & map.m_mask];
  for (ChainHashNode* n = bucket.m_head; n != nullptr; n = n->m_next) {
    // Keys are not unique, so both id and pointer must match; removing by key alone could take out
    // another instance entered under the same id.
    if (n->m_value != instance || n->m_key != id) continue;
    if (n->m_prev != nullptr) {
      n->m_prev->m_next = n->m_next;
    } else {
      bucket.m_head = n->m_next;
    }
    if (n->m_next != nullptr) {
      n->m_next->m_prev = n->m_prev;
    } else {
      bucket.m_tail = n->m_prev;
    }
    --map.m_count;
    MemoryManager::Release(n);
    return;
  }
}

CInstance* InstanceIdTable_Begin(ChainHashIter* it) {
  return static_cast<CInstance*>(ChainHashIter_Begin(it, &InstanceIdTable));
}

CInstance* Instance_FindById(int32_t id) {
  if (id < 0) return nullptr;
  return static_cast<CInstance*>(ChainHash_Find(&InstanceIdTable, id));
}
