/*
 * Simulates and draws particles, which live in systems and take their behaviour from shared types;
 * both are looked up by integer id in two global tables. A particle stores its type's id rather
 * than a pointer, so a later change to a type also affects particles already alive. An update runs
 * in a fixed order: ageing with deaths and spawns, movement, then size, colour and alpha, and last
 * the streaming emitters. Both direct creation and emitter bursts reserve space in the system's
 * array first and then initialise particles at its end, which keeps the array in order of age for
 * drawing. Drawing walks that array forwards or backwards and picks a sprite, a named image region
 * or a built-in shape texture.
 */
#include "draw/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/line_breaks.h"
#include "draw/effects.h"
#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "gfx/batch.h"
#include "gfx/dds_decode.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "gfx/image_pack.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"
#include "world/world_interface.h"
#include "runtime/devtools_interface.h"
#include "room/layers.h"

namespace {

constexpr int32_t kGrowStep = 100;
// One system never holds more than this: a script asking for more gets what fits, once reported.
constexpr int32_t kSystemParticleLimit = 1000000;
constexpr double kDegToRad = 3.1415927 / 180.0;

// The index is the type's id. Destroying a type leaves a null slot, so the other ids stay valid
// and the slot can be reused.
std::vector<ParticleType*> g_types;
std::vector<ParticleSystem*> g_systems;
// Texture table ids by shape number; -1 means that shape has no texture.
int32_t g_shapeTextures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Regions by shape number, borrowed from the named images. A non-null one is drawn in preference
// to the shape's own texture.
const TextureRegion* g_shapeRegions[kParticleShapeCount] = {};
// These two flags limit each console message to one until FreeTables clears them.
bool g_appendCapReported = false;
bool g_limitReported = false;

// The position in this list is the shape number, so the order must match the one used for
// g_shapeTextures.
constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",      "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",     "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};

double Uniform() { return Random_Uniform(1.0); }

// A uniform integer below |n| is 0.
bool OneIn(int32_t n) { return Random_Mod(n) == 0; }

// Puts a type back to its defaults but carries over the blend flag and the last three colour
// entries. Because it reads those fields, a freshly allocated type must be zeroed before it comes
// here.
void ResetType(ParticleType* t) {
  const bool additive = t->additive;
  const int32_t c3 = t->colour[3], c4 = t->colour[4], c5 = t->colour[5];
  t->sprite = -1;
  t->animate = true;
  t->stretch = false;
  t->randomImage = false;
  t->shape = 0;
  t->sizeMin = t->sizeMax = 1;
  t->sizeIncrease = t->sizeWiggle = 0;
  t->xScale = t->yScale = 1;
  t->lifeMin = t->lifeMax = 100;
  t->deathType = t->deathNumber = 0;
  t->stepType = t->stepNumber = 0;
  t->speedMin = t->speedMax = t->speedIncrease = t->speedWiggle = 0;
  t->directionMin = t->directionMax = t->directionIncrease = t->directionWiggle = 0;
  t->gravityAmount = 0;
  t->gravityDirection = 270;
  t->orientationMin = t->orientationMax = t->orientationIncrease = t->orientationWiggle = 0;
  t->orientationRelative = false;
  t->colourMode = 0;
  t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
  t->colour[3] = c3;
  t->colour[4] = c4;
  t->colour[5] = c5;
  t->alpha1 = t->alpha2 = t->alpha3 = 1;
  t->additive = additive;
}

// Restores the drawing and automatic settings only; the particle and emitter arrays are left to
// FreeSystemContents.
void ClearSystemFields(ParticleSystem* s) {
  s->oldToNew = true;
  s->depth = 0;
  s->xDraw = s->yDraw = 0;
  s->autoUpdate = s->autoDraw = true;
}

// Frees both arrays and zeroes their sizes along with the pointers, so the system itself stays
// usable and the next Reserve starts from a capacity of 0.
void FreeSystemContents(ParticleSystem* s) {
  Memory_Free(s->particles);
  s->particles = nullptr;
  s->capacity = s->count = 0;
  Memory_Free(s->emitters);
  s->emitters = nullptr;
  s->emitterCount = 0;
}

// Answers null for a missing system, an index out of range or a destroyed emitter. The pointer
// goes into the emitters array, which ParticleEmitter_Create may move, so it must not be kept
// across that call.
ParticleEmitter* EmitterOf(int32_t system, int32_t emitter) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr || emitter < 0 || emitter >= s->emitterCount) return nullptr;
  ParticleEmitter* e = &s->emitters[emitter];
  return e->exists ? e : nullptr;
}

// Room for n more particles, the array growing in steps of 100; answers how many fit.
int32_t Reserve(ParticleSystem* s, int32_t n) {
  if (n <= 0) return 0;
  // Comparing with the space left, rather than adding n to the count, cannot overflow however
  // large n is.
  if (n > kSystemParticleLimit - s->count) {
    n = kSystemParticleLimit - s->count;
    if (!g_limitReported) {
      g_limitReported = true;
      DebugConsole.Output("a particle system holds at most %d particles; the rest were not made\n",
                          kSystemParticleLimit);
    }
  }
  if (s->count + n > s->capacity) {
    // Whole steps of 100, at least half as many again, so a system built up one spawn at a time
    // is not copied over and over.
    const int64_t needed = std::max<int64_t>(s->count + n, s->capacity + s->capacity / 2);
    // With capacity 100, count 100 and n = 1, needed is max(101, 150) = 150, which rounds up to a
    // capacity of 200.
    const auto capacity = static_cast<int32_t>((needed + kGrowStep - 1) / kGrowStep * kGrowStep);
    // The array may move here, so a Particle pointer taken before a call to Reserve is stale
    // afterwards.
    s->particles = static_cast<Particle*>(Memory_Realloc(s->particles, sizeof(Particle) * static_cast<size_t>(capacity)));
    s->capacity = capacity;
  }
  return n;
}

