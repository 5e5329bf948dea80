/*
 * Binds game instances to Box2D bodies and runs a room's simulation one game step at a time.
 * BindFixture makes the body, stores the instance in its user data and packs the collision bits
 * into each fixture. Update then moves path followers, steps the library and copies body positions
 * back to the instances. While the library steps, the listener pushes contacts onto m_contacts.
 * DispatchCollisions pops them afterwards, so event code runs outside the library's step. During
 * those events m_current names the contact that the collision point and normal lookups read.
 */
#include "physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_guard.h"
#include "physics/physics_joints.h"
#include "room/running_room.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/world_interface.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
static_assert(sizeof(uintptr_t) >= 8, "the fixture's user data holds both 32-bit filter words");

const char* ObjectName(int32_t objectIndex) {
  const ObjectType* object = ObjectType_Find(objectIndex);
  return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

// The collision-pair table's entries naming the object, and the partners they give.
int32_t PartnerEntries(int32_t objectIndex, std::vector<int32_t>* partners) {
  int32_t entries = 0;
  for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
    const CollisionPair& p = g_CollisionPairs.items[k];
    int32_t partner = -1;
    if (p.objectA == objectIndex) {
      partner = p.objectB;
    } else if (p.objectB == objectIndex) {
      partner = p.objectA;
    } else {
      continue;
    }
    // An entry counts even when its partner is -1, but such a partner is not pushed, so the count
    // can exceed the partners collected. An object paired with itself counts once and gives itself
    // as partner.
    ++entries;
    if (partners != nullptr && partner != -1) partners->push_back(partner);
  }
  return entries;
}

}  // namespace

// The library's user-data getters are not const.
uintptr_t PhysicsFilter_Pack(uint32_t categoryBits, uint32_t maskBits) {
  // The mask takes the high half and the category the low half: category 1 with mask 6 packs to
  // 0x0000000600000001. The two readers below depend on this layout.
  return (static_cast<uintptr_t>(maskBits) << 32) | categoryBits;
}
uint32_t PhysicsFilter_Category(const b2Fixture* fixture) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}
uint32_t PhysicsFilter_Mask(const b2Fixture* fixture) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer >> 32);
}

// BindFixture stores the instance pointer in the body's user data and this reads it back. Zero
// user data gives null, so callers test the result.
CInstance* PhysicsBody_InstanceOf(const b2Body* body) {
  return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// A shared non-zero group index decides alone: positive collides, negative does not. Otherwise
// each side's mask must hold the other's category. Category 1 with mask 2 meets category 2 with
// mask 1, but if either mask is 0 the pair is ignored. Fixtures without a category slot carry zero
// bits, so they can collide only through a shared positive group.
bool PhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const b2Filter& a = fixtureA->GetFilterData();
  const b2Filter& b = fixtureB->GetFilterData();
  if (a.groupIndex == b.groupIndex && a.groupIndex != 0) return a.groupIndex > 0;
  return (PhysicsFilter_Category(fixtureA) & PhysicsFilter_Mask(fixtureB)) != 0 &&
         (PhysicsFilter_Category(fixtureB) & PhysicsFilter_Mask(fixtureA)) != 0;
}

// The library does not solve sensor contacts, so PostSolve would not see them. Solid ones are left
// to PostSolve, which keeps a touch from being recorded here as well.
void PhysicsContactListener::BeginContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->Contacts().Push(contact);
}

// Runs for a touching solid contact in each sub-step that solves it, so one game step can report
// the same pair several times. It only records, because the library's world is locked during its
// step and event code may want to change bodies.
void PhysicsContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  m_world->Contacts().Push(contact);
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(new b2World(b2Vec2(0.0f, 10.0f))), m_updateSpeed(updateSpeed), m_scale(scale) {
  AttachHelpers();
}

// The listener is built by its default initialiser and so points at the new world, not at the
// other one. The pause flag, slots and contacts start at their defaults too.
PhysicsWorld::PhysicsWorld(const PhysicsWorld& other)
    : m_world(new b2World(other.m_world->GetGravity())),
      m_updateSpeed(other.m_updateSpeed),
      m_iterations(other.m_iterations),
      m_scale(other.m_scale) {
  AttachHelpers();
}

