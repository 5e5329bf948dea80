// Particles: types that say how a particle looks, moves, changes and dies; systems that hold live
// particles and emitter regions, stepped once per game step and drawn at their depth; the built-in
// shape textures. The effects (effects.h) are two systems and a set of types of their own.
#pragma once
#include <cstdint>

constexpr int32_t kParticleShapeCount = 14;
// The single-precision sixth the gaussian draws scale by.
constexpr float kParticleSixth = 1.0f / 6.0f;
// What one ageing pass may append (death and step spawns of particles made in the same pass
// included); past it nothing more is made that step.
constexpr int32_t kParticleAppendCap = 100000;

struct ParticleType {
  int32_t sprite;
  bool animate, stretch, randomImage;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncrease, sizeWiggle;
  float xScale, yScale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncrease, speedWiggle;
  float directionMin, directionMax, directionIncrease, directionWiggle;
  float gravityAmount, gravityDirection;
  float orientationMin, orientationMax, orientationIncrease, orientationWiggle;
  bool orientationRelative;
  int32_t colourMode;  // 0 one, 1 two, 2 three colours, 3 RGB ranges, 4 HSV ranges, 5 mix
  int32_t colour[6];
  float alpha1, alpha2, alpha3;
  bool additive;
};

struct Particle {
  bool alive;
  int32_t type;
  int32_t age, lifetime;
  float x, y, xPrevious, yPrevious;
  float speed, direction, angle;
  int32_t colour;
  float alpha;
  float size;
  int32_t startImage;
  int32_t seed;  // 0-99999: fixes the wiggle phases
};

struct ParticleEmitter {
  bool exists;
  int32_t streamNumber;
  float xMin, xMax, yMin, yMax;
  int32_t distribution;  // 0 linear, 1 gaussian, 2 inverse gaussian
  int32_t shape;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
  int32_t streamType;
};

struct ParticleSystem {
  int32_t capacity;
  Particle* particles;  // records past count are kept for reuse
  int32_t count;
  int32_t emitterCount;
  ParticleEmitter* emitters;
  bool oldToNew;
  float depth;
  float xDraw, yDraw;
  bool autoUpdate, autoDraw;
  int32_t elementId, layerId;
  bool destroyAtRoomEnd;
};

// A number in [min, max] by the distribution (0 linear, 1 gaussian, 2 inverse gaussian); min when
// max is not above min.
float Particle_RandomRange(float min, float max, int32_t distribution);

// Types. Every operation takes the type id first and does nothing for a bad id.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
ParticleType* ParticleType_Get(int32_t type);  // null for a bad id
void ParticleType_Reset(int32_t type);
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetScale(int32_t type, float x, float y);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetColour1(int32_t type, int32_t c1);
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColourRGB(int32_t type, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax);
void ParticleType_SetColourHSV(int32_t type, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax);
void ParticleType_SetAlpha1(int32_t type, float a);
void ParticleType_SetAlpha2(int32_t type, float a1, float a2);
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t type, bool additive);
int32_t ParticleType_Count();  // slots, empty ones included

// Systems. Nothing happens for a bad id unless said.
// Layer -1, or a layer of the layer target room (layer games); -1 and no system when it is missing.
int32_t ParticleSystem_Create(int32_t layer, bool persistent);
void ParticleSystem_Destroy(int32_t system);
bool ParticleSystem_Exists(int32_t system);
ParticleSystem* ParticleSystem_Get(int32_t system);  // null for a bad id
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);
int32_t ParticleSystem_GetLayer(int32_t system);  // -1 for a bad id
void ParticleSystem_SetLayer(int32_t system, int32_t layer);
void ParticleSystem_Update(int32_t system);
void ParticleSystem_Draw(int32_t system);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number);
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_CountParticles(int32_t system);  // 0 for a bad id
int32_t ParticleSystem_Count();  // slots, empty ones included

// Emitters (system id, emitter index).
int32_t ParticleEmitter_Create(int32_t system);  // -1 for a bad system
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);

// What the runner and the room drawer call.
void Particle_InitTables();
void ParticleShapes_CreateTextures();
void ParticleShapes_Find();  // named images of the archive replace shapes
int32_t ParticleShapes_Texture(int32_t shape);  // -1 when none
void ParticleSystem_UpdateAll();
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void ParticleSystem_DrawElement(int32_t system);
void ParticleSystem_AddToRoomLayers();
void ParticleSystem_RemoveFromRoomLayers();
void Particle_FreeAll();

// The particle and effect builtins (one group, flag 1).
void Particle_RegisterFunctions();