// Chooses the birth colour when age is 0, then blends over the lifetime for modes 1 and 2 only.
// The random modes 3, 4 and 5 therefore draw once and keep that colour for the particle's life.
void UpdateColour(Particle* p, const ParticleType& t) {
  if (p->age == 0 || p->lifetime == 0) {
    switch (t.colourMode) {
      case 3: {
        const int32_t r = static_cast<int32_t>(Particle_RandomRange(t.colour[0], t.colour[1], 0));
        const int32_t g = static_cast<int32_t>(Particle_RandomRange(t.colour[2], t.colour[3], 0));
        const int32_t b = static_cast<int32_t>(Particle_RandomRange(t.colour[4], t.colour[5], 0));
        // Red sits in the low byte: r = 255, g = 128, b = 0 gives 255 + 32768 = 33023.
        p->colour = r + g * 256 + b * 65536;
        break;
      }
      case 4: {
        const int32_t h = static_cast<int32_t>(Particle_RandomRange(t.colour[0], t.colour[1], 0));
        const int32_t s = static_cast<int32_t>(Particle_RandomRange(t.colour[2], t.colour[3], 0));
        const int32_t v = static_cast<int32_t>(Particle_RandomRange(t.colour[4], t.colour[5], 0));
        p->colour = static_cast<int32_t>(Colour_FromHSV(
            ColourHSV{static_cast<uint8_t>(h), static_cast<uint8_t>(s), static_cast<uint8_t>(v)}));
        break;
      }
      case 5:
        p->colour = static_cast<int32_t>(
            Colour_Merge(static_cast<uint32_t>(t.colour[0]), static_cast<uint32_t>(t.colour[1]), Uniform()));
        break;
      default:
        p->colour = t.colour[0];
        break;
    }
    return;
  }
  if (p->age <= 0 || p->lifetime <= 0) return;
  const auto c = [&](int32_t i) { return static_cast<uint32_t>(t.colour[i]); };
  if (t.colourMode == 1) {
    // Mode 1 runs straight from the first colour to the second: age 25 of lifetime 100 gives an
    // amount of 0.25.
    const double amount = std::min(static_cast<double>(p->age) / p->lifetime, 1.0);
    p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), amount));
  } else if (t.colourMode == 2) {
    // Mode 2 splits the life into two halves, with k going from 0 to 2. Age 75 of 100 gives k =
    // 1.5, which is halfway between the second and third colours.
    const double k = static_cast<double>(p->age) * 2 / p->lifetime;
    if (k > 2) {
      p->colour = t.colour[2];
    } else if (k >= 1) {
      p->colour = static_cast<int32_t>(Colour_Merge(c(1), c(2), k - 1));
    } else {
      p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), k));
    }
  }
}

// A new particle of the type at (x, y): its values drawn in a fixed order.
void InitParticle(Particle* p, float x, float y, int32_t typeId, const ParticleType& t) {
  p->alive = true;
  p->type = typeId;
  p->x = p->xPrevious = x;
  p->y = p->yPrevious = y;
  // Each range with min equal to max uses no random number, so the sequence drawn depends on the
  // type's settings as well as on this order.
  p->speed = Particle_RandomRange(t.speedMin, t.speedMax, 0);
  p->direction = Particle_RandomRange(t.directionMin, t.directionMax, 0);
  p->angle = Particle_RandomRange(t.orientationMin, t.orientationMax, 0);
  // The cast drops the fraction, so a range of 0 to 1 can give a lifetime of 0; such a particle
  // dies at its first ageing.
  p->lifetime = static_cast<int32_t>(
      Particle_RandomRange(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax), 0));
  // Age must be 0 before UpdateColour runs, since that is what selects the birth colour; the slot
  // may still hold an old particle's values.
  p->age = 0;
  UpdateColour(p, t);
  p->alpha = t.alpha1;
  p->size = Particle_RandomRange(t.sizeMin, t.sizeMax, 0);
  p->startImage = t.randomImage ? static_cast<int32_t>(Random_Mod(10000)) : 0;
  // Offsets the wiggle phases, so particles born together do not all wiggle in step.
  p->seed = static_cast<int32_t>(Random_Mod(100000));
}

// How many a spawn number makes: n when positive, one in |n| tries when negative.
int32_t SpawnCount(int32_t n) {
  if (n > 0) return n;
  if (n < 0) return OneIn(n) ? 1 : 0;
  return 0;
}

// The spawns of one ageing pass, bounded by kParticleAppendCap.
struct AppendBudget {
  // How many spawns are still allowed; a new budget is made for each call of Age.
  int32_t left = kParticleAppendCap;
  // Grants n or whatever is left, whichever is smaller. With 3 left, a request for 5 gets 3 and
  // later requests get 0.
  int32_t Take(int32_t n) {
    if (n > left) {
      n = left;
      if (!g_appendCapReported) {
        g_appendCapReported = true;
        DebugConsole.Output(
            "part_system_update :: more than %d particles spawned in one step; the rest were not made\n",
            kParticleAppendCap);
      }
    }
    left -= n;
    return n;
  }
};

