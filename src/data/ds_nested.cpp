#include "data/ds_nested.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------------------------
// Destruction

void Ds_DestroyOwned(DsOwnedList* owned, const void* keep) {
  DsLock lock;
  std::vector<std::pair<int32_t, void*>> pending;
  auto take = [&](int32_t kind, int32_t id) {
    DsSlotTable& table = kind == kDsKindMap ? DsMapTable : DsListTable;
    void* p = table.Get(id);
    if (p == nullptr || p == keep) return;
    table.slots[id] = nullptr;
    pending.emplace_back(kind, p);
  };
  for (int32_t i = 0; i < owned->count; ++i) take(owned->items[i].kind, owned->items[i].id);
  owned->count = 0;
  // Iterative, so that a long chain of nested structures cannot exhaust the stack.
  while (!pending.empty()) {
    const auto [kind, p] = pending.back();
    pending.pop_back();
    DsOwnedList more;
    if (kind == kDsKindMap) {
      auto* map = static_cast<DsMap*>(p);
      map->ReleaseValues(&more);
      delete map;
    } else {
      auto* list = static_cast<CDS_List*>(p);
      list->ReleaseValues(&more);
      delete list;
    }
    for (int32_t i = 0; i < more.count; ++i) take(more.items[i].kind, more.items[i].id);
  }
}

// ---------------------------------------------------------------------------------------------
// Copies

namespace {

struct CopyJob {
  int32_t kind;
  const void* source;
  void* copy;
};

class DeepCopier {
 public:
  // The structure being overwritten stands for its source where the source names itself.
  DeepCopier(int32_t kind, const void* source, const void* destination) {
    const DsSlotTable& table = kind == kDsKindMap ? DsMapTable : DsListTable;
    const int32_t id = table.IdOf(destination);
    if (id >= 0) m_copies[source] = id;
  }

  // A value as the copy holds it: a live owned structure is replaced by the id of its copy;
  // a mark naming nothing (an emptied slot) is dropped so the copy cannot own a later tenant.
  void Remap(RValue* v) {
    const int32_t kind = Ds_MarkKind(*v);
    if (kind == 0) return;
    const double d = v->real;
    void* target = nullptr;
    if (d > -1.0 && d < 2147483648.0) {
      const DsSlotTable& table = kind == kDsKindMap ? DsMapTable : DsListTable;
      target = table.Get(static_cast<int32_t>(d));
    }
    if (target == nullptr || m_made.count(target) != 0) {
      v->kind &= ~(kDsMapMark | kDsListMark);
      return;
    }
    v->real = CopyIdOf(kind, target);
  }

  void Run() {
    while (!m_jobs.empty()) {
      const CopyJob job = m_jobs.back();
      m_jobs.pop_back();
      if (job.kind == kDsKindMap) {
        FillMap(static_cast<DsMap*>(job.copy), static_cast<const DsMap*>(job.source));
      } else {
        FillList(static_cast<CDS_List*>(job.copy), static_cast<const CDS_List*>(job.source));
      }
    }
  }

  // A block with the source list's whole array image; owned values are remapped.
  RValue* ListImage(const CDS_List* src, int32_t* capacity) {
    auto* source = const_cast<CDS_List*>(src);
    const int32_t n = source->GetCapacity();
    *capacity = n;
    if (n <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(n) * sizeof(RValue);
    auto* block = static_cast<RValue*>(MemoryManager::Allocate(bytes, __FILE__, __LINE__, true));
    if (block == nullptr) MemoryManager_OutOfMemory(bytes);
    const RValue* items = source->Items();
    for (int32_t i = 0; i < n; ++i) {
      Value_Copy(&block[i], &items[i]);
      if (i < source->GetCount()) Remap(&block[i]);
    }
    return block;
  }

  // The source map's entries in its order as bit images (no references taken: the source stays
  // unchanged until they are appended); owned values are remapped.
  std::vector<DsMapEntry> MapImage(const DsMap* src) {
    std::vector<DsMapEntry> pairs;
    pairs.reserve(static_cast<size_t>(src->GetCount()));
    for (DsMapEntry* e = src->FindFirst(); e != nullptr; e = src->Next(e)) {
      pairs.push_back(*e);
      Remap(&pairs.back().value);
    }
    return pairs;
  }

 private:
  int32_t CopyIdOf(int32_t kind, const void* source) {
    auto found = m_copies.find(source);
    if (found != m_copies.end()) return found->second;
    int32_t id;
    void* copy;
    if (kind == kDsKindMap) {
      id = DsMapTable.TakeSlot();
      copy = new DsMap(static_cast<const DsMap*>(source)->BucketCount());
      DsMapTable.slots[id] = copy;
    } else {
      id = DsListTable.TakeSlot();
      copy = new CDS_List();
      DsListTable.slots[id] = copy;
    }
    m_copies[source] = id;
    m_made.insert(copy);
    m_jobs.push_back({kind, source, copy});
    return id;
  }

  void FillList(CDS_List* copy, const CDS_List* source) {
    int32_t capacity = 0;
    RValue* block = ListImage(source, &capacity);
    copy->Adopt(block, capacity, source->GetCount());
  }

  void FillMap(DsMap* copy, const DsMap* source) {
    for (const DsMapEntry& e : MapImage(source)) copy->Append(&e.key, &e.value);
  }

  std::unordered_map<const void*, int32_t> m_copies;
  std::unordered_set<const void*> m_made;
  std::vector<CopyJob> m_jobs;
};

}  // namespace

void Ds_CopyList(CDS_List* dst, const CDS_List* src) {
  DsLock lock;
  DeepCopier copier(kDsKindList, src, dst);
  int32_t capacity = 0;
  RValue* block = copier.ListImage(src, &capacity);
  copier.Run();
  // The old values go without destroying what they owned (it stays alive under its ids).
  RValue* old = dst->Items();
  for (int32_t i = 0; i < dst->GetCapacity(); ++i) Ds_ReleaseShared(&old[i]);
  dst->Adopt(block, capacity, src->GetCount());
}

void Ds_CopyMap(DsMap* dst, const DsMap* src) {
  DsLock lock;
  DeepCopier copier(kDsKindMap, src, dst);
  const std::vector<DsMapEntry> pairs = copier.MapImage(src);
  copier.Run();
  // The old entries go without destroying what they owned (it stays alive under its ids).
  dst->ReleaseValues(nullptr);
  for (const DsMapEntry& e : pairs) dst->Append(&e.key, &e.value);
}