// The library keeps bare pointers to the listener and filter, which are members of this object.
// Each PhysicsWorld therefore has to attach its own pair, and both must outlive the stepping.
void PhysicsWorld::AttachHelpers() {
  m_current = nullptr;
  m_world->SetContactListener(&m_listener);
  m_world->SetContactFilter(&m_filter);
  // Forces are cleared once after all the sub-steps of a game step.
  m_world->SetAutoClearForces(false);
  for (PhysicsCategorySlot& s : m_slots) s = PhysicsCategorySlot{};
}

PhysicsWorld::~PhysicsWorld() {
  // Every body left is an instance's: the instance forgets it (and its joints go) first.
  std::vector<CInstance*> owners;
  // Owners are gathered first, so the walk over the library's list is over before any body is
  // destroyed.
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* instance = PhysicsBody_InstanceOf(b);
    if (instance != nullptr && instance->m_physicsBody != nullptr) owners.push_back(instance);
  }
  for (CInstance* instance : owners) PhysicsBody_Destroy(instance);
  PhysicsJoint_DeleteAllOf(this);
  m_world->SetContactListener(nullptr);
  // Contact records point at fixtures owned by the library's world, so they are dropped before it
  // is deleted.
  m_contacts.Clear();
  delete m_world;
  m_world = nullptr;
}

void PhysicsWorld::SetGravity(float x, float y) {
  // A refused value leaves the old gravity in place.
  if (!PhysicsGuard_AllValid({x, y}, "gravity.IsValid()")) return;
  m_world->SetGravity(b2Vec2(x, y));
  if (x == 0.0f && y == 0.0f) return;
  // The solver skips sleeping bodies, so without this a resting body would ignore the new gravity
  // until something touched it.
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
  }
}

void PhysicsWorld::Update(int32_t gameSpeed, bool anyPath) {
  if (gameSpeed <= 0) return;
  if (anyPath) FollowPaths();
  // Pausing stops the simulation, its syncing and its collision events, but path followers have
  // already moved above.
  if (m_paused) return;
  // Positions are kept in world units before the first sub-step, so their difference from the new
  // ones covers the whole game step.
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* instance = PhysicsBody_InstanceOf(b);
    if (instance == nullptr || instance->m_physicsBody == nullptr) continue;
    instance->m_physicsBody->m_previousX = b->GetPosition().x;
    instance->m_physicsBody->m_previousY = b->GetPosition().y;
  }
  StepSimulation(gameSpeed);
  // Instances are moved before the events run, so collision code sees them where the simulation
  // left them.
  SyncInstances();
  DispatchCollisions();
}

// Splits 1/gameSpeed seconds into slices of at most 1/m_updateSpeed. At update speed 60 and game
// speed 40, n is 1.5: one slice of 1/60 and one of 0.5/60, together 1/40. At game speed 120, n is
// 0.5 and a single slice of 1/120 runs. gameSpeed must not be 0; Update has already turned that
// away.
void PhysicsWorld::StepSimulation(int32_t gameSpeed) {
  const auto speed = static_cast<float>(m_updateSpeed);
  const float dt = 1.0f / speed;
  float n = speed / static_cast<float>(gameSpeed);
  // The solver's cost grows with both counts and nothing in the library bounds them: past the
  // limits a game step simulates less time rather than stalling the frame.
  const int32_t iterations = std::clamp(m_iterations, 0, kPhysicsMaxIterations);
  // An estimate of one sub-step's cost, taken once before the loop. With 100 bodies, 50 contacts,
  // 10 iterations and no particles it is 400 + 1100 + 1 = 1501. The final 1.0 keeps the divisor
  // above zero in an empty world.
  const double work = 4.0 * m_world->GetBodyCount() + 2.0 * (iterations + 1) * m_world->GetContactCount() +
                      300.0 * m_particles.Count() + 1.0;
  // The lower bound of 1 lets even a very heavy world advance by one slice per game step.
  const auto affordable = static_cast<int32_t>(std::clamp(kPhysicsStepWork / work, 1.0, double{kPhysicsMaxSubSteps}));
  for (int32_t steps = 0; n > 0.0f && steps < affordable; ++steps) {
    // Particles and bodies advance by the same slice, so their clocks stay together. The last
    // slice is shortened when n is not whole.
    m_particles.Step(m_world, n > 1.0f ? dt : n * dt);
    m_world->Step(n > 1.0f ? dt : n * dt, iterations, iterations);
    n -= 1.0f;
  }
  m_world->ClearForces();
}