// Adds one to each particle's age, makes the death and step spawns, then removes the dead. A
// particle whose type was destroyed still ages and dies, but spawns nothing.
void Age(int32_t id, ParticleSystem* s) {
  AppendBudget budget;
  // Particles appended during the pass are visited too; the budget ends chains of spawns.
  for (int32_t i = 0; i < s->count; ++i) {
    Particle* p = &s->particles[i];
    p->age += 1;
    // Type and position are copied out because creating particles below may move the array, after
    // which p no longer points at this particle.
    const int32_t typeId = p->type;
    const float x = p->x, y = p->y;
    const ParticleType* t = ParticleType_Get(typeId);
    // The age has already been raised, so a particle of lifetime 1 dies in its first update and
    // one of lifetime 3 in its third.
    if (p->age >= p->lifetime) {
      p->alive = false;
      if (t != nullptr && t->deathNumber != 0) {
        const int32_t n = budget.Take(SpawnCount(t->deathNumber));
        if (n > 0) ParticleSystem_CreateParticles(id, x, y, t->deathType, n);
      }
      // A dying particle makes its death spawns only, not its step spawns as well.
      continue;
    }
    if (t == nullptr || t->stepNumber == 0) continue;
    // A step spawn of its own type would spawn again later in this same pass, as appended
    // particles are visited too, so it is refused. A death spawn may be of the same type, because
    // the particle it replaces is gone.
    if (t->stepType == typeId) {
      Error_Report("Error: a particle cannot spawn another of the same type", false);
      continue;
    }
    const int32_t n = budget.Take(SpawnCount(t->stepNumber));
    if (n > 0) ParticleSystem_CreateParticles(id, x, y, t->stepType, n);
  }
  // Closes the gaps by moving survivors down in place. Their relative order is kept, since
  // ParticleSystem_Draw relies on it for old-to-new and new-to-old drawing.
  int32_t kept = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (!s->particles[i].alive) continue;
    if (kept != i) s->particles[kept] = s->particles[i];
    ++kept;
  }
  s->count = kept;
}

// A triangle wave for p from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1, 3 gives 0, and it is back
// near -1 as p nears 4.
float Triangle(double p) { return static_cast<float>((p > 2 ? 4 - p : p) - 1); }

// The wiggle phase: ((age + seed x k) mod period) / quarter.
double Phase(const Particle& p, int32_t k, int32_t period, double quarter) {
  // The callers pass a quarter that is a fourth of the period, so the result stays within the 0 to
  // 4 that Triangle expects. Age 5, seed 7, k = 3 and period 24 give 26 mod 24 = 2, and 2 / 6 is a
  // phase of about 0.33.
  const int64_t v = (static_cast<int64_t>(p.age) + static_cast<int64_t>(p.seed) * k) % period;
  return static_cast<double>(v) / quarter;
}

// Applies the per-step changes to speed, direction and angle, adds gravity, then moves the
// particle by its wiggled velocity. Particles without a type stay where they are.
void Move(ParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    Particle& p = s->particles[i];
    const ParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    // Stopping at 0 keeps a negative increase from turning the motion backwards: speed 0.5 with an
    // increase of -1 becomes 0.
    p.speed = std::max(p.speed + t->speedIncrease, 0.0f);
    p.direction += t->directionIncrease;
    p.angle += t->orientationIncrease;
    if (t->gravityAmount != 0) {
      const double g = t->gravityAmount;
      // Adds gravity and the current motion as vectors, then turns the sum back into a speed and a
      // direction. Angles run anticlockwise from the right while y grows downwards, which is why
      // the sines are negated.
      const double vx = g * std::cos(t->gravityDirection * kDegToRad) + p.speed * std::cos(p.direction * kDegToRad);
      const double vy = -g * std::sin(t->gravityDirection * kDegToRad) - p.speed * std::sin(p.direction * kDegToRad);
      p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
      // With no motion left there is no angle to compute, so the old direction is kept.
      if (vx == 0 && vy == 0) {
        p.speed = 0;
      } else {
        double d;
        if (vx == 0) {
          d = vy < 0 ? 90 : 270;
        } else {
          const double a = std::atan2(vy, vx) / kDegToRad;
          // atan2 measures in the y-down space, so the sign is turned round. A velocity of (1, 1),
          // right and down, gives 45 and so a direction of 315; (1, -1) gives -45 and so 45.
          d = a <= 0 ? -a : 360 - a;
        }
        d = std::fmod(d, 360.0);
        if (d < 0) d += 360;
        p.direction = static_cast<float>(d);
        // A double just under 360 can round up to 360 when stored as a float; this keeps the
        // direction below 360.
        if (p.direction >= 360.0f) p.direction = 0;
      }
    }
    // The wiggle changes only this step's displacement and is not stored, so it swings around the
    // base direction and speed instead of building up in them.
    const double dir = p.direction + t->directionWiggle * Triangle(Phase(p, 3, 24, 6));
    const double speed = p.speed + t->speedWiggle * Triangle(Phase(p, 4, 20, 5));
    p.x += static_cast<float>(std::cos(dir * kDegToRad) * speed);
    p.y -= static_cast<float>(std::sin(dir * kDegToRad) * speed);
  }
}

