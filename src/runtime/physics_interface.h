// Physics: the room's world step, its making, copying and freeing, and the bodies of instances.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

class CInstance;
class Room;

// A fixture as the world builds it from an object's shape, already in the simulation's units.
struct PhysicsFixtureDesc {
  int32_t shape;          // 0 circle, 1 box, 2 polygon
  float radius;           // circle
  const float* points;    // box and polygon: x, y pairs in winding order
  int32_t pointCount;
  float offsetX;          // the body's offset
  float offsetY;
  float linearDamping;
  float angularDamping;
  float density;
  float restitution;
  float friction;
  int32_t group;
  bool sensor;
  bool awake;
  bool kinematic;
};

struct PhysicsInterface {
  // Makes the fixture and the instance's body in the room's physics world; false when none was made.
  bool (*bindFixture)(void* world, CInstance* instance, const PhysicsFixtureDesc* desc);
  // A new world of that scale (world units per pixel) and update speed (steps per second) with the
  // gravity given; null when none could be made.
  void* (*createWorld)(float scale, int32_t updateSpeed, float gravityX, float gravityY);
  // A new world with another one's scale, update speed, iterations and current gravity (null: none).
  void* (*copyWorld)(const void* source);
  // Frees a room's world with the bodies and joints in it; the instances forget their bodies.
  void (*destroyWorld)(void* world);
  // Frees the instance's body (its joints and fixtures with it); nothing when it has none.
  void (*destroyBody)(CInstance* instance);
};
extern PhysicsInterface g_Physics;

// Puts every slot back to its default.
void PhysicsInterface_Reset();