// Reverses the placement done in BindFixture: the body's origin goes back to pixels and the
// offset, turned by the body's angle, is added. Offsets are in pixels, so they are added after the
// scaling.
void PhysicsWorld::SyncInstances() {
  const float inverse = InverseScale();
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* instance = PhysicsBody_InstanceOf(b);
    if (instance == nullptr) continue;
    const float a = b->GetAngle();
    float ox = 0.0f, oy = 0.0f;
    if (instance->m_physicsBody != nullptr) {
      ox = instance->m_physicsBody->m_xoffset;
      oy = instance->m_physicsBody->m_yoffset;
    }
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(a), s = std::sin(a);
      // Held in rx because the next line still needs the unrotated ox.
      const float rx = ox * c - oy * s;
      oy = ox * s + oy * c;
      ox = rx;
    }
    instance->m_x = b->GetPosition().x * inverse + ox;
    instance->m_y = b->GetPosition().y * inverse + oy;
    // Body angles are radians and run opposite to image angles, so a body at pi/2 gives -90
    // degrees.
    instance->SetImageAngle(-a * 180.0f / kPi);
    instance->MarkMoved();
  }
}

void PhysicsWorld::FollowPaths() {
  if (g_RunRoom == nullptr) return;
  for (CInstance* i = g_RunRoom->m_active.head; i != nullptr;) {
    // Read before the event runs, since its code may take this instance off the list.
    CInstance* next = i->m_roomNext;
    if (i->m_pathIndex >= 0) {
      if (i->UpdatePath()) Perform_Event_Object(i, i, EVENT_OTHER, 8);
      // Fetched after the event, which may have bound or removed the body.
      PhysicsBody* body = i->m_physicsBody;
      // Static and kinematic bodies are carried along the path; otherwise SyncInstances would pull
      // the instance back to the old place. A dynamic body stays with the simulation, whose
      // position then replaces the path's.
      if (body != nullptr && body->Body()->GetType() != b2_dynamicBody) {
        body->SetPosition(i->m_x * m_scale, i->m_y * m_scale);
      }
    }
    i = next;
  }
}

// Must be called while the fixture still exists, since the records hold bare pointers. If it
// belongs to the contact being dispatched, ContactOf finds a null side and the lookups report no
// points from then on.
void PhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
  m_contacts.ForgetFixture(fixture);
  // The record whose events run names it no longer either.
  if (m_currentRecord.fixtureA == fixture) m_currentRecord.fixtureA = nullptr;
  if (m_currentRecord.fixtureB == fixture) m_currentRecord.fixtureB = nullptr;
}