// Updates size, colour and alpha from the age that Age has just raised, so it must run after it.
void Animate(ParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    Particle& p = s->particles[i];
    const ParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    p.size = std::max(p.size + t->sizeIncrease, 0.0f);
    UpdateColour(&p, *t);
    // Alpha runs from alpha1 to alpha2 in the first half of life and on to alpha3 in the second.
    // Age 25 of 100 gives k = 0.5, an even mix of the first two; a lifetime below 1 gives exactly
    // alpha2.
    const double k = p.lifetime < 1 ? 1.0 : static_cast<double>(p.age) * 2 / p.lifetime;
    p.alpha = static_cast<float>(k < 1 ? (1 - k) * t->alpha1 + k * t->alpha2 : (2 - k) * t->alpha2 + (k - 1) * t->alpha3);
  }
}

// The handle is read only after EnsureCreated has run; a null texture gives 0.
uint32_t DeviceHandle(DeviceTexture* t) {
  if (t == nullptr) return 0;
  Graphics_Texture_EnsureCreated(t);
  return t->texture;
}

// Moves red from the low byte to bits 16 to 23 and blue the other way, with alpha on top: colour
// 0x0000FF at alpha 1 becomes 0xFFFF0000. Alpha is clamped because the type setters accept values
// outside 0 to 1, which would otherwise spill over or wrap.
uint32_t VertexColour(int32_t colour, float alpha) {
  int32_t a = static_cast<int32_t>(alpha * 255.0f);
  a = std::clamp(a, 0, 255);
  const auto c = static_cast<uint32_t>(colour);
  return static_cast<uint32_t>(a) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Draws a shape texture as two triangles centred on the position, with its fraction dropped. At
// scale 1 the quad is 64 by 64, reaching 32 each way from the centre.
void DrawShapeQuad(TextureEntry* e, float x, float y, float xs, float ys, float angleDegrees, uint32_t colour) {
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleList, DeviceHandle(e->texture), kVertexFormatTextured, 6));
  if (v == nullptr) return;
  const float cx = std::trunc(x), cy = std::trunc(y);
  const float hx = 32 * xs, hy = 32 * ys;
  float dx[4] = {-hx, hx, hx, -hx};
  float dy[4] = {-hy, -hy, hy, hy};
  const float a = static_cast<float>(angleDegrees * kDegToRad);
  if (std::fabs(a) >= 0.0001f) {
    const float c = std::cos(a), s = std::sin(a);
    for (int32_t k = 0; k < 4; ++k) {
      const float ox = dx[k], oy = dy[k];
      // Turns the corner anticlockwise on screen: at 90 degrees, a point to the right at (1, 0)
      // goes to (0, -1), which is up.
      dx[k] = ox * c + oy * s;
      dy[k] = -ox * s + oy * c;
    }
  }
  constexpr float kU[4] = {0, 1, 1, 0};
  constexpr float kV[4] = {0, 0, 1, 1};
  // Corners run clockwise from the top left; the two triangles share the diagonal from corner 0 to
  // corner 2.
  constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
  const float z = g_TextureDrawState.depth;
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t c = kOrder[k];
    v[k] = TexturedVertex{cx + dx[c], cy + dy[c], z, colour, kU[c], kV[c]};
  }
}

// False when the system's drawing stops at this particle.
bool DrawParticle(const ParticleSystem& s, const Particle& p, const ParticleType& t, int32_t* blend) {
  // Also guards the division by lifetime in the stretched frame below. A particle can get here
  // with a lifetime of 0 if it is drawn before its first update.
  if (p.lifetime < 1) return false;
  // A sprite id that finds no sprite falls through to the type's shape.
  CSprite* sprite = t.sprite >= 0 ? Sprite_Get(t.sprite) : nullptr;
  int32_t frame = 0;
  if (sprite != nullptr) {
    if (sprite->m_frameCount <= 0) return false;
    if (!t.animate) {
      frame = p.startImage;
    } else if (t.stretch) {
      // Spreads the sprite's frames over the lifetime: 8 frames at age 50 of 100 give frame 4,
      // plus the start image. The product is taken in 64 bits so that a large age cannot overflow
      // it.
      frame = static_cast<int32_t>(static_cast<int64_t>(sprite->m_frameCount) * p.age / p.lifetime) + p.startImage;
    } else {
      // Without stretching, the animation advances one frame for each update the particle has
      // lived.
      frame = p.startImage + p.age;
    }
  } else if (t.shape < 0 || t.shape >= kParticleShapeCount) {
    return false;
  }
  float angle = p.angle + (t.orientationRelative ? p.direction : 0.0f);
  angle += t.orientationWiggle * Triangle(Phase(p, 2, 16, 4));
  const float size = p.size + t.sizeWiggle * Triangle(Phase(p, 1, 16, 4));
  const int32_t mode = t.additive ? 1 : 0;
  // The mode is set only when it differs from the last particle's, so a run of particles with the
  // same blending causes one change.
  if (mode != *blend) {
    *blend = mode;
    Graphics_SetBlendMode(mode);
  }
  const float x = p.x + s.xDraw, y = p.y + s.yDraw;
  const float xs = t.xScale * size, ys = t.yScale * size;
  if (sprite != nullptr) {
    SpriteDraw(sprite, frame, x, y, xs, ys, angle, p.colour, p.alpha);
  } else if (g_shapeRegions[t.shape] != nullptr) {
    // Draws from a local copy, as the table holds pointers to const regions and the call takes a
    // plain pointer. This call gets the angle in radians, while SpriteDraw above gets it in
    // degrees.
    TextureRegion region = *g_shapeRegions[t.shape];
    TextureRegion_DrawExt(&region, 32, 32, x, y, xs, ys, static_cast<float>(angle * kDegToRad),
                          static_cast<uint32_t>(p.colour), p.alpha);
  } else if (TextureEntry* e = Texture_Entry(g_shapeTextures[t.shape])) {
    DrawShapeQuad(e, x, y, xs, ys, angle, VertexColour(p.colour, p.alpha));
  }
  return true;
}

