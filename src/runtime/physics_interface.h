// Physics: the room's world step.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the subsystem fills the table
// from its install function.
#pragma once
#include <cstdint>

struct PhysicsInterface {
  bool (*physicsStep)(bool anyPath);  // true when the room's physics world stepped
};
extern PhysicsInterface g_Physics;

// Puts every slot back to its default.
void PhysicsInterface_Reset();
