#include "data/ds_priority.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kPriorityHeader = 502;
constexpr int32_t kPriorityHeaderOlder = 501;
constexpr int32_t kMaxSlots = 0x7FFFFFFF - 64;
// Below this many entries a scan is as quick as keeping the index.
constexpr int32_t kIndexMinCount = 64;
// Entries a priority text may name beyond what its bytes hold (each takes at least 8).
constexpr int64_t kShortTailEntries = 64;

void Hold(RValue* held, const RValue* v) {
  held->v64 = 0;
  Value_Copy(held, v);
}

void ZeroSlot(RValue* v) { std::memset(static_cast<void*>(v), 0, sizeof(RValue)); }

// Moves the value of `from` into `to` (raw), leaving `from` the real 0.
void MoveSlot(RValue* to, RValue* from) {
  *to = *from;
  if (to->Kind() == VALUE_ARRAY && to->arr != nullptr && to->arr->owner == from) to->arr->owner = to;
  ZeroSlot(from);
}

bool Indexable(const RValue& priority) { return priority.Kind() == VALUE_REAL && std::isfinite(priority.real); }

}  // namespace

// Entries ordered by (priority, entry index). With finite real priorities no two of which differ
// by a non-zero amount within the precision, Value_Compare orders the priorities exactly as the
// doubles do and calls equal doubles equal, so the scan's answer (the lowest index among the best
// priority) is the first entry of the lowest value, or of the highest value.
struct DsPriorityIndex {
  using Key = std::pair<double, int32_t>;
  double epsilon = 0;
  std::set<Key> order;

  // True when value v has a different neighbouring value within the precision.
  bool HasCloseNeighbour(double v) const {
    auto lo = order.lower_bound(Key(v, std::numeric_limits<int32_t>::min()));
    if (lo != order.begin()) {
      const double below = std::prev(lo)->first;
      if (epsilon >= std::fabs(below - v)) return true;
    }
    auto hi = order.upper_bound(Key(v, std::numeric_limits<int32_t>::max()));
    if (hi != order.end() && epsilon >= std::fabs(hi->first - v)) return true;
    return false;
  }
};

CDS_Priority::~CDS_Priority() { Clear(); }

DsPriorityIndex* CDS_Priority::Index() {
  if (m_index != nullptr && m_index->epsilon != DsPrecision) DropIndex(0);
  if (m_index != nullptr) return m_index;
  if (m_count < kIndexMinCount || !std::isfinite(DsPrecision)) return nullptr;
  if (m_scansBeforeIndex > 0) {
    --m_scansBeforeIndex;
    return nullptr;
  }
  auto* index = new DsPriorityIndex();
  index->epsilon = DsPrecision;
  bool usable = true;
  for (int32_t i = 0; i < m_count && usable; ++i) {
    if (!Indexable(m_priorities[i])) usable = false;
    else index->order.emplace(m_priorities[i].real, i);
  }
  if (usable) {
    // Different values side by side within the precision make the scan's order the only answer.
    const DsPriorityIndex::Key* previous = nullptr;
    for (const DsPriorityIndex::Key& k : index->order) {
      if (previous != nullptr && previous->first != k.first && DsPrecision >= std::fabs(previous->first - k.first)) {
        usable = false;
        break;
      }
      previous = &k;
    }
  }
  if (!usable) {
    delete index;
    // Trying again costs no more than the scans done meanwhile.
    m_scansBeforeIndex = m_count;
    return nullptr;
  }
  m_index = index;
  return m_index;
}

void CDS_Priority::DropIndex(int32_t scansBeforeRetry) {
  delete m_index;
  m_index = nullptr;
  m_scansBeforeIndex = scansBeforeRetry;
}

void CDS_Priority::IndexInsert(int32_t i) {
  if (m_index == nullptr) return;
  const RValue& p = m_priorities[i];
  if (!Indexable(p) || m_index->HasCloseNeighbour(p.real)) {
    DropIndex(m_count);
    return;
  }
  m_index->order.emplace(p.real, i);
}

void CDS_Priority::IndexErase(int32_t i) {
  if (m_index != nullptr) m_index->order.erase(DsPriorityIndex::Key(m_priorities[i].real, i));
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  RValue heldValue;
  Hold(&heldValue, value);
  RValue heldPriority;
  Hold(&heldPriority, priority);
  if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity) {
    if (m_count > kMaxSlots) MemoryManager_OutOfMemory(static_cast<size_t>(m_count) * sizeof(RValue));
    const int32_t grown = m_count + 16;
    if (grown > m_valueCapacity) {
      Ds_GrowValues(&m_values, m_valueCapacity, grown);
      m_valueCapacity = grown;
    }
    if (grown > m_priorityCapacity) {
      Ds_GrowValues(&m_priorities, m_priorityCapacity, grown);
      m_priorityCapacity = grown;
    }
  }
  Ds_ReleaseShared(&m_values[m_count]);
  Ds_MoveInto(&m_values[m_count], &heldValue);
  Ds_ReleaseShared(&m_priorities[m_count]);
  Ds_MoveInto(&m_priorities[m_count], &heldPriority);
  ++m_count;
  IndexInsert(m_count - 1);
}

