// The contacts recorded while a world steps: one record per fixture pair with up to eight
// manifolds, found by the pair, handed out last-first after the step.
#pragma once
#include <cstdint>
#include <unordered_map>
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
  int32_t Count() const { return static_cast<int32_t>(m_records.size()); }
  void Clear();

 private:
  struct PairKey {
    const b2Fixture* a;
    const b2Fixture* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
  };
  struct PairHash {
    size_t operator()(const PairKey& k) const;
  };
  static PairKey KeyOf(const b2Fixture* a, const b2Fixture* b);
  void AddManifold(ContactRecord* record, const b2Manifold& manifold, const ContactWorldManifold& world);

  std::vector<ContactRecord> m_records;
  std::unordered_map<PairKey, int32_t, PairHash> m_index;  // pair -> record position
};
