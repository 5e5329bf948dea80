#include "physics/physics_body.h"

#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "world/instance.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

PhysicsBody::PhysicsBody(PhysicsWorld* world, b2Body* body, float xoffset, float yoffset, int32_t categorySlot)
    : m_xoffset(xoffset),
      m_yoffset(yoffset),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_categorySlot(categorySlot),
      m_world(world),
      m_body(body) {}

int32_t PhysicsBody::AddFixture(const std::vector<b2Fixture*>& fixtures) {
  const int32_t id = m_nextId++;
  std::vector<b2Fixture*> own;
  for (b2Fixture* f : fixtures) {
    if (f != nullptr && f->GetBody() == m_body) own.push_back(f);
  }
  if (!own.empty()) m_fixtures[id] = std::move(own);
  return id;
}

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

void PhysicsBody::SetFriction(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  for (b2Fixture* f : it->second) f->SetFriction(value);
}
void PhysicsBody::SetDensity(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  for (b2Fixture* f : it->second) f->SetDensity(value);
  m_body->ResetMassData();
}
void PhysicsBody::SetRestitution(int32_t id, float value) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return;
  for (b2Fixture* f : it->second) f->SetRestitution(value);
}

bool PhysicsBody::RemoveFixture(int32_t id) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return false;
  for (b2Fixture* f : it->second) {
    m_world->ForgetFixture(f);
    m_body->DestroyFixture(f);
  }
  m_fixtures.erase(it);
  return true;
}

void PhysicsBody::ApplyForce(b2Vec2 point, b2Vec2 force) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyForce(force, point, true);
}
void PhysicsBody::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyLinearImpulse(impulse, point, true);
}
void PhysicsBody::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce) {
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyForce(m_body->GetWorldVector(localForce), m_body->GetWorldPoint(localPoint), true);
}
void PhysicsBody::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse) {
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->ApplyLinearImpulse(m_body->GetWorldVector(localImpulse), m_body->GetWorldPoint(localPoint), true);
}
void PhysicsBody::ApplyTorque(float torque) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}
void PhysicsBody::ApplyAngularImpulse(float impulse) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

void PhysicsBody::SetMassData(float mass, float centreX, float centreY, float inertia) {
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  // The inertia about the centre must stay positive: one the centre's offset swallows is dropped
  // (the body then keeps no rotational inertia) rather than handed on.
  if (inertia > 0.0f && inertia - mass * b2Dot(data.center, data.center) <= 0.0f) data.I = 0.0f;
  m_body->SetMassData(&data);
}

void PhysicsBody::SetPosition(float x, float y) {
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  m_body->SetAwake(true);
}

void PhysicsBody::SetRotation(float degrees) {
  m_body->SetTransform(m_body->GetPosition(), degrees * kPi / 180.0f);
  m_body->SetAwake(true);
}

void PhysicsBody::SetLinearVelocity(float vx, float vy) {
  const b2Vec2 v(vx, vy);
  if (b2Dot(v, v) > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  m_body->SetLinearVelocity(v);
  m_body->SetAwake(true);
}

void PhysicsBody::SetAngularVelocity(float degreesPerSecond) {
  m_body->SetAngularVelocity(degreesPerSecond * kPi / 180.0f);
  m_body->SetAwake(true);
}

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