int32_t CDS_Priority::IndexOfValue(const RValue* value) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (Value_Compare(&m_values[i], value, DsPrecision) == 0) return i;
  }
  return -1;
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
  const int32_t i = IndexOfValue(value);
  return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = IndexOfValue(value);
  if (i < 0) return;
  IndexErase(i);
  Ds_Store(&m_priorities[i], priority, true);
  IndexInsert(i);
}

void CDS_Priority::RemoveAt(int32_t i) {
  const int32_t lastEntry = m_count - 1;
  IndexErase(i);
  if (i != lastEntry) IndexErase(lastEntry);
  Value_Free(&m_values[i]);
  Value_Free(&m_priorities[i]);
  const int32_t last = m_count - 1;
  if (i == last) {
    // Nothing fills the hole of the last entry: its released slots are left empty.
    ZeroSlot(&m_values[i]);
    ZeroSlot(&m_priorities[i]);
  } else {
    MoveSlot(&m_values[i], &m_values[last]);
    MoveSlot(&m_priorities[i], &m_priorities[last]);
  }
  --m_count;
  // The former last entry keeps its priority under its new index.
  if (i != last && m_index != nullptr) m_index->order.emplace(m_priorities[i].real, i);
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = IndexOfValue(value);
  if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::BestIndex(int32_t sign) {
  if (m_count == 0) return -1;
  if (DsPriorityIndex* index = Index()) {
    if (sign < 0) return index->order.begin()->second;
    const double top = std::prev(index->order.end())->first;
    return index->order.lower_bound(DsPriorityIndex::Key(top, std::numeric_limits<int32_t>::min()))->second;
  }
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    const int32_t c = Value_Compare(&m_priorities[i], &m_priorities[best], DsPrecision);
    if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMin() {
  const int32_t i = BestIndex(-1);
  return i < 0 ? nullptr : &m_values[i];
}

RValue* CDS_Priority::FindMax() {
  const int32_t i = BestIndex(1);
  return i < 0 ? nullptr : &m_values[i];
}

void CDS_Priority::DeleteBest(int32_t sign, RValue* out) {
  Value_SetReal(out, 0);
  const int32_t best = BestIndex(sign);
  if (best < 0) return;
  Ds_Store(out, &m_values[best], true);
  RemoveAt(best);
}

void CDS_Priority::DeleteMin(RValue* out) { DeleteBest(-1, out); }
void CDS_Priority::DeleteMax(RValue* out) { DeleteBest(1, out); }

void CDS_Priority::Clear() {
  DropIndex(0);
  for (int32_t i = 0; i < m_valueCapacity; ++i) Value_Free(&m_values[i]);
  for (int32_t i = 0; i < m_priorityCapacity; ++i) Value_Free(&m_priorities[i]);
  Memory_Free(m_values);
  Memory_Free(m_priorities);
  m_values = nullptr;
  m_priorities = nullptr;
  m_count = 0;
  m_valueCapacity = 0;
  m_priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  DropIndex(0);
  m_count = source->m_count;
  Ds_CopyValueImage(&m_values, &m_valueCapacity, source->m_values, source->m_valueCapacity);
  Ds_CopyValueImage(&m_priorities, &m_priorityCapacity, source->m_priorities, source->m_priorityCapacity);
}

char* CDS_Priority::WriteText() const {
  ByteStream s;
  s.WriteInt(kPriorityHeader);
  s.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&s, &m_priorities[i]);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&s, &m_values[i]);
  return s.ToHex();
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  if (text == nullptr) return false;
  ByteStream s;
  s.FromHex(text);
  const int32_t header = s.ReadInt();
  if (header != kPriorityHeader && header != kPriorityHeaderOlder) return false;
  DsReader r;
  r.stream = &s;
  r.mode = Ds_ReadModeFor(header, kPriorityHeader, legacy);
  int32_t n = 0;
  // A priority and a value per entry. A cut text still reads its missing tail as zeros, but only a
  // short one: every find scans the entries, so their number must follow the bytes present.
  if (!Ds_ReadCount(&r, 8, &n) || n > s.Remaining() / 8 + kShortTailEntries) return false;
  RValue* priorities = nullptr;
  if (!Ds_ReadValueBlock(&r, n, &priorities)) return false;
  RValue* values = nullptr;
  if (!Ds_ReadValueBlock(&r, n, &values)) {
    Ds_FreeValueBlock(priorities, n);
    return false;
  }
  Clear();
  m_priorities = priorities;
  m_priorityCapacity = n;
  m_values = values;
  m_valueCapacity = n;
  m_count = n;
  return true;
}

void CDS_Priority::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (int32_t i = 0; i < m_valueCapacity; ++i) mark(&m_values[i], bitmap, count);
  for (int32_t i = 0; i < m_priorityCapacity; ++i) mark(&m_priorities[i], bitmap, count);
}

RValue* CDS_Priority::ValueAt(int32_t i) { return &m_values[i]; }
RValue* CDS_Priority::PriorityAt(int32_t i) { return &m_priorities[i]; }
