/*
 * Carries changes from an instance to its simulation body. Values that the library would assert on
 * go through the guard functions first, and a refusal returns before anything on the body has
 * changed. Fixtures are reached through the per-instance id map, whose lists hold pointers owned
 * by the library, so a fixture must leave the map when it is destroyed. Changes that alter the
 * mass are tried out on a list of shapes and densities before they are made. PhysicsBody_Destroy
 * ends the record and the simulation body together.
 */
#include "physics/physics_body.h"

#include <algorithm>

#include "physics/physics_guard.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "world/instance.h"

namespace {
// Callers give degrees, the library takes radians: degrees * kPi / 180.
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

// The previous position starts at the body's present one, so no movement shows before the first
// step. It is read from the parameter because m_body is declared later and is not yet initialised
// at that point.
PhysicsBody::PhysicsBody(PhysicsWorld* world, b2Body* body, float xoffset, float yoffset, int32_t categorySlot)
    : m_xoffset(xoffset),
      m_yoffset(yoffset),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_categorySlot(categorySlot),
      m_world(world),
      m_body(body) {}

// The id is used up even when no fixture is kept, so ids are not reused within a body. Null
// pointers and fixtures of another body are dropped.
int32_t PhysicsBody::AddFixture(const std::vector<b2Fixture*>& fixtures) {
  const int32_t id = m_nextId++;
  std::vector<b2Fixture*> own;
  for (b2Fixture* f : fixtures) {
    if (f != nullptr && f->GetBody() == m_body) own.push_back(f);
  }
  // An empty list is not stored, because the getters call front() on the list they find.
  if (!own.empty()) m_fixtures[id] = std::move(own);
  return id;
}

// The first fixture speaks for the whole id; the setters write to each fixture of a chain, which
// keeps them equal.
float PhysicsBody::GetFriction(int32_t id) const {
  auto it = m_fixtures.find(id);
  return it != m_fixtures.end() ? it->second.front()->GetFriction() : 0.0f;
}
float PhysicsBody::GetDensity(int32_t id) const {
  auto it = m_fixtures.find(id);
  return it != m_fixtures.end() ? it->second.front()->GetDensity() : 0.0f;
}
float PhysicsBody::GetRestitution(int32_t id) const {
  auto it = m_fixtures.find(id);
  return it != m_fixtures.end() ? it->second.front()->GetRestitution() : 0.0f;
}

// Contacts that already exist keep the friction they were made with; the new value counts for
// later contacts.
void PhysicsBody::SetFriction(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  for (b2Fixture* f : it->second) f->SetFriction(value);
}
void PhysicsBody::SetDensity(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  if (!PhysicsGuard_Holds(PhysicsGuard_Valid(value) && value >= 0.0f, "b2IsValid(density) && density >= 0.0f")) return;
  if (m_body->GetType() == b2_dynamicBody) {
    PhysicsMassParts parts;
    for (b2Fixture* f = m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      // The trial list covers the whole body, with the new density only for this id. Two fixtures
      // of density 1, one of them set to 3, are tried as 3 and 1.
      const bool changed = std::find(it->second.begin(), it->second.end(), f) != it->second.end();
      parts.emplace_back(f->GetShape(), changed ? value : f->GetDensity());
    }
    if (!PhysicsGuard_MassFits(parts, m_body->IsFixedRotation())) return;
  }
  for (b2Fixture* f : it->second) f->SetDensity(value);
  // b2Fixture::SetDensity leaves the body's mass alone, so it is recomputed here, once for all
  // edges. This also replaces mass data set by hand.
  m_body->ResetMassData();
}
void PhysicsBody::SetRestitution(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  for (b2Fixture* f : it->second) f->SetRestitution(value);
}

// False also means that the fixtures left over would give a mass the guard refuses; the fixture
// then stays in place.
bool PhysicsBody::RemoveFixture(int32_t id) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return false;
  // The library recomputes the mass from the fixtures that stay.
  if (m_body->GetType() == b2_dynamicBody) {
    PhysicsMassParts parts;
    for (b2Fixture* f = m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      if (std::find(it->second.begin(), it->second.end(), f) == it->second.end()) {
        parts.emplace_back(f->GetShape(), f->GetDensity());
      }
    }
    if (!PhysicsGuard_MassFits(parts, m_body->IsFixedRotation())) return false;
  }
  for (b2Fixture* f : it->second) {
    // Must come before DestroyFixture, which frees the memory f points to.
    m_world->ForgetFixture(f);
    m_body->DestroyFixture(f);
  }
  m_fixtures.erase(it);
  return true;
}

