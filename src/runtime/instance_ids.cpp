#include "runtime/instance_ids.h"

#include "runtime/object.h"

ChainHash InstanceIdTable;

void InstanceIdTable_Init() {
  if (InstanceIdTable.m_buckets != nullptr) return;
  ChainHash_Init(&InstanceIdTable, kInstanceIdTableBuckets);
}

void InstanceIdTable_Free() {
  ChainHash& map = InstanceIdTable;
  if (map.m_buckets != nullptr) {
    // Each instance leaves the map before it is deleted, so its destructor finds no stale entry.
    for (int32_t b = 0; b <= map.m_mask; ++b) {
      while (ChainHashNode* node = map.m_buckets[b].m_head) {
        auto* instance = static_cast<KWObjectBase*>(node->m_value);
        ChainHash_Remove(&map, node->m_key);
        delete instance;
      }
    }
  }
  ChainHash_Free(&map, kChainHashKeep);
}

CInstance* Instance_FindById(int32_t id) {
  if (id < 0) return nullptr;
  return static_cast<CInstance*>(ChainHash_Find(&InstanceIdTable, id));
}
