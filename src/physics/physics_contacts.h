// The contacts recorded while a world steps: one record per fixture pair with up to eight
// manifolds, found by the pair, handed out last-first after the step.
#pragma once
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

constexpr int32_t kContactManifoldLimit = 8;

struct ContactWorldManifold {
  b2Vec2 normal;
  b2Vec2 points[b2_maxManifoldPoints];  // world units
};

struct ContactRecord {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;  // null once the fixture is gone
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kContactManifoldLimit];
  ContactWorldManifold worldManifolds[kContactManifoldLimit];

  int32_t PointCount() const;
  // Point i numbered across the manifolds in order: its manifold and its place in it; false outside.
  bool Locate(int32_t index, int32_t* manifold, int32_t* point) const;
};

class PhysicsContactStack {
 public:
  PhysicsContactStack();
  // Records the contact: a further manifold on the pair's record, else a new record at the end.
  void Push(b2Contact* contact);
  // Takes the last record into *out; false when none is left.
  bool Pop(ContactRecord* out);
  // Every waiting record that names the fixture drops it.
  void ForgetFixture(const b2Fixture* fixture);
  int32_t Count() const { return m_count; }
  void Clear();

 private:
  // The index from a fixture pair to its record: open addressing, emptied at once by a new
  // generation when the stack empties. An entry is trusted only while its record still names the
  // pair, so popped and forgotten records need no removal.
  struct IndexSlot {
    const b2Fixture* a = nullptr;
    const b2Fixture* b = nullptr;
    int32_t record = -1;
    uint32_t generation = 0;
  };
  size_t SlotOf(const b2Fixture* a, const b2Fixture* b) const;
  int32_t FindRecord(const b2Fixture* a, const b2Fixture* b) const;
  void IndexRecord(const b2Fixture* a, const b2Fixture* b, int32_t record);
  void ResetIndex();
  // A waiting record keeps its manifolds as a chain in one shared pool, so a record costs what it
  // holds rather than room for eight.
  struct Waiting {
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    int32_t manifoldCount;
    int32_t first;  // pool entries, chained through next
    int32_t last;
  };
  struct PooledManifold {
    b2Manifold manifold;
    ContactWorldManifold world;
    int32_t next;
  };
  void AddManifold(Waiting* record, const b2Manifold& manifold, const ContactWorldManifold& world);

  // Records 0 .. m_count - 1 are waiting; the storage beyond is kept for reuse.
  std::vector<Waiting> m_records;
  int32_t m_count = 0;
  std::vector<PooledManifold> m_pool;
  int32_t m_pooled = 0;
  std::vector<IndexSlot> m_index;
  int32_t m_indexed = 0;
  uint32_t m_generation = 1;
};