// Turning automatic drawing off hides a system from the depth walk and from
// ParticleSystem_DrawElement; a direct call to ParticleSystem_Draw still draws it.
bool DrawnByDepth(const ParticleSystem* s) { return s != nullptr && s->autoDraw; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Random ranges

float Particle_RandomRange(float min, float max, int32_t distribution) {
  const float d = max - min;
  // An empty or reversed range, or one that is not a number, gives min and uses no random number.
  if (!(d > 0)) return min;
  if (distribution != 1 && distribution != 2) return static_cast<float>(min + Uniform() * d);
  double r;
  // Makes a bell curve by rejection: r is spread evenly around 0 and kept with probability exp(-r
  // * r / 2), so values near 0 survive most often.
  do {
    r = (Uniform() - 0.5) * 6;
  } while (!(std::exp(-0.5 * r * r) > Uniform()));
  // Distribution 1 shifts r by 3, which puts the peak in the middle of the range.
  if (distribution == 1) return static_cast<float>(min + (r + 3) * kParticleSixth * d);
  // Distribution 2 wraps the negative half round to the top, so results gather at both ends: r = 1
  // stays 1 and r = -1 becomes 5.
  if (r < 0) r += 6;
  return static_cast<float>(min + r * kParticleSixth * d);
}

// ---------------------------------------------------------------------------------------------
// Types

int32_t ParticleType_Create() {
  auto* t = static_cast<ParticleType*>(Memory_Alloc(sizeof(ParticleType)));
  // ResetType keeps some of the old field values, so they must be zero rather than whatever the
  // allocation held.
  std::memset(t, 0, sizeof *t);
  ResetType(t);
  // The lowest free slot is reused, so an id can come back for a new type. Particles left over
  // from the destroyed type then follow the new one.
  for (size_t i = 0; i < g_types.size(); ++i) {
    if (g_types[i] == nullptr) {
      g_types[i] = t;
      return static_cast<int32_t>(i);
    }
  }
  g_types.push_back(t);
  return static_cast<int32_t>(g_types.size() - 1);
}

ParticleType* ParticleType_Get(int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= g_types.size()) return nullptr;
  return g_types[static_cast<size_t>(type)];
}
bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }
// Counts slots, destroyed ones included, so it is an upper bound for ids and not the number of
// live types.
int32_t ParticleType_Count() { return static_cast<int32_t>(g_types.size()); }

// Particles of this type stay in their systems. They still age and die, but are no longer moved,
// animated or drawn.
void ParticleType_Destroy(int32_t type) {
  if (ParticleType* t = ParticleType_Get(type)) {
    Memory_Free(t);
    g_types[static_cast<size_t>(type)] = nullptr;
  }
}

void ParticleType_Reset(int32_t type) {
  if (ParticleType* t = ParticleType_Get(type)) ResetType(t);
}
void ParticleType_SetShape(int32_t type, int32_t shape) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->shape = shape;
    // DrawParticle prefers a sprite to a shape, so the sprite must be cleared for the new shape to
    // show.
    t->sprite = -1;
  }
}
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
  }
}
void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncrease = increase;
    t->sizeWiggle = wiggle;
  }
}
void ParticleType_SetScale(int32_t type, float x, float y) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->xScale = x;
    t->yScale = y;
  }
}
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->lifeMin = min;
    t->lifeMax = max;
  }
}
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType) {
  if (ParticleType* t = ParticleType_Get(type)) {
    // As SpawnCount reads it, a positive number is made each step, -4 makes one in about a quarter
    // of the steps, and 0 turns spawning off.
    t->stepNumber = number;
    t->stepType = stepType;
  }
}
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->deathNumber = number;
    t->deathType = deathType;
  }
}
void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncrease = increase;
    t->speedWiggle = wiggle;
  }
}
void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->directionMin = min;
    t->directionMax = max;
    t->directionIncrease = increase;
    t->directionWiggle = wiggle;
  }
}
void ParticleType_SetOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->orientationMin = min;
    t->orientationMax = max;
    t->orientationIncrease = increase;
    t->orientationWiggle = wiggle;
    t->orientationRelative = relative;
  }
}
void ParticleType_SetGravity(int32_t type, float amount, float direction) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->gravityAmount = amount;
    t->gravityDirection = direction;
  }
}
namespace {
// Sets the mode and only as many colour entries as are given; the others keep their old values.
// The modes are the ones UpdateColour switches on, and modes 3 and 4 use six entries as min and
// max pairs.
void SetColours(int32_t type, int32_t mode, std::initializer_list<int32_t> values) {
  ParticleType* t = ParticleType_Get(type);
  if (t == nullptr) return;
  t->colourMode = mode;
  int32_t i = 0;
  for (int32_t v : values) t->colour[i++] = v;
}
}  // namespace
void ParticleType_SetColour1(int32_t type, int32_t c1) { SetColours(type, 0, {c1}); }
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2) { SetColours(type, 1, {c1, c2}); }
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3) { SetColours(type, 2, {c1, c2, c3}); }
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2) { SetColours(type, 5, {c1, c2}); }
void ParticleType_SetColourRGB(int32_t type, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax) {
  SetColours(type, 3, {rMin, rMax, gMin, gMax, bMin, bMax});
}
void ParticleType_SetColourHSV(int32_t type, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax) {
  SetColours(type, 4, {hMin, hMax, sMin, sMax, vMin, vMax});
}
void ParticleType_SetAlpha1(int32_t type, float a) { ParticleType_SetAlpha3(type, a, a, a); }
// The middle value is the average, which makes the two halves one straight fade: 1 to 0 is stored
// as 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t type, float a1, float a2) { ParticleType_SetAlpha3(type, a1, (a1 + a2) / 2, a2); }
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3) {
  if (ParticleType* t = ParticleType_Get(type)) {
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
  }
}
void ParticleType_SetBlend(int32_t type, bool additive) {
  if (ParticleType* t = ParticleType_Get(type)) t->additive = additive;
}