void PhysicsWorld::DispatchCollisions() {
  // Pops into a member rather than a local, so that ForgetFixture can reach the record while its
  // events run.
  while (m_contacts.Pop(&m_currentRecord)) {
    const b2Fixture* a = m_currentRecord.fixtureA;
    const b2Fixture* b = m_currentRecord.fixtureB;
    // A null side means the fixture was forgotten after the contact was recorded, perhaps by an
    // earlier event in this loop.
    if (a == nullptr || b == nullptr || a->GetBody() == nullptr || b->GetBody() == nullptr) continue;
    CInstance* first = PhysicsBody_InstanceOf(a->GetBody());
    CInstance* second = PhysicsBody_InstanceOf(b->GetBody());
    m_current = &m_currentRecord;
    if (first != nullptr && second != nullptr) {
      // Each instance gets its own event, with the other's object index as the event number.
      Perform_Event_Object(first, second, EVENT_COLLISION, second->m_objectIndex);
      Perform_Event_Object(second, first, EVENT_COLLISION, first->m_objectIndex);
    }
    m_current = nullptr;
  }
  // Forgotten field by field: a whole new record would copy manifolds whose points start unset.
  m_currentRecord.manifoldCount = 0;
  m_currentRecord.fixtureA = m_currentRecord.fixtureB = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Categories

int32_t PhysicsWorld::AssignCategory(int32_t objectIndex) {
  std::vector<int32_t> partners;
  const int32_t entries = PartnerEntries(objectIndex, &partners);
  // An object without collision partners takes no slot, which saves the limited supply for those
  // that need one.
  if (partners.empty()) return -1;
  // Objects and parents with the same collisions share one category.
  int32_t owner = objectIndex;
  // Climbs while the parent has as many table entries as the object. With 2 entries on the object,
  // 2 on its parent and 1 on the grandparent, the parent becomes owner. The guard ends the climb
  // if the parent links form a loop.
  for (int32_t guard = 0; guard < 10000; ++guard) {
    const ObjectType* object = ObjectType_Find(owner);
    if (object == nullptr || object->m_parent < 0 || ObjectType_Find(object->m_parent) == nullptr) break;
    if (PartnerEntries(object->m_parent, nullptr) != entries) break;
    owner = object->m_parent;
  }
  const int32_t slot = AssignCategorySlot(owner);
  if (slot < 0) return -1;
  // Links both ways, since ShouldCollide needs both masks. If this slot has category 1 and the
  // partner's has 2, this mask gains 2 and the partner's gains 1. A partner with no slot under its
  // own index is passed over; when it is bound later it runs this loop from its side. Bits are
  // only added, so repeating the call is harmless.
  for (int32_t partner : partners) {
    for (PhysicsCategorySlot& other : m_slots) {
      if (other.objectIndex != partner) continue;
      m_slots[slot].maskBits |= other.categoryBits;
      other.maskBits |= m_slots[slot].categoryBits;
    }
  }
  return slot;
}

// Looks for the owner's existing slot before a free one; in a single pass an owner could end up
// with two. A taken slot stays with its owner for the life of the world.
int32_t PhysicsWorld::AssignCategorySlot(int32_t owner) {
  for (int32_t i = 0; i < kPhysicsCategorySlots; ++i) {
    if (m_slots[i].objectIndex == owner) return i;
  }
  for (int32_t i = 0; i < kPhysicsCategorySlots; ++i) {
    if (m_slots[i].objectIndex != -1) continue;
    // Each slot owns one bit of a 32-bit word, which is why there are 32: slot 5 gets category 32.
    m_slots[i] = PhysicsCategorySlot{owner, 1u << i, 0};
    return i;
  }
  char message[512];
  std::snprintf(message, sizeof message,
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                "overheads where possible.",
                ObjectName(owner));
  Error_Report(message, false);
  return -1;
}

// Assigning a slot can widen the masks of slots already in use, leaving older fixtures with
// outdated bits. This rewrites them from the slot table. Bodies with no slot keep the bits they
// were made with.
void PhysicsWorld::RefreshFilters() {
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* instance = PhysicsBody_InstanceOf(b);
    if (instance == nullptr || instance->m_physicsBody == nullptr) continue;
    const int32_t slot = instance->m_physicsBody->m_categorySlot;
    if (slot < 0 || slot >= kPhysicsCategorySlots) continue;
    const uintptr_t bits = PhysicsFilter_Pack(m_slots[slot].categoryBits, m_slots[slot].maskBits);
    for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      // A refilter queues the fixture for a new pair search: only changed fixtures need one.
      if (f->GetUserData().pointer == bits) continue;
      f->GetUserData().pointer = bits;
      f->Refilter();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Binding

int32_t PhysicsWorld::BindFixture(PhysicsFixture* fixture, CInstance* instance, float xoffset, float yoffset) {
  if (fixture == nullptr || instance == nullptr) return -1;
  if (!fixture->Finalise(instance)) return -1;
  const std::vector<const b2Shape*> shapes = fixture->Shapes();
  if (shapes.empty()) {
    char message[512];
    std::snprintf(message, sizeof message, "No fixture shape data present for %s\n",
                  ObjectName(instance->m_objectIndex));
    Error_Display(message, true);
    return -1;
  }
  const int32_t slot = AssignCategory(instance->m_objectIndex);
  if (slot < 0) {
    // Failing to get a slot does not stop the binding: the fixture is made with zero bits and
    // depends on its group index.
    fixture->m_categoryBits = 0;
    fixture->m_maskBits = 0;
  } else {
    fixture->m_categoryBits = m_slots[slot].categoryBits;
    fixture->m_maskBits = m_slots[slot].maskBits;
  }
  b2FixtureDef def;
  def.friction = fixture->m_friction;
  def.restitution = fixture->m_restitution;
  def.density = fixture->m_density;
  def.isSensor = fixture->m_sensor;
  // The library filter's own category and mask stay at their defaults, because ShouldCollide reads
  // those bits from the user data instead.
  def.filter.groupIndex = fixture->m_groupIndex;
  def.userData.pointer = PhysicsFilter_Pack(fixture->m_categoryBits, fixture->m_maskBits);

  PhysicsBody* existing = instance->m_physicsBody;
  // Further bindings only add fixtures. The body keeps its type, position and damping, and the
  // offsets passed in are not used.
  if (existing != nullptr) {
    b2Body* body = existing->Body();
    if (!FixturesFit(shapes)) return -1;
    // The library recomputes a dynamic body's mass when the new fixture has a density.
    if (body->GetType() == b2_dynamicBody && def.density > 0.0f) {
      PhysicsMassParts parts;
      // The library puts new fixtures at the head of the body's list and sums mass in list order.
      // The new shapes therefore go in reversed and ahead of the existing parts, so the check adds
      // them in that order.
      for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) parts.emplace_back(*it, def.density);
      for (const auto& part : PhysicsGuard_MassParts(body)) parts.push_back(part);
      if (!PhysicsGuard_MassFits(parts, body->IsFixedRotation())) return -1;
    }
    std::vector<b2Fixture*> made;
    for (const b2Shape* shape : shapes) {
      def.shape = shape;
      // The library clones the shape, so the same definition can be bound again to other
      // instances.
      made.push_back(existing->Body()->CreateFixture(&def));
    }
    return existing->AddFixture(made);
  }

  b2BodyDef bodyDef;
  // Density wins over the kinematic flag: a definition with both set makes a dynamic body.
  if (fixture->m_density > 0.0f) {
    bodyDef.type = b2_dynamicBody;
  } else if (fixture->m_kinematic) {
    bodyDef.type = b2_kinematicBody;
  } else {
    bodyDef.type = b2_staticBody;
  }
  const float angle = -instance->m_imageAngle * kPi / 180.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  // The offset is turned with the body and subtracted, so SyncInstances can add it back. At scale
  // 0.1, an instance at (100, 54) with image angle -90 and offset (4, 0) has a turned offset of
  // (0, 4), so its body sits at (10, 5). Syncing gives 100 + 0 and 50 + 4 again.
  const float ox = xoffset * c - yoffset * s;
  const float oy = xoffset * s + yoffset * c;
  bodyDef.angle = angle;
  bodyDef.position.Set((instance->m_x - ox) * m_scale, (instance->m_y - oy) * m_scale);
  bodyDef.linearDamping = fixture->m_linearDamping;
  bodyDef.angularDamping = fixture->m_angularDamping;
  bodyDef.awake = fixture->m_awake;
  bodyDef.allowSleep = true;
  bodyDef.fixedRotation = false;
  bodyDef.bullet = false;
  bodyDef.enabled = true;
  bodyDef.gravityScale = 1.0f;
  bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  // Checked before anything is created, so a refusal leaves no partly built body behind.
  if (!BodyDefinitionFits(bodyDef, shapes, def.density)) return -1;
  b2Body* body = m_world->CreateBody(&bodyDef);
  std::vector<b2Fixture*> made;
  for (const b2Shape* shape : shapes) {
    def.shape = shape;
    made.push_back(body->CreateFixture(&def));
  }
  auto* record = new PhysicsBody(this, body, xoffset, yoffset, slot);
  instance->m_physicsBody = record;
  const int32_t id = record->AddFixture(made);
  // Has to follow the assignment of m_physicsBody, as bodies without a record are skipped. The new
  // fixtures already hold current bits; it is mainly the partners' fixtures that change.
  RefreshFilters();
  return id;
}

// Counts broad-phase proxies, not fixtures: the library makes one per shape child, so a chain of 5
// edges adds 5. The sum is 64-bit so that adding children cannot overflow before the comparison.
bool PhysicsWorld::FixturesFit(const std::vector<const b2Shape*>& shapes) const {
  int64_t children = m_world->GetProxyCount();
  for (const b2Shape* shape : shapes) children += shape->GetChildCount();
  return PhysicsGuard_Holds(children <= kPhysicsMaxFixtures, "m_proxyCount <= kPhysicsMaxFixtures");
}

bool PhysicsWorld::BodyDefinitionFits(const b2BodyDef& def, const std::vector<const b2Shape*>& shapes,
                                      float density) const {
  // The tests on the definition's values match conditions the library asserts, so a bad value ends
  // in a refusal here instead. The chain stops at the first failure, so one refusal is reported
  // per attempt.
  if (!PhysicsGuard_Holds(m_world->GetBodyCount() < kPhysicsMaxBodies, "m_bodyCount < kPhysicsMaxBodies") ||
      !FixturesFit(shapes) ||
      !PhysicsGuard_Holds(PhysicsGuard_Valid(def.position), "bd->position.IsValid()") ||
      !PhysicsGuard_Holds(PhysicsGuard_Valid(def.angle), "b2IsValid(bd->angle)") ||
      !PhysicsGuard_Holds(PhysicsGuard_Valid(def.linearDamping) && def.linearDamping >= 0.0f,
                          "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f") ||
      !PhysicsGuard_Holds(PhysicsGuard_Valid(def.angularDamping) && def.angularDamping >= 0.0f,
                          "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f")) {
    return false;
  }
  // Static and kinematic bodies have no mass to compute, so the mass check applies to dynamic ones
  // alone.
  if (def.type != b2_dynamicBody) return true;
  PhysicsMassParts parts;
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) parts.emplace_back(*it, density);
  return PhysicsGuard_MassFits(parts, def.fixedRotation);
}

