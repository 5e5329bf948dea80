/*
 * Keeps scripts' joints in a process-wide table from id to record, beside the simulation's own
 * joint lists. Creation makes the library joint first and enters it only on success. Each deletion
 * path ends in DestroyWithGears, which also drops the records of dependent gears.
 */
#include "physics/physics_joints.h"

#include <map>
#include <vector>

#include "physics/physics_guard.h"
#include "physics/physics_world.h"

namespace {

std::map<int32_t, PhysicsJointRecord>& Table() {
  static std::map<int32_t, PhysicsJointRecord> table;
  return table;
}
// Raised before use, so the first joint gets id 1; clearing the table does not reset it.
int32_t g_lastJointId = 0;

bool UsesJoint(const b2Joint* gear, const b2Joint* joint) {
  // The static_cast below is valid only for a gear, so the type is tested first.
  if (gear->GetType() != e_gearJoint) return false;
  // The library's getters are not const.
  auto* g = static_cast<b2GearJoint*>(const_cast<b2Joint*>(gear));
  return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

// Destroys the joint in its world, a gear joint that stands on it first: the simulation would keep
// the gear pointing at the freed joint.
void DestroyWithGears(b2World* world, b2Joint* joint) {
  // Only revolute and prismatic joints can carry a gear, so other types skip the search.
  if (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) {
    for (b2Joint* j = world->GetJointList(); j != nullptr;) {
      b2Joint* next = j->GetNext();
      if (UsesJoint(j, joint)) {
        const PhysicsJointRecord* gear = PhysicsJoint_FindByJoint(j);
        if (gear != nullptr) {
          // The erase must precede DestroyJoint, or the record would name a freed joint.
          Table().erase(gear->id);
        }
        world->DestroyJoint(j);
        // The list changed under us: start again.
        next = world->GetJointList();
      }
      j = next;
    }
  }
  world->DestroyJoint(joint);
}

}  // namespace

// The returned pointer stays valid until its own record is erased, as std::map never moves its
// entries.
PhysicsJointRecord* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef* definition, int32_t kind) {
  if (world == nullptr || definition == nullptr) return nullptr;
  // Every kind, the gear included, joins two bodies.
  if (!PhysicsGuard_Holds(definition->bodyA != definition->bodyB, "def->bodyA != def->bodyB")) return nullptr;
  b2Joint* joint = world->Library()->CreateJoint(definition);
  if (joint == nullptr) return nullptr;
  const int32_t id = ++g_lastJointId;
  PhysicsJointRecord& record = Table()[id];
  record = PhysicsJointRecord{world, joint, id, kind, 0.0f, 0.0f};
  return &record;
}

PhysicsJointRecord* PhysicsJoint_Find(int32_t id) {
  auto it = Table().find(id);
  return it != Table().end() ? &it->second : nullptr;
}

PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  for (auto& [id, record] : Table()) {
    if (record.joint == joint) return &record;
  }
  return nullptr;
}

bool PhysicsJoint_Delete(int32_t id) {
  auto it = Table().find(id);
  if (it == Table().end()) return false;
  // A copy, because the erase below frees the map's record.
  const PhysicsJointRecord record = it->second;
  Table().erase(it);
  DestroyWithGears(record.world->Library(), record.joint);
  return true;
}

void PhysicsJoint_DeleteOnBody(b2Body* body) {
  if (body == nullptr) return;
  // Reads the head afresh on each pass: one deletion may also remove a gear further along this
  // list.
  while (body->GetJointList() != nullptr) {
    b2Joint* joint = body->GetJointList()->joint;
    const PhysicsJointRecord* record = PhysicsJoint_FindByJoint(joint);
    if (record != nullptr) {
      PhysicsJoint_Delete(record->id);
    } else {
      DestroyWithGears(body->GetWorld(), joint);
    }
  }
}

void PhysicsJoint_DeleteAllOf(PhysicsWorld* world) {
  if (world == nullptr) return;
  while (world->Library()->GetJointList() != nullptr) {
    b2Joint* joint = world->Library()->GetJointList();
    const PhysicsJointRecord* record = PhysicsJoint_FindByJoint(joint);
    if (record != nullptr) {
      PhysicsJoint_Delete(record->id);
    } else {
      DestroyWithGears(world->Library(), joint);
    }
  }
  // Drops records that still name this world although its joint list is empty.
  for (auto it = Table().begin(); it != Table().end();) {
    it = it->second.world == world ? Table().erase(it) : std::next(it);
  }
}

void PhysicsJoint_ForgetAll() { Table().clear(); }