// ---------------------------------------------------------------------------------------------
// Systems

int32_t ParticleSystem_Create(int32_t layer, bool persistent) {
  int32_t layerId = -1;
  // A layer of -1 asks for none. A layer that is not found makes the call fail with -1 before
  // anything is allocated.
  if (LayerGame && layer != -1) {
    layerId = Layer_FindRunning(layer);
    if (layerId < 0) return -1;
  }
  auto* s = static_cast<ParticleSystem*>(Memory_Alloc(sizeof(ParticleSystem)));
  std::memset(s, 0, sizeof *s);
  ClearSystemFields(s);
  s->elementId = -1;
  s->layerId = layerId;
  // Read by ParticleSystem_RemoveFromRoomLayers; it can only be set in a layer game.
  s->destroyAtRoomEnd = LayerGame && !persistent;
  for (size_t i = 0; i < g_systems.size(); ++i) {
    if (g_systems[i] == nullptr) {
      g_systems[i] = s;
      return static_cast<int32_t>(i);
    }
  }
  g_systems.push_back(s);
  return static_cast<int32_t>(g_systems.size() - 1);
}

ParticleSystem* ParticleSystem_Get(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= g_systems.size()) return nullptr;
  return g_systems[static_cast<size_t>(system)];
}
bool ParticleSystem_Exists(int32_t system) { return ParticleSystem_Get(system) != nullptr; }
int32_t ParticleSystem_Count() { return static_cast<int32_t>(g_systems.size()); }

void ParticleSystem_Destroy(int32_t system) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) {
    FreeSystemContents(s);
    Memory_Free(s);
    g_systems[static_cast<size_t>(system)] = nullptr;
  }
}

// Drops the particles and emitters and restores the default settings, but the id stays valid and
// destroyAtRoomEnd keeps its value.
void ParticleSystem_Clear(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return;
  FreeSystemContents(s);
  ClearSystemFields(s);
  if (LayerGame) {
    s->elementId = -1;
    s->layerId = -1;
  }
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) s->oldToNew = oldToNew;
}
void ParticleSystem_SetDepth(int32_t system, float depth) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) {
    s->depth = depth;
    // In a layer game, giving a system a depth of its own takes it off its layer.
    if (LayerGame) s->layerId = -1;
  }
}
void ParticleSystem_SetPosition(int32_t system, float x, float y) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) {
    s->xDraw = x;
    s->yDraw = y;
  }
}
void ParticleSystem_SetAutoUpdate(int32_t system, bool on) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) s->autoUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t system, bool on) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) s->autoDraw = on;
}
int32_t ParticleSystem_GetLayer(int32_t system) {
  const ParticleSystem* s = ParticleSystem_Get(system);
  return s != nullptr ? s->layerId : -1;
}
void ParticleSystem_SetLayer(int32_t system, int32_t layer) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) s->layerId = layer;
}

void ParticleSystem_Update(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return;
  // Ageing comes first so that the dead are gone before the other passes, and particles spawned in
  // it are moved and animated in this same update. Emitters come last, so streamed particles keep
  // their birth position and values until the next update.
  Age(system, s);
  Move(s);
  Animate(s);
  for (int32_t e = 0; e < s->emitterCount; ++e) {
    const ParticleEmitter& em = s->emitters[e];
    if (em.exists && em.streamNumber != 0) ParticleEmitter_Burst(system, e, em.streamType, em.streamNumber);
  }
}

void ParticleSystem_Draw(int32_t system) {
  const ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr || s->count == 0) return;
  int32_t blend = -1;  // not set yet: the first particle sets its own
  for (int32_t k = 0; k < s->count; ++k) {
    // The array holds the oldest first. With 3 particles, drawing new to old visits the indices 2,
    // 1, 0.
    const Particle& p = s->particles[s->oldToNew ? k : s->count - 1 - k];
    const ParticleType* t = ParticleType_Get(p.type);
    // A particle without a type is merely skipped, while a false from DrawParticle ends the whole
    // system's drawing.
    if (t == nullptr) continue;
    if (!DrawParticle(*s, p, *t, &blend)) break;
  }
  // If the last particle drawn was additive, normal blending is put back so that later drawing is
  // not affected.
  if (blend == 1) Graphics_SetBlendMode(0);
}

