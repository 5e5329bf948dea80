/*
 * Answers the particle calls with fixed results: no argument is read, and no world, buffer or
 * drawing state is touched. Calls that make a particle or a group return -1, and counts, flags and
 * measured values come back as 0. The results agree with each other, so a caller sees a world that
 * holds no particles.
 */
#include "physics/particles.h"

// ParticleSystem::Create answers -1 too when its maximum count is reached, so a caller tests one
// value for "no particle".
int32_t PhysicsParticles_Create(PhysicsWorld*, uint32_t, float, float, float, float, int32_t, float, int32_t) {
  return -1;
}
void PhysicsParticles_Delete(PhysicsWorld*, int32_t) {}
void PhysicsParticles_DeleteInCircle(PhysicsWorld*, float, float, float) {}
void PhysicsParticles_DeleteInBox(PhysicsWorld*, float, float, float, float) {}
void PhysicsParticles_DeleteInPolygon(PhysicsWorld*, const std::vector<ParticlePoint>&) {}
void PhysicsParticles_SetFlags(PhysicsWorld*, int32_t, uint32_t) {}
void PhysicsParticles_SetCategoryFlags(PhysicsWorld*, int32_t, uint32_t) {}
void PhysicsParticles_Draw(PhysicsWorld*, const ParticleDrawSettings&) {}
int32_t PhysicsParticles_Count(PhysicsWorld*) { return 0; }
// The buffer is left unwritten, which fits the count of 0: there are no records to copy.
void PhysicsParticles_GetData(PhysicsWorld*, IBuffer*, uint32_t) {}
void PhysicsParticles_GetParticleData(PhysicsWorld*, int32_t, IBuffer*, uint32_t) {}
void PhysicsParticles_GroupBegin(PhysicsWorld*, const ParticleGroupSettings&) {}
void PhysicsParticles_GroupCircle(PhysicsWorld*, float) {}
void PhysicsParticles_GroupBox(PhysicsWorld*, float, float) {}
void PhysicsParticles_GroupPolygon(PhysicsWorld*) {}
void PhysicsParticles_GroupAddPoint(PhysicsWorld*, float, float) {}
// Same answer as ParticleSystem::CreateGroup for a definition without a usable shape.
int32_t PhysicsParticles_GroupEnd(PhysicsWorld*) { return -1; }
void PhysicsParticles_GroupJoin(PhysicsWorld*, int32_t, int32_t) {}
void PhysicsParticles_GroupDelete(PhysicsWorld*, int32_t) {}
int32_t PhysicsParticles_GroupCount(PhysicsWorld*, int32_t) { return 0; }
void PhysicsParticles_GroupGetData(PhysicsWorld*, int32_t, IBuffer*, uint32_t) {}
double PhysicsParticles_GroupValue(PhysicsWorld*, int32_t, ParticleGroupValue) { return 0.0; }
void PhysicsParticles_SetGroupFlags(PhysicsWorld*, int32_t, uint32_t) {}
uint32_t PhysicsParticles_GetGroupFlags(PhysicsWorld*, int32_t) { return 0; }
double PhysicsParticles_SystemValue(PhysicsWorld*, ParticleSystemValue) { return 0.0; }
void PhysicsParticles_SetSystemValue(PhysicsWorld*, ParticleSystemValue, double) {}