// The coordinates go straight into the transform, so they must be world units and radians, not
// pixels and degrees. The instance's body is not moved; the other is tested where it stands.
// Collision bits and sensor flags are not consulted.
bool PhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) {
  if (instance == nullptr || other == nullptr || instance->m_physicsBody == nullptr ||
      other->m_physicsBody == nullptr || !PhysicsGuard_AllValid({x, y, angle}, "xf.IsValid()")) {
    return false;
  }
  const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
  const b2Body* otherBody = other->m_physicsBody->Body();
  for (const b2Fixture* f = instance->m_physicsBody->Body()->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    for (const b2Fixture* g = otherBody->GetFixtureList(); g != nullptr; g = g->GetNext()) {
      const b2Shape* otherShape = g->GetShape();
      for (int32 i = 0; i < shape->GetChildCount(); ++i) {
        for (int32 j = 0; j < otherShape->GetChildCount(); ++j) {
          if (b2TestOverlap(shape, i, otherShape, j, placed, otherBody->GetTransform())) return true;
        }
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The contact of the running collision events

const ContactRecord* PhysicsWorld::ContactOf(const CInstance* instance) const {
  // Null outside collision events, and also once either fixture of the running contact has been
  // forgotten.
  if (m_current == nullptr || m_current->fixtureA == nullptr || m_current->fixtureB == nullptr) return nullptr;
  // An instance on neither side of the contact gets null, even while the events of that contact
  // run.
  if (PhysicsBody_InstanceOf(m_current->fixtureA->GetBody()) == instance ||
      PhysicsBody_InstanceOf(m_current->fixtureB->GetBody()) == instance) {
    return m_current;
  }
  return nullptr;
}

int32_t PhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const ContactRecord* record = ContactOf(instance);
  return record != nullptr ? record->PointCount() : 0;
}

// Turns one flat index into a manifold and a point within it. ContactOf returns either null or
// m_current, so after a true result the getters can read m_current with these indexes.
bool PhysicsWorld::Lookup(const CInstance* instance, int32_t index, int32_t* manifold, int32_t* point) const {
  const ContactRecord* record = ContactOf(instance);
  return record != nullptr && record->Locate(index, manifold, point);
}

bool PhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t m = 0, p = 0;
  // On failure x and y are left untouched, so the caller must check the result before using them.
  if (!Lookup(instance, index, &m, &p)) return false;
  const float inverse = InverseScale();
  *x = m_current->worldManifolds[m].points[p].x * inverse;
  *y = m_current->worldManifolds[m].points[p].y * inverse;
  return true;
}

bool PhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
  int32_t m = 0, p = 0;
  // The point index goes unused because the points of one manifold share its normal. A normal is a
  // direction, so it is not divided by the scale.
  if (!Lookup(instance, index, &m, &p)) return false;
  *x = m_current->worldManifolds[m].normal.x;
  *y = m_current->worldManifolds[m].normal.y;
  return true;
}

PhysicsWorld* PhysicsWorld_Current() {
  return g_RunRoom != nullptr ? static_cast<PhysicsWorld*>(g_RunRoom->m_physics) : nullptr;
}

double PhysicsWorld_GameSpeed() {
  if (Version2Mode) return g_GameClock.GetSpeed();
  return g_RunRoom != nullptr ? static_cast<double>(g_RunRoom->m_speed) : 0.0;
}