namespace {
void CreateParticles(int32_t system, float x, float y, int32_t type, const int32_t* colour, int32_t number) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) {
    DebugConsole.Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  const ParticleType* t = ParticleType_Get(type);
  if (t == nullptr) {
    DebugConsole.Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  // The space is made before pointers are taken, and n may come back smaller than asked, even 0.
  const int32_t n = Reserve(s, number);
  for (int32_t i = 0; i < n; ++i) {
    Particle* p = &s->particles[s->count++];
    InitParticle(p, x, y, type, *t);
    // Applied after InitParticle, so the same random numbers are used with or without it. For
    // types in colour modes 1 and 2, the next update replaces this colour with the type's own
    // blend.
    if (colour != nullptr) p->colour = *colour;
  }
}
}  // namespace

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number) {
  CreateParticles(system, x, y, type, nullptr, number);
}
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number) {
  CreateParticles(system, x, y, type, &colour, number);
}

// Keeps the array's memory for reuse and leaves the emitters alone.
void ParticleSystem_ClearParticles(int32_t system) {
  if (ParticleSystem* s = ParticleSystem_Get(system)) s->count = 0;
}
int32_t ParticleSystem_CountParticles(int32_t system) {
  const ParticleSystem* s = ParticleSystem_Get(system);
  return s != nullptr ? s->count : 0;
}

// ---------------------------------------------------------------------------------------------
// Emitters

int32_t ParticleEmitter_Create(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return -1;
  // Reuses the first destroyed slot, or else grows the array by one, which may move it and make
  // earlier emitter pointers stale.
  int32_t slot = 0;
  while (slot < s->emitterCount && s->emitters[slot].exists) ++slot;
  if (slot == s->emitterCount) {
    s->emitters = static_cast<ParticleEmitter*>(
        Memory_Realloc(s->emitters, sizeof(ParticleEmitter) * static_cast<size_t>(s->emitterCount + 1)));
    ++s->emitterCount;
  }
  ParticleEmitter& e = s->emitters[slot];
  e = ParticleEmitter{};
  e.exists = true;
  return slot;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  // Only marks the slot, so the ids of the other emitters do not shift. Its stream stops, since
  // the update skips emitters that do not exist.
  if (ParticleEmitter* e = EmitterOf(system, emitter)) e->exists = false;
}
void ParticleEmitter_DestroyAll(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return;
  for (int32_t i = 0; i < s->emitterCount; ++i) s->emitters[i].exists = false;
}
bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return EmitterOf(system, emitter) != nullptr; }
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = EmitterOf(system, emitter)) {
    *e = ParticleEmitter{};
    e->exists = true;
  }
}
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
  if (ParticleEmitter* e = EmitterOf(system, emitter)) {
    e->xMin = xMin;
    e->xMax = xMax;
    e->yMin = yMin;
    e->yMax = yMax;
    e->shape = shape;
    e->distribution = distribution;
  }
}

