// The joint table: every joint made by a script, by id (from 1 for the process, never reused), with
// the world that made it.
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class PhysicsWorld;

// The kinds scripts know: the simulation's type numbers, and a rope (a distance joint with a free
// minimum) of its own.
enum PhysicsJointKind : int32_t {
  kJointRevolute = 1,
  kJointPrismatic = 2,
  kJointDistance = 3,
  kJointPulley = 4,
  kJointGear = 6,
  kJointWheel = 7,
  kJointWeld = 8,
  kJointFriction = 9,
  kJointRope = 10,
};

struct PhysicsJointRecord {
  PhysicsWorld* world;
  b2Joint* joint;
  int32_t id;
  int32_t kind;
  // The spring as scripts give it (distance, wheel, weld); the simulation keeps stiffness and damping.
  float frequency;
  float dampingRatio;
};

// Makes the joint in the world and enters it; null when the simulation made none.
PhysicsJointRecord* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef* definition, int32_t kind);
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

// The creators: positions in pixels (scaled here), angles in degrees; each wakes both bodies and
// answers the new id, -1 when nothing was made.
struct JointBodies {
  b2Body* a;
  b2Body* b;
};
int32_t PhysicsJoint_CreateDistance(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor1, b2Vec2 anchor2,
                                    bool collide);
int32_t PhysicsJoint_CreateRope(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor1, b2Vec2 anchor2,
                                float maxLength, bool collide);
int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float lowerDegrees,
                                    float upperDegrees, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                    bool enableMotor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, b2Vec2 axis,
                                     float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                                     bool enableMotor, bool collide);
int32_t PhysicsJoint_CreatePulley(PhysicsWorld* world, JointBodies bodies, b2Vec2 ground1, b2Vec2 ground2,
                                  b2Vec2 local1, b2Vec2 local2, float ratio, bool collide);
int32_t PhysicsJoint_CreateWheel(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, b2Vec2 axis, bool enableMotor,
                                 float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                 bool collide);
int32_t PhysicsJoint_CreateWeld(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float referenceDegrees,
                                float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateFriction(PhysicsWorld* world, JointBodies bodies, b2Vec2 anchor, float maxForce,
                                    float maxTorque, bool collide);
// -1 unless both joints are revolute or prismatic.
int32_t PhysicsJoint_CreateGear(PhysicsWorld* world, JointBodies bodies, PhysicsJointRecord* joint1,
                                PhysicsJointRecord* joint2, float ratio);

// The value codes 0 to 24 (scale and update speed of the world given); a code or kind not listed
// reads 0 and sets nothing.
double PhysicsJoint_GetValue(const PhysicsJointRecord* record, int32_t code, const PhysicsWorld* current);
void PhysicsJoint_SetValue(PhysicsJointRecord* record, int32_t code, float value);
void PhysicsJoint_EnableMotor(PhysicsJointRecord* record, bool enable);
