/*
 * Gathers contacts into one record per fixture pair and hands the records back last-first. Push
 * looks the pair up in a hash index, then either chains a further manifold onto the waiting record
 * or opens a new record at m_count. Pop walks that chain and copies it into the caller's flat
 * ContactRecord. Pool entries are not returned one by one: the pool and the index start over
 * together, when Pop takes the last record or Clear is called.
 */
#include "physics/physics_contacts.h"

#include <functional>
#include <utility>

#include "runtime/console.h"

namespace {
constexpr size_t kFirstCapacity = 10;
}  // namespace

int32_t ContactRecord::PointCount() const {
  int32_t total = 0;
  for (int32_t m = 0; m < manifoldCount; ++m) total += manifolds[m].pointCount;
  return total;
}

// With manifolds of 2, 1 and 2 points, index 3 passes the first two (before becomes 2, then 3) and
// gives manifold 2, point 0. When the answer is false, both outputs keep their old values.
bool ContactRecord::Locate(int32_t index, int32_t* manifold, int32_t* point) const {
  if (index < 0) return false;
  int32_t before = 0;
  for (int32_t m = 0; m < manifoldCount; ++m) {
    const int32_t count = manifolds[m].pointCount;
    if (index < before + count) {
      *manifold = m;
      *point = index - before;
      return true;
    }
    before += count;
  }
  return false;
}

PhysicsContactStack::PhysicsContactStack() {
  m_records.reserve(kFirstCapacity);
  m_pool.reserve(kFirstCapacity);
  // The size must stay a power of two, because SlotOf and both probe loops wrap with size - 1 as a
  // mask.
  m_index.resize(32);
}

namespace {
template <typename Record>
bool SamePair(const Record& r, const b2Fixture* a, const b2Fixture* b) {
  return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}
}  // namespace

size_t PhysicsContactStack::SlotOf(const b2Fixture* a, const b2Fixture* b) const {
  // Address order makes (a, b) and (b, a) start at the same slot.
  if (std::less<const b2Fixture*>()(b, a)) std::swap(a, b);
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2));
  h ^= h >> 29;
  return static_cast<size_t>(h) & (m_index.size() - 1);
}

int32_t PhysicsContactStack::FindRecord(const b2Fixture* a, const b2Fixture* b) const {
  const size_t mask = m_index.size() - 1;
  // The probe ends because IndexRecord keeps at least half the slots out of the current
  // generation, and such a slot counts as empty.
  for (size_t i = SlotOf(a, b);; i = (i + 1) & mask) {
    const IndexSlot& s = m_index[i];
    if (s.generation != m_generation) return -1;
    if ((s.a == a && s.b == b) || (s.a == b && s.b == a)) {
      // Trusted only while the record is waiting and still names the pair.
      const bool live = s.record >= 0 && s.record < m_count && SamePair(m_records[static_cast<size_t>(s.record)], a, b);
      return live ? s.record : -1;
    }
  }
}

void PhysicsContactStack::IndexRecord(const b2Fixture* a, const b2Fixture* b, int32_t record) {
  // At 32 slots, 16 entries fit; the 17th gives 34 > 32 and doubles the table first.
  if ((m_indexed + 1) * 2 > static_cast<int32_t>(m_index.size())) {
    // Twice the room, the entries of this generation moved over.
    std::vector<IndexSlot> old(m_index.size() * 2);
    old.swap(m_index);
    const uint32_t generation = m_generation;
    m_indexed = 0;
    for (const IndexSlot& s : old) {
      if (s.generation == generation) IndexRecord(s.a, s.b, s.record);
    }
  }
  const size_t mask = m_index.size() - 1;
  for (size_t i = SlotOf(a, b);; i = (i + 1) & mask) {
    IndexSlot& s = m_index[i];
    if (s.generation != m_generation) {
      s = IndexSlot{a, b, record, m_generation};
      ++m_indexed;
      return;
    }
    if ((s.a == a && s.b == b) || (s.a == b && s.b == a)) {
      // The pair's earlier record was popped or forgotten, so its entry is pointed at the new one.
      s.record = record;
      return;
    }
  }
}

void PhysicsContactStack::ResetIndex() {
  m_indexed = 0;
  // Generation 0 marks a never-used slot. After wrapping round, old entries could also pass for
  // current ones, so every slot is wiped.
  if (++m_generation == 0) {
    for (IndexSlot& s : m_index) s = IndexSlot{};
    m_generation = 1;
  }
}

void PhysicsContactStack::AddManifold(Waiting* record, const b2Manifold& manifold,
                                      const ContactWorldManifold& world) {
  // Pop copies into arrays of this length, so a further manifold is dropped here.
  if (record->manifoldCount >= kContactManifoldLimit) {
    DebugConsole.Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  if (m_pooled == static_cast<int32_t>(m_pool.size())) m_pool.emplace_back();
  const int32_t entry = m_pooled++;
  PooledManifold& p = m_pool[static_cast<size_t>(entry)];
  p.manifold = manifold;
  p.world = world;
  // A reused pool entry may still hold a link from its earlier chain.
  p.next = -1;
  if (record->manifoldCount == 0) {
    record->first = entry;
  } else {
    m_pool[static_cast<size_t>(record->last)].next = entry;
  }
  record->last = entry;
  ++record->manifoldCount;
}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold computed;
  contact->GetWorldManifold(&computed);
  ContactWorldManifold world;
  world.normal = computed.normal;
  for (int32_t p = 0; p < b2_maxManifoldPoints; ++p) world.points[p] = computed.points[p];
  const int32_t found = FindRecord(a, b);
  if (found >= 0) {
    AddManifold(&m_records[static_cast<size_t>(found)], *contact->GetManifold(), world);
    return;
  }
  // The storage doubles when full; records keep their order.
  if (m_count == static_cast<int32_t>(m_records.size())) m_records.emplace_back();
  // Taken after the growth above, which can move the records.
  Waiting& record = m_records[static_cast<size_t>(m_count)];
  record = Waiting{a, b, 0, -1, -1};
  AddManifold(&record, *contact->GetManifold(), world);
  IndexRecord(a, b, m_count);
  ++m_count;
}

bool PhysicsContactStack::Pop(ContactRecord* out) {
  if (m_count == 0) return false;
  --m_count;
  const Waiting& r = m_records[static_cast<size_t>(m_count)];
  out->fixtureA = r.fixtureA;
  out->fixtureB = r.fixtureB;
  out->manifoldCount = r.manifoldCount;
  int32_t entry = r.first;
  for (int32_t m = 0; m < r.manifoldCount; ++m) {
    const PooledManifold& p = m_pool[static_cast<size_t>(entry)];
    out->manifolds[m] = p.manifold;
    out->worldManifolds[m] = p.world;
    entry = p.next;
  }
  if (m_count == 0) {
    m_pooled = 0;
    ResetIndex();
  }
  return true;
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
  if (fixture == nullptr) return;
  for (int32_t i = 0; i < m_count; ++i) {
    Waiting& r = m_records[static_cast<size_t>(i)];
    if (r.fixtureA == fixture) r.fixtureA = nullptr;
    // The record still waits and is popped with a null fixture. Clearing the pointer also keeps a
    // later fixture at the same address from joining this record.
    if (r.fixtureB == fixture) r.fixtureB = nullptr;
  }
}

void PhysicsContactStack::Clear() {
  m_count = 0;
  m_pooled = 0;
  ResetIndex();
}
