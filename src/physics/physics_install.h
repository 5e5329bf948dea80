// The physics subsystem's one install: the physics slots of the rooms and the frame, the phy_*
// variables, the builtins and the tables' exit routines.
#pragma once
#include <span>

#include "runtime/subsystem_record.h"

extern const SubsystemRecord kPhysicsSubsystem;
// The frame's physics step of the running room's world: false when the room has none.
bool Physics_StepCurrentWorld(bool anyPath);
// The phy_* variables' accessors.
std::span<const BuiltinVariableAccessors> PhysicsVariables_Rows();

// The physics builtins in their order: world, fixtures, bodies, joints, particles.
void Physics_RegisterFunctions();
void PhysicsJointBuiltins_AddRows();
void PhysicsParticleBuiltins_AddRows();
