#include "physics/physics_contacts.h"

#include <functional>

#include "runtime/console.h"

namespace {
constexpr size_t kFirstCapacity = 10;
}  // namespace

int32_t ContactRecord::PointCount() const {
  int32_t total = 0;
  for (int32_t m = 0; m < manifoldCount; ++m) total += manifolds[m].pointCount;
  return total;
}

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

PhysicsContactStack::PhysicsContactStack() { m_records.reserve(kFirstCapacity); }

size_t PhysicsContactStack::PairHash::operator()(const PairKey& k) const {
  const size_t a = std::hash<const void*>()(k.a);
  const size_t b = std::hash<const void*>()(k.b);
  return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

PhysicsContactStack::PairKey PhysicsContactStack::KeyOf(const b2Fixture* a, const b2Fixture* b) {
  return std::less<const b2Fixture*>()(a, b) ? PairKey{a, b} : PairKey{b, a};
}

void PhysicsContactStack::AddManifold(ContactRecord* record, const b2Manifold& manifold,
                                      const ContactWorldManifold& world) {
  if (record->manifoldCount >= kContactManifoldLimit) {
    DebugConsole.Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  record->manifolds[record->manifoldCount] = manifold;
  record->worldManifolds[record->manifoldCount] = world;
  ++record->manifoldCount;
}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold computed;
  contact->GetWorldManifold(&computed);
  ContactWorldManifold world{};
  world.normal = computed.normal;
  for (int32_t p = 0; p < b2_maxManifoldPoints; ++p) world.points[p] = computed.points[p];
  const PairKey key = KeyOf(a, b);
  auto it = m_index.find(key);
  if (it != m_index.end()) {
    AddManifold(&m_records[static_cast<size_t>(it->second)], *contact->GetManifold(), world);
    return;
  }
  // The vector doubles its storage when full; records keep their order.
  ContactRecord& record = m_records.emplace_back();
  record.fixtureA = a;
  record.fixtureB = b;
  record.manifoldCount = 0;
  AddManifold(&record, *contact->GetManifold(), world);
  m_index.emplace(key, static_cast<int32_t>(m_records.size() - 1));
}

bool PhysicsContactStack::Pop(ContactRecord* out) {
  if (m_records.empty()) return false;
  *out = m_records.back();
  m_records.pop_back();
  if (out->fixtureA != nullptr && out->fixtureB != nullptr) m_index.erase(KeyOf(out->fixtureA, out->fixtureB));
  return true;
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
  if (fixture == nullptr) return;
  for (ContactRecord& r : m_records) {
    if (r.fixtureA != fixture && r.fixtureB != fixture) continue;
    // A new fixture made at the same address must not join this record.
    if (r.fixtureA != nullptr && r.fixtureB != nullptr) m_index.erase(KeyOf(r.fixtureA, r.fixtureB));
    if (r.fixtureA == fixture) r.fixtureA = nullptr;
    if (r.fixtureB == fixture) r.fixtureB = nullptr;
  }
}

void PhysicsContactStack::Clear() {
  m_records.clear();
  m_index.clear();
}
