// The particles of one world: per particle flags, position, velocity, colour and category in world
// units, the groups they belong to, and their step inside the world's sub-steps. Bodies push
// particles out of their fixtures but feel nothing back.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

constexpr uint32_t kParticleWallFlag = 4;  // a particle that never moves
constexpr int32_t kParticleGroupMaxPoints = 8;

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  ParticleColour colour;
  int32_t category = 0;
};

enum class ParticleShapeKind : int32_t { kNone, kCircle, kBox, kPolygon };

// What the next group is made of. It persists between groups, the shape included.
struct ParticleGroupDef {
  uint32_t flags = 0, groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  ParticleColour colour;
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t category = 0;
  ParticleShapeKind shape = ParticleShapeKind::kNone;
  float radius = 0.0f;            // circle
  b2Vec2 halfExtents{0.0f, 0.0f};  // box
  std::vector<b2Vec2> points;     // polygon, at most kParticleGroupMaxPoints
};

struct ParticleGroup {
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};  // where the group was placed
  float angle = 0.0f;
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t first = 0, count = 0;  // its particles are contiguous
};

struct ParticleGroupStats {
  float mass = 0.0f, inertia = 0.0f, angularVelocity = 0.0f;
  b2Vec2 centre{0.0f, 0.0f}, velocity{0.0f, 0.0f};
};

class ParticleSystem {
 public:
  int32_t Count() const { return static_cast<int32_t>(m_particles.size()); }
  // The particle's index, or -1 when the maximum count is reached.
  int32_t Create(const ParticleDef& def);
  // Marks the particle to leave after the next step; its index stays until then.
  void Destroy(int32_t index);
  // Every particle whose position the shape (placed by the transform) holds.
  void DestroyInShape(const b2Shape& shape, const b2Transform& transform);

  // The group's slot, or -1 when the definition has no usable shape.
  int32_t CreateGroup(const ParticleGroupDef& def);
  ParticleGroup* Group(int32_t slot);
  int32_t GroupSlots() const { return static_cast<int32_t>(m_slots.size()); }
  // The second group's particles join the first; the second's slot is freed.
  void JoinGroups(int32_t slot, int32_t other);
  // Its particles leave after the next step; the slot is freed now.
  void DestroyGroup(int32_t slot);
  ParticleGroupStats Stats(const ParticleGroup& group) const;

  uint32_t Flags(int32_t i) const { return m_particles[i].flags; }
  void SetFlags(int32_t i, uint32_t flags) { m_particles[i].flags = flags; }
  b2Vec2 Position(int32_t i) const { return m_particles[i].position; }
  b2Vec2 Velocity(int32_t i) const { return m_particles[i].velocity; }
  ParticleColour Colour(int32_t i) const { return m_particles[i].colour; }
  int32_t Category(int32_t i) const { return m_particles[i].category; }
  bool Destroyed(int32_t i) const { return m_particles[i].destroyed; }

  int32_t MaxCount() const { return m_maxCount; }
  void SetMaxCount(int32_t count) { m_maxCount = count < 0 ? 0 : count; }
  float Radius() const { return m_radius; }
  void SetRadius(float radius) { m_radius = radius; }
  float Density() const { return m_density; }
  void SetDensity(float density) { m_density = density; }
  float Damping() const { return m_damping; }
  void SetDamping(float damping) { m_damping = damping; }
  float GravityScale() const { return m_gravityScale; }
  void SetGravityScale(float scale) { m_gravityScale = scale; }
  float Stride() const { return 0.75f * 2.0f * m_radius; }
  float ParticleMass() const { return m_density * Stride() * Stride(); }

  // Removes the destroyed particles, then gravity, damping, the push between close particles and
  // the push out of fixtures, then the move.
  void Step(b2World* world, float dt);

 private:
  struct Particle {
    uint32_t flags;
    b2Vec2 position, velocity;
    ParticleColour colour;
    int32_t category;
    ParticleGroup* group;
    bool destroyed;
  };
  void RemoveDestroyed();
  // Between particles closer than a diameter: approaching ones lose closing speed by the damping,
  // or (push) the overlap is partly undone by moving them.
  void PairPass(bool push);
  void CollideWithFixtures(b2World* world, const std::vector<b2Vec2>& before);
  void Regroup();  // keeps each group's particles contiguous and its range true

  std::vector<Particle> m_particles;
  std::vector<std::unique_ptr<ParticleGroup>> m_groups;
  std::vector<ParticleGroup*> m_slots;  // the script's group table; null: free
  int32_t m_maxCount = 0;
  float m_radius = 1.0f, m_density = 1.0f, m_damping = 1.0f, m_gravityScale = 1.0f;
};