void PhysicsBody::ApplyForce(b2Vec2 point, b2Vec2 force) {
  if (!PhysicsGuard_AllValid({point.x, point.y, force.x, force.y}, "force.IsValid()")) return;
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyForce(force, point, true);
}
void PhysicsBody::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (!PhysicsGuard_AllValid({point.x, point.y, impulse.x, impulse.y}, "impulse.IsValid()")) return;
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyLinearImpulse(impulse, point, true);
}
// The force is only rotated, the point is rotated and moved. For a body at (10, 0) turned by 90
// degrees, local force (1, 0) becomes (0, 1) and local point (1, 0) becomes (10, 1).
void PhysicsBody::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce) {
  if (!PhysicsGuard_AllValid({localPoint.x, localPoint.y, localForce.x, localForce.y}, "force.IsValid()")) return;
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyForce(m_body->GetWorldVector(localForce), m_body->GetWorldPoint(localPoint), true);
}
void PhysicsBody::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse) {
  if (!PhysicsGuard_AllValid({localPoint.x, localPoint.y, localImpulse.x, localImpulse.y}, "impulse.IsValid()")) {
    return;
  }
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyLinearImpulse(m_body->GetWorldVector(localImpulse), m_body->GetWorldPoint(localPoint), true);
}
void PhysicsBody::ApplyTorque(float torque) {
  if (!PhysicsGuard_AllValid({torque}, "b2IsValid(torque)")) return;
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}
void PhysicsBody::ApplyAngularImpulse(float impulse) {
  if (!PhysicsGuard_AllValid({impulse}, "b2IsValid(impulse)")) return;
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

// The inertia is taken about the body's origin, and the library subtracts mass times the squared
// centre offset. Mass 2, centre (3, 0) and inertia 20 leave 20 - 2 * 9 = 2; an inertia of 18 would
// leave 0.
void PhysicsBody::SetMassData(float mass, float centreX, float centreY, float inertia) {
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  // The inertia about the centre must stay positive: mass data whose centre's offset swallows it
  // is refused, and the body keeps what it had.
  if (m_body->GetType() == b2_dynamicBody && !PhysicsGuard_MassDataFits(data, m_body->IsFixedRotation())) return;
  m_body->SetMassData(&data);
}

bool PhysicsBody::SetFixedRotation(bool fixed) {
  // Clearing the flag recomputes the mass from the fixtures, inertia included.
  if (!fixed && m_body->IsFixedRotation() && m_body->GetType() == b2_dynamicBody &&
      !PhysicsGuard_MassFits(PhysicsGuard_MassParts(m_body), false)) {
    return false;
  }
  // A real change of the flag also zeroes the angular velocity and replaces mass data set by hand.
  m_body->SetFixedRotation(fixed);
  return true;
}

void PhysicsBody::SetDamping(float linear, float angular) {
  if (!PhysicsGuard_Holds(PhysicsGuard_Valid(linear) && linear >= 0.0f && PhysicsGuard_Valid(angular) && angular >= 0.0f,
                          "b2IsValid(damping) && damping >= 0.0f")) {
    return;
  }
  m_body->SetLinearDamping(linear);
  m_body->SetAngularDamping(angular);
}

void PhysicsBody::SetPosition(float x, float y) {
  if (!PhysicsGuard_AllValid({x, y}, "position.IsValid()")) return;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  // SetTransform does not wake a sleeping body, so that is done separately.
  m_body->SetAwake(true);
}

void PhysicsBody::SetRotation(float degrees) {
  if (!PhysicsGuard_AllValid({degrees}, "b2IsValid(angle)")) return;
  m_body->SetTransform(m_body->GetPosition(), degrees * kPi / 180.0f);
  m_body->SetAwake(true);
}

void PhysicsBody::SetLinearVelocity(float vx, float vy) {
  if (!PhysicsGuard_AllValid({vx, vy}, "v.IsValid()")) return;
  const b2Vec2 v(vx, vy);
  // The library ignores velocities on static bodies, so a static body becomes kinematic to be able
  // to move. A zero velocity leaves it static, and a later stop does not turn it back.
  if (b2Dot(v, v) > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  m_body->SetLinearVelocity(v);
  m_body->SetAwake(true);
}

// Unlike the linear case the type is not changed, so a static body does not start to turn.
void PhysicsBody::SetAngularVelocity(float degreesPerSecond) {
  if (!PhysicsGuard_AllValid({degreesPerSecond}, "b2IsValid(w)")) return;
  m_body->SetAngularVelocity(degreesPerSecond * kPi / 180.0f);
  m_body->SetAwake(true);
}

// The instance's pointer is cleared first, so nothing called from here finds the record through
// it. Joints go before the body because DestroyBody frees the ones still attached. The record is
// deleted last, as its world and body pointers are needed up to then.
void PhysicsBody_Destroy(CInstance* instance) {
  if (instance == nullptr || instance->m_physicsBody == nullptr) return;
  PhysicsBody* record = instance->m_physicsBody;
  instance->m_physicsBody = nullptr;
  PhysicsJoint_DeleteOnBody(record->m_body);
  // Contacts waiting for their events must not be read through fixtures that go with the body.
  for (b2Fixture* f = record->m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) record->m_world->ForgetFixture(f);
  record->m_world->Library()->DestroyBody(record->m_body);
  delete record;
}
