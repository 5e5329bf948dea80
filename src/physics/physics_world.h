// A room's physics world: the simulation world in world units (pixels times the scale), stepped in
// sub-steps once per game step, its instances moved to their bodies and its contacts turned into
// collision events afterwards; the 32 collision-category slots and the fixture binding.
#pragma once
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "physics/particle_system.h"
#include "physics/physics_contacts.h"

class CInstance;
class PhysicsBody;
class PhysicsFixture;
class PhysicsWorld;

constexpr int32_t kPhysicsCategorySlots = 32;

struct PhysicsCategorySlot {
  int32_t objectIndex = -1;  // -1: free
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
};

// Records what the simulation reports: sensors when they begin touching, solid contacts each time
// they are solved.
class PhysicsContactListener : public b2ContactListener {
 public:
  explicit PhysicsContactListener(PhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  PhysicsWorld* m_world;
};

// The 32-bit category and mask bits live in each fixture's user data; the group index in its filter.
class PhysicsContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// Packs and reads the bits a fixture keeps in its user data.
uintptr_t PhysicsFilter_Pack(uint32_t categoryBits, uint32_t maskBits);
uint32_t PhysicsFilter_Category(const b2Fixture* fixture);
uint32_t PhysicsFilter_Mask(const b2Fixture* fixture);

// The instance a body stands for (null when none).
CInstance* PhysicsBody_InstanceOf(const b2Body* body);

class PhysicsWorld {
 public:
  PhysicsWorld(float scale, int32_t updateSpeed);
  // A world with the other's scale, update speed, iterations and current gravity; nothing else.
  explicit PhysicsWorld(const PhysicsWorld& other);
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  // Takes the bodies off their instances (their joints go through the joint table), then frees the
  // simulation world.
  ~PhysicsWorld();

  // Sets the gravity; a non-zero one wakes every dynamic body.
  void SetGravity(float x, float y);
  // One game step: paths, sub-steps, one force clear, the instances moved to their bodies, then the
  // collision events. Nothing at a game speed of 0 or less.
  void Update(int32_t gameSpeed, bool anyPath);

  // Binds the definition to the instance: its first binding makes the body. The per-instance fixture
  // id, or -1.
  int32_t BindFixture(PhysicsFixture* fixture, CInstance* instance, float xoffset, float yoffset);
  // The category slot of the object (by its collision partners), or -1.
  int32_t AssignCategory(int32_t objectIndex);
  void RefreshFilters();
  // Whether a fixture of the instance's body placed at (x, y, angle) overlaps one of the other's.
  bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

  // The contact whose collision events run (null otherwise) and the lookups of the phy_collision
  // variables: points in pixels, normals as they are.
  const ContactRecord* CurrentContact() const { return m_current; }
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

  // Records no longer name a fixture that goes.
  void ForgetFixture(const b2Fixture* fixture);

  b2World* Library() { return m_world; }
  const b2World* Library() const { return m_world; }
  PhysicsContactStack& Contacts() { return m_contacts; }
  float Scale() const { return m_scale; }
  float InverseScale() const { return 1.0f / m_scale; }
  void SetScale(float scale) { m_scale = scale; }
  int32_t UpdateSpeed() const { return m_updateSpeed; }
  void SetUpdateSpeed(int32_t speed) { m_updateSpeed = speed; }
  int32_t Iterations() const { return m_iterations; }
  void SetIterations(int32_t iterations) { m_iterations = iterations; }
  bool Paused() const { return m_paused; }
  void SetPaused(bool paused) { m_paused = paused; }
  const PhysicsCategorySlot& Slot(int32_t i) const { return m_slots[i]; }
  ParticleSystem& Particles() { return m_particles; }
  ParticleGroupDef& GroupDef() { return m_groupDef; }

  void StepSimulation(int32_t gameSpeed);  // the sub-steps and the force clear
  void SyncInstances();
  void DispatchCollisions();

 private:
  void AttachHelpers();
  // Whether the library takes the body with these fixtures (each value checked, the body count
  // under its limit, a dynamic body's mass); the refusal is reported.
  bool BodyDefinitionFits(const b2BodyDef& def, const std::vector<const b2Shape*>& shapes, float density) const;
  // Whether the shapes' fixtures stay within the world's limit; the refusal is reported.
  bool FixturesFit(const std::vector<const b2Shape*>& shapes) const;
  void FollowPaths();
  int32_t AssignCategorySlot(int32_t owner);
  const ContactRecord* ContactOf(const CInstance* instance) const;
  bool Lookup(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const;

  PhysicsContactStack m_contacts;
  ContactRecord m_currentRecord;
  const ContactRecord* m_current = nullptr;
  b2World* m_world = nullptr;
  PhysicsContactListener m_listener{this};
  PhysicsContactFilter m_filter;
  int32_t m_updateSpeed = 60;
  int32_t m_iterations = 10;
  float m_scale = 0.1f;
  bool m_paused = false;
  PhysicsCategorySlot m_slots[kPhysicsCategorySlots];
  ParticleSystem m_particles;
  ParticleGroupDef m_groupDef;
};

// The running room's world (null when there is no room or it has none).
PhysicsWorld* PhysicsWorld_Current();
// The game speed the world and the phy_speed variables use: the frame timer's in layer games, else
// the running room's speed.
double PhysicsWorld_GameSpeed();
