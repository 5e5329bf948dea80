// An instance's body: the simulation body in its room's world, the offset of its first binding, its
// position before the last step, its category slot and its fixtures by per-instance id (a chain is
// several edges under one id).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <box2d/box2d.h>

class CInstance;
class PhysicsWorld;

class PhysicsBody {
 public:
  PhysicsBody(PhysicsWorld* world, b2Body* body, float xoffset, float yoffset, int32_t categorySlot);
  PhysicsBody(const PhysicsBody&) = delete;
  PhysicsBody& operator=(const PhysicsBody&) = delete;

  // Registers the fixtures made from one binding under the next id (the first is 0).
  int32_t AddFixture(const std::vector<b2Fixture*>& fixtures);
  // The fixture's value, 0 for an unknown id.
  float GetFriction(int32_t id) const;
  float GetDensity(int32_t id) const;
  float GetRestitution(int32_t id) const;
  // Unknown ids do nothing; a density change recomputes the mass.
  void SetFriction(int32_t id, float value);
  void SetDensity(int32_t id, float value);
  void SetRestitution(int32_t id, float value);
  // False for an unknown id; waiting contact records forget the fixture first.
  bool RemoveFixture(int32_t id);
  const std::map<int32_t, std::vector<b2Fixture*>>& Fixtures() const { return m_fixtures; }

  // Forces and impulses act on dynamic bodies only and wake them. Every value handed on is checked
  // first (physics/physics_guard.h): a refused one is reported and changes nothing.
  void ApplyForce(b2Vec2 point, b2Vec2 force);
  void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce);
  void ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  // Mass data that would leave no positive inertia about the centre is refused and reported.
  void SetMassData(float mass, float centreX, float centreY, float inertia);
  // False (and reported) when clearing the flag would recompute a mass the library refuses.
  bool SetFixedRotation(bool fixed);
  // Both dampings, each finite and not negative, else nothing changes.
  void SetDamping(float linear, float angular);
  void SetPosition(float x, float y);  // world units, angle kept, woken
  void SetRotation(float degrees);     // no sign change
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);

  b2Body* Body() const { return m_body; }
  PhysicsWorld* World() const { return m_world; }

  float m_xoffset;
  float m_yoffset;
  float m_previousX;
  float m_previousY;
  int32_t m_categorySlot;

 private:
  friend void PhysicsBody_Destroy(CInstance* instance);
  ~PhysicsBody() = default;

  PhysicsWorld* m_world;
  b2Body* m_body;
  int32_t m_nextId = 0;
  std::map<int32_t, std::vector<b2Fixture*>> m_fixtures;
};

// Frees the instance's body: its joints, its waiting contacts, the simulation body and the record;
// the instance forgets it. Nothing when it has none.
void PhysicsBody_Destroy(CInstance* instance);
