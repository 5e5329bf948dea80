// The joint table: every joint made by a script, by id (from 1 for the process, never reused), with
// the world that made it.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class PhysicsWorld;

struct PhysicsJointRecord {
  PhysicsWorld* world;
  b2Joint* joint;
  int32_t id;
};

// Makes the joint in the world and enters it; null when the simulation made none.
PhysicsJointRecord* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef* definition);
PhysicsJointRecord* PhysicsJoint_Find(int32_t id);
PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Destroys the joint through the world its record names (a gear joint built on it goes first) and
// forgets it; false for an unknown id.
bool PhysicsJoint_Delete(int32_t id);
// Every joint on the body, before the body goes.
void PhysicsJoint_DeleteOnBody(b2Body* body);
// Every joint of the world, before the world goes.
void PhysicsJoint_DeleteAllOf(PhysicsWorld* world);
// Forgets every record (exit; the worlds free their joints themselves).
void PhysicsJoint_ForgetAll();
