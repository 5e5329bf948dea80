// The physics subsystem's one install: the physics slots of the rooms and the frame, the phy_*
// variables, the builtins and the tables' exit routines.
#pragma once

void Physics_Install();
void PhysicsVariables_Install();

// The physics builtins in their order: world, fixtures, bodies, joints, particles.
void Physics_RegisterFunctions();
void PhysicsJointBuiltins_AddRows();
void PhysicsParticleBuiltins_AddRows();
