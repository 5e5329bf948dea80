// The particles of a room's world: their creation, deletion, groups, data and drawing. Values are
// in pixels and degrees as the builtins receive them (the draw angles already in radians); this
// layer converts them.
#pragma once
#include <cstdint>
#include <vector>

class IBuffer;
class PhysicsWorld;

struct ParticlePoint {
  float x, y;
};

struct ParticleGroupSettings {
  uint32_t flags, groupFlags;
  float x, y, angle, xv, yv, angularVelocity;
  int32_t colour;
  float alpha, strength;
  int32_t category;
};

struct ParticleDrawSettings {
  uint32_t typeMask;
  int32_t category, sprite, frame;
  float xscale, yscale, angle;  // angle in radians
  int32_t colour;
  float alpha;
};

enum class ParticleGroupValue : int32_t { kMass, kInertia, kCentreX, kCentreY, kVelX, kVelY, kAngVel, kX, kY, kAngle };
enum class ParticleSystemValue : int32_t { kMaxCount, kRadius, kDensity, kDamping, kGravityScale };

// -1: none made.
int32_t PhysicsParticles_Create(PhysicsWorld* world, uint32_t flags, float x, float y, float xv, float yv,
                                int32_t colour, float alpha, int32_t category);
void PhysicsParticles_Delete(PhysicsWorld* world, int32_t index);
void PhysicsParticles_DeleteInCircle(PhysicsWorld* world, float x, float y, float radius);
void PhysicsParticles_DeleteInBox(PhysicsWorld* world, float x, float y, float halfWidth, float halfHeight);
void PhysicsParticles_DeleteInPolygon(PhysicsWorld* world, const std::vector<ParticlePoint>& points);
void PhysicsParticles_SetFlags(PhysicsWorld* world, int32_t index, uint32_t flags);
void PhysicsParticles_SetCategoryFlags(PhysicsWorld* world, int32_t category, uint32_t flags);
// Each selected particle in its own colour; the settings' scale, angle and colour are not used.
void PhysicsParticles_Draw(PhysicsWorld* world, const ParticleDrawSettings& settings);
// Every selected particle scaled, turned and in the settings' colour.
void PhysicsParticles_DrawExt(PhysicsWorld* world, const ParticleDrawSettings& settings);
int32_t PhysicsParticles_Count(PhysicsWorld* world);
void PhysicsParticles_GetData(PhysicsWorld* world, IBuffer* buffer, uint32_t dataFlags);
void PhysicsParticles_GetParticleData(PhysicsWorld* world, int32_t index, IBuffer* buffer, uint32_t dataFlags);
void PhysicsParticles_GroupBegin(PhysicsWorld* world, const ParticleGroupSettings& settings);
void PhysicsParticles_GroupCircle(PhysicsWorld* world, float radius);
void PhysicsParticles_GroupBox(PhysicsWorld* world, float halfWidth, float halfHeight);
void PhysicsParticles_GroupPolygon(PhysicsWorld* world);
void PhysicsParticles_GroupAddPoint(PhysicsWorld* world, float x, float y);
// -1: no group made.
int32_t PhysicsParticles_GroupEnd(PhysicsWorld* world);
void PhysicsParticles_GroupJoin(PhysicsWorld* world, int32_t group, int32_t other);
void PhysicsParticles_GroupDelete(PhysicsWorld* world, int32_t group);
int32_t PhysicsParticles_GroupCount(PhysicsWorld* world, int32_t group);
void PhysicsParticles_GroupGetData(PhysicsWorld* world, int32_t group, IBuffer* buffer, uint32_t dataFlags);
double PhysicsParticles_GroupValue(PhysicsWorld* world, int32_t group, ParticleGroupValue which);
void PhysicsParticles_SetGroupFlags(PhysicsWorld* world, int32_t group, uint32_t flags);
uint32_t PhysicsParticles_GetGroupFlags(PhysicsWorld* world, int32_t group);
double PhysicsParticles_SystemValue(PhysicsWorld* world, ParticleSystemValue which);
void PhysicsParticles_SetSystemValue(PhysicsWorld* world, ParticleSystemValue which, double value);