// Places each new particle at a random point of the emitter's region. A negative number is a
// chance, so -5 makes one particle in about a fifth of the calls.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  ParticleSystem* s = ParticleSystem_Get(system);
  const ParticleEmitter* e = EmitterOf(system, emitter);
  if (s == nullptr || e == nullptr) return;
  if (number < 0) number = OneIn(number) ? 1 : 0;
  const ParticleType* t = ParticleType_Get(type);
  if (t == nullptr || number == 0) return;
  const ParticleEmitter region = *e;
  const int32_t n = Reserve(s, number);
  for (int32_t i = 0; i < n; ++i) {
    float f, g;
    // Draws a point in the unit square and tries again until it lies inside the shape; the result
    // is then scaled to the region.
    for (;;) {
      f = Particle_RandomRange(0, 1, region.distribution);
      g = Particle_RandomRange(0, 1, region.distribution);
      // Distribution 2 favours both ends of an axis, so using it on both would pile particles into
      // the corners. Redrawing one axis evenly spreads them along the edges instead.
      if (region.distribution == 2 && region.shape != 3) {
        if (Uniform() < 0.5) {
          f = static_cast<float>(Uniform());
        } else {
          g = static_cast<float>(Uniform());
        }
      }
      if (region.shape == 1) {
        // Shape 1 is the ellipse that fits the region: f = g = 0.9 gives 0.16 + 0.16 = 0.32, over
        // 0.25, and is drawn again.
        if ((f - 0.5f) * (f - 0.5f) + (g - 0.5f) * (g - 0.5f) <= 0.25f) break;
      } else if (region.shape == 2) {
        // Shape 2 is a diamond touching the middle of each side: f = 0.9, g = 0.8 gives 0.4 + 0.3
        // = 0.7 and is drawn again.
        if (std::fabs(f - 0.5f) + std::fabs(g - 0.5f) <= 0.5f) break;
      } else {
        // Shape 3 is the line from (xMin, yMin) to (xMax, yMax), so both axes share one fraction.
        // Other shape values fill the whole rectangle.
        if (region.shape == 3) g = f;
        break;
      }
    }
    Particle* p = &s->particles[s->count++];
    InitParticle(p, region.xMin + (region.xMax - region.xMin) * f, region.yMin + (region.yMax - region.yMin) * g,
                 type, *t);
  }
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  if (!ParticleSystem_Exists(system)) {
    DebugConsole.Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  ParticleEmitter* e = EmitterOf(system, emitter);
  if (e == nullptr) {
    DebugConsole.Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  // Nothing is made here; ParticleSystem_Update bursts this type and number on each update until
  // the number is set to 0. The type is not checked now, and a missing one simply makes nothing at
  // burst time.
  e->streamType = type;
  e->streamNumber = number;
}

// ---------------------------------------------------------------------------------------------
// The runner's and the room drawer's calls

namespace {
// Empties both tables, so every id handed out before is void and numbering starts again at 0.
void FreeTables() {
  for (size_t i = 0; i < g_systems.size(); ++i) ParticleSystem_Destroy(static_cast<int32_t>(i));
  g_systems.clear();
  for (size_t i = 0; i < g_types.size(); ++i) ParticleType_Destroy(static_cast<int32_t>(i));
  g_types.clear();
  g_types.shrink_to_fit();
  g_systems.shrink_to_fit();
  g_appendCapReported = false;
  g_limitReported = false;
  Effect_Forget();
}
}  // namespace

// The shape textures stay: they are made once the device exists.
void Particle_InitTables() { FreeTables(); }

// Makes one texture for each shape from the embedded images, which are numbered from 1. Old
// textures are freed first, so it can be run again; a shape that fails keeps -1 and the rest are
// still made.
void ParticleShapes_CreateTextures() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    Texture_Free(g_shapeTextures[i]);
    g_shapeTextures[i] = -1;
    int32_t size = 0;
    const uint8_t* data = EmbeddedImage_Data(i + 1, &size);
    if (data == nullptr) continue;
    int32_t w = 0, h = 0;
    uint32_t* pixels = Dds_Decode(data, static_cast<size_t>(size), &w, &h);
    if (pixels == nullptr) continue;
    TextureInfo info;
    DeviceTexture* t = Graphics_Texture_CreateFromPixels(pixels, w, h, &info);
    // The decoded pixels are freed here whether or not the texture was made.
    Memory_Free(pixels);
    if (t != nullptr) g_shapeTextures[i] = Texture_AddDeviceTexture(t, w, h);
  }
}

// Shapes with no image of that name get null, and DrawParticle then uses the texture from
// ParticleShapes_CreateTextures.
void ParticleShapes_Find() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    const NamedImage* image = NamedImage_Find(kShapeNames[i], false);
    g_shapeRegions[i] = image != nullptr ? image->region : nullptr;
  }
}

int32_t ParticleShapes_Texture(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? g_shapeTextures[shape] : -1;
}

void ParticleSystem_UpdateAll() {
  const ProfilerSection section(kSectionParticleSystemUpdateAll);
  for (size_t i = 0; i < g_systems.size(); ++i) {
    if (g_systems[i] != nullptr && g_systems[i]->autoUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
  }
}

// Starts a walk through the depths from the highest down, which ParticleSystem_NextDepthBelow
// continues. Depths 10, 5, 5 and 0 are visited as 10, 5, 0, and then kNoParticleDepth marks the
// end.
float ParticleSystem_MaxDepth() {
  float best = kNoParticleDepth;
  for (const ParticleSystem* s : g_systems) {
    if (DrawnByDepth(s) && s->depth > best) best = s->depth;
  }
  return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
  float best = kNoParticleDepth;
  for (const ParticleSystem* s : g_systems) {
    // The strict comparison with depth is what moves the walk on; systems sharing a depth are
    // visited as one.
    if (DrawnByDepth(s) && s->depth < depth && s->depth > best) best = s->depth;
  }
  return best;
}

// Systems at the same depth are drawn in order of id.
void ParticleSystem_DrawAtDepth(float depth) {
  for (size_t i = 0; i < g_systems.size(); ++i) {
    const ParticleSystem* s = g_systems[i];
    if (DrawnByDepth(s) && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(static_cast<int32_t>(i));
  }
}

void ParticleSystem_DrawElement(int32_t system) {
  if (DrawnByDepth(ParticleSystem_Get(system))) ParticleSystem_Draw(system);
}

// Systems get layer elements from the layer system; until a room gives them one they are drawn
// by depth.
void ParticleSystem_AddToRoomLayers() {}

void ParticleSystem_RemoveFromRoomLayers() {
  if (!LayerGame) return;
  for (size_t i = 0; i < g_systems.size(); ++i) {
    ParticleSystem* s = g_systems[i];
    if (s == nullptr) continue;
    // The element id must be cleared before the destroy below, which frees the system. Systems
    // that outlive the room lose their element but keep their layer id.
    s->elementId = -1;
    if (s->destroyAtRoomEnd) ParticleSystem_Destroy(static_cast<int32_t>(i));
  }
}

// Unlike Particle_InitTables, this also gives up the shape textures. The regions are only
// forgotten, since they belong to the named images.
void Particle_FreeAll() {
  FreeTables();
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    Texture_Free(g_shapeTextures[i]);
    g_shapeTextures[i] = -1;
    g_shapeRegions[i] = nullptr;
  }
}
